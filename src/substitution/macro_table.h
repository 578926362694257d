// The table of defined macros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace splyx {

/// A defined macro: its name and replacement text.
struct macro_def {
  std::string name;
  std::string text;
  /// The same text for scanning, when it holds a directive keyword: an invocation scans its
  /// own share of it, which outlives a redefinition made during the scan. Null when the text
  /// holds no keyword and is written as it stands.
  std::shared_ptr<const std::string> text_to_scan;
};

/// The macros defined in a run, found by name in constant time.
class macro_table {
 public:
  /// Defines `name` with `text`, or gives an existing macro of that name the new text.
  void define(std::string_view name, std::string_view text);
  /// The definition of `name`, or null when it is not defined. Valid until the next
  /// definition.
  const macro_def* find(std::string_view name) const;
  /// How many macros are defined.
  std::size_t size() const { return definitions_.size(); }
  /// Forgets every definition.
  void clear();

 private:
  struct entry {
    std::uint64_t hash;
    macro_def definition;
  };
  // A slot: the index of an entry plus one (0 for a free slot) and the top of the entry's
  // hash, which turns most other names away without a look at the entry.
  struct slot {
    std::uint32_t index;
    std::uint32_t hash_tag;
  };
  static std::uint64_t hash_of(std::string_view name);
  std::size_t slot_of(std::string_view name, std::uint64_t hash) const;
  void grow();

  // Open addressing over a power-of-two number of small slots, so that the table's hot part
  // stays in the cache.
  std::vector<slot> slots_;
  std::vector<entry> definitions_;
};

}  // namespace splyx
