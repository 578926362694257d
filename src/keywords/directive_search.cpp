#include "keywords/directive_search.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/byte_search.h"
#include "keywords/keyword_search.h"

namespace splyx {

namespace {

using keyword_search::no_keyword;

// The first keyword of `text`, with its index in `keyword`, or npos, found with the thorough
// filter and the instructions of `set`.
std::size_t first_keyword(instruction_set set, std::string_view text, std::size_t& keyword) {
  return platform::run_with<keyword_search::first_keyword_kernel<>>(set, text, keyword);
}

// Whether `text`, of at most 16 bytes, holds a "%": two words, or two halves, that may
// overlap, none read beyond its end.
bool holds_short_percent(std::string_view text) {
  const char* const bytes = text.data();
  const std::size_t size = text.size();
  if (size >= sizeof(std::uint64_t)) {
    return (bytes_equal_to(load_word(bytes), '%') |
            bytes_equal_to(load_word(bytes + size - sizeof(std::uint64_t)), '%')) != 0;
  }
  if (size >= sizeof(std::uint32_t)) {
    std::uint32_t first;
    std::uint32_t last;
    std::memcpy(&first, bytes, sizeof first);
    std::memcpy(&last, bytes + size - sizeof last, sizeof last);
    return bytes_equal_to(std::uint64_t{first} << 32 | last, '%') != 0;
  }
  return std::string_view(bytes, size).find('%') != std::string_view::npos;
}

}  // namespace

std::size_t start_of_cut_keyword(std::string_view text, std::size_t from) {
  constexpr std::size_t longest_cut = keyword_search::longest_keyword - 1;
  std::size_t at = std::max(from, text.size() - std::min(text.size(), longest_cut));
  for (; at < text.size(); ++at) {
    if (text[at] != '%') continue;
    std::string_view rest = text.substr(at);
    for (std::string_view keyword : directive_keywords) {
      if (keyword.size() > rest.size() && keyword.starts_with(rest)) return at;
    }
  }
  return text.size();
}

std::size_t find_first_of_pair(std::string_view text, char a, char b) {
  // The stretches are short: the call into a wider form would cost more than it saves.
  return first_of_either<platform::baseline_bytes>(text, a, b);
}

instruction_set widest_instruction_set() {
  return platform::widest_instruction_set();
}

std::size_t plain_prefix_with(instruction_set set, std::string_view text, bool more_may_follow) {
  std::size_t keyword = no_keyword;
  std::size_t at = first_keyword(set, text, keyword);
  if (at != std::string_view::npos) return at;
  return more_may_follow ? start_of_cut_keyword(text, 0) : text.size();
}

std::size_t plain_prefix(std::string_view text, bool more_may_follow) {
  return plain_prefix_with(widest_instruction_set(), text, more_may_follow);
}

std::size_t prefix_before_near_miss_with(instruction_set set, std::string_view text,
                                         text_edges edges) {
  std::size_t keyword = no_keyword;
  near_miss missed = near_miss::none;
  std::size_t at =
      platform::run_with<keyword_search::first_stop_kernel<>>(set, text, edges, keyword, missed);
  if (at != std::string_view::npos) return at;
  return edges.more_may_follow ? start_of_cut_keyword(text, 0) : text.size();
}

std::size_t prefix_before_near_miss(std::string_view text, text_edges edges) {
  return prefix_before_near_miss_with(widest_instruction_set(), text, edges);
}

bool holds_directive(std::string_view text) {
  // Every keyword begins with "%": a short text without one, as most are, is judged from a
  // word or two, with no call.
  if (text.size() <= 2 * sizeof(std::uint64_t) && !holds_short_percent(text)) return false;
  std::size_t keyword = no_keyword;
  return first_keyword(widest_instruction_set(), text, keyword) != std::string_view::npos;
}

}  // namespace splyx
