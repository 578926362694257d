// The messages that a directive gives about itself: warnings, and where it stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "text/messages.h"
#include "text/scan_context.h"

namespace splyx {

/// The place of the directive at `at` in `text`, the text of the scan `context`: in the file
/// that the scan reads, or, for a directive in a macro's text, where the outermost invocation
/// stands in it. The macros whose texts are scanned on the way, and, with `with_includers`, the
/// includers' directives, are added to `chain`, innermost first. The lines and columns are
/// counted only here.
message_place directive_place(const scan_context& context, std::string_view text, std::size_t at,
                              std::vector<message_step>& chain, bool with_includers = true);

/// Gives the warning `words` for the directive at `at` in `text`, the text of the scan
/// `context`, when the run gives warnings.
void warn(const scan_context& context, std::string_view text, std::size_t at,
          std::string_view words);

/// Gives a warning for each near miss of a keyword that begins in [from, to) of `text`, the
/// text of the scan `context`, when the run gives warnings.
void warn_of_near_misses(const scan_context& context, std::string_view text, std::size_t from,
                         std::size_t to);

/// How a source map names the way to a text that `outer` began to scan, the scan of the file
/// or macro text whose directive includes or invokes it, with `step` the words for that
/// directive's own part ("in macro NAME"; empty for an inclusion, which is named by the
/// includer's place: "included from FILE:LINE"), then the way to `outer`'s own text. -1 when
/// there is no way to name (the text of an input of the command line).
std::int32_t map_chain(const scan_context* outer, std::string_view step);

}  // namespace splyx
