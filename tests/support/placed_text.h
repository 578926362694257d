// Texts placed at the very end of their memory, for the tests of the vector searches.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>

namespace splyx::testing {

/// A copy of a text, `offset` bytes into an allocation that ends where the text does, so that
/// a read past its end is one that the sanitizers and valgrind see.
class placed_text {
 public:
  placed_text(std::string_view text, std::size_t offset)
      : bytes_(std::make_unique<char[]>(offset + text.size())),
        text_(bytes_.get() + offset, text.size()) {
    std::copy(text.begin(), text.end(), bytes_.get() + offset);
  }

  /// The copy.
  std::string_view text() const { return text_; }

 private:
  std::unique_ptr<char[]> bytes_;
  std::string_view text_;
};

}  // namespace splyx::testing
