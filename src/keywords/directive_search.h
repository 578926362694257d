// The searches for the directive keywords that need no scan: where the first one stands, and
// where one that the end of a text cuts off begins.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/keywords.h"
#include "keywords/near_miss.h"
#include "platform/byte_vectors.h"

namespace splyx {

/// The index of the first `a` or `b` in `text`, or npos: for the short stretches that a
/// directive's argument spans.
std::size_t find_first_of_pair(std::string_view text, char a, char b);

/// How many bytes at the start of `text` a scan writes as they stand: those before the
/// first keyword, or, when more text may follow, before a keyword that the end cuts off.
std::size_t plain_prefix(std::string_view text, bool more_may_follow);

/// The instructions that plain_prefix can judge text with: those the build assumes (SSE2 on
/// x86-64), or AVX2, which the processor is asked for at run time.
using instruction_set = platform::instruction_set;

/// The widest instruction_set that this build and processor run: the one plain_prefix uses.
instruction_set widest_instruction_set();

/// plain_prefix with the instructions of `set`, which must not be wider than
/// widest_instruction_set(): for tests that compare the forms.
std::size_t plain_prefix_with(instruction_set set, std::string_view text, bool more_may_follow);

/// How many bytes at the start of `text` a scan that looks for near misses writes as they
/// stand: those before the first keyword or near miss (judged in the same pass), or, when
/// `edges` says that more text may follow, before a keyword or a near miss that the end cuts
/// off.
std::size_t prefix_before_near_miss(std::string_view text, text_edges edges);

/// prefix_before_near_miss with the instructions of `set`, which must not be wider than
/// widest_instruction_set(): for tests that compare the forms.
std::size_t prefix_before_near_miss_with(instruction_set set, std::string_view text,
                                         text_edges edges);

/// Whether `text` holds a directive keyword anywhere.
bool holds_directive(std::string_view text);

/// Where a keyword that the end of `text` cuts off begins, at or after `from`: the first "%"
/// among the last few characters that the rest of the text could still complete to a
/// keyword. The end of the text when there is none.
std::size_t start_of_cut_keyword(std::string_view text, std::size_t from);

}  // namespace splyx
