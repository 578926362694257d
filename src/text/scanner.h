// The directive scanner: finds the directive keywords in a text and writes everything else.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/byte_vectors.h"
#include "text/directive_handler.h"
#include "text/scan_context.h"

namespace splyx {

/// Scans `text` from `position` to its end: writes its ordinary text to the run's output_stream and
/// hands every complete keyword to its handler in `context`. Leaves `position` at the end of
/// the text, or, when more text may follow and a keyword or a directive is cut off by the
/// end, at that keyword's "%" with `context.needs_more` set and the rest unwritten.
void scan_text(scan_context& context, std::string_view text, std::size_t& position);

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

/// Whether `text` holds a directive keyword anywhere.
bool holds_directive(std::string_view text);

}  // namespace splyx
