// Large pages for memory that is read at random across many megabytes.
#pragma once

#include <cstddef>

namespace splyx::platform {

/// The size of the pages that advise_huge_pages asks for: a block meant for them is worth
/// aligning to it, as only the whole ones it holds can be backed so.
inline constexpr std::size_t huge_page_size = std::size_t{2} << 20;

/// Asks the system to back the whole huge pages of the `size` bytes at `start` with huge
/// pages, before they are first written: a read at random over tens of megabytes of small
/// pages misses the processor's cache of addresses as well as its cache of memory, and each
/// small page costs a fault of its own. Only a hint: nothing happens where the system has no
/// such pages or declines.
void advise_huge_pages(void* start, std::size_t size);

}  // namespace splyx::platform
