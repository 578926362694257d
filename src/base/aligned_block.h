// A heap block for file data, aligned the way the system copies fastest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace splyx {

/// A block of `size` bytes on the heap whose start is aligned to a memory page: the system
/// copies between files and such a block about twice as fast as to one that starts a few
/// bytes into a page. Its bytes start uninitialised. Move-only.
class aligned_block {
 public:
  explicit aligned_block(std::size_t size)
      : storage_(std::make_unique_for_overwrite<char[]>(size + page_size)) {
    auto address = reinterpret_cast<std::uintptr_t>(storage_.get());
    data_ = storage_.get() + (page_size - address % page_size) % page_size;
  }

  char* data() const { return data_; }

 private:
  static constexpr std::size_t page_size = 4096;
  std::unique_ptr<char[]> storage_;
  char* data_;
};

}  // namespace splyx
