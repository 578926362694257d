// The messages that a directive gives about itself: warnings, and where it stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "messages/messages.h"
#include "output/source_map_writer.h"
#include "output/text_origin.h"
#include "text/input_file.h"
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

/// Gives a warning for each near miss of a keyword in `text`, the whole text of the scan
/// `context`, which holds no directive (a macro's text written as it stands), when the run
/// gives warnings.
void warn_of_near_misses(const scan_context& context, std::string_view text);

/// The origin of the text of `file`, read for the scan whose directive included it
/// (`includer`; null for an input of the command line): the file's first byte, reached by
/// the way that a source map names after the includer's place ("included from FILE:LINE").
class file_text_origin final : public text_origin {
 public:
  file_text_origin(const input_file& file, const scan_context* includer)
      : file_(file), includer_(includer) {}
  source_origin first_byte(source_map_writer& map, std::int32_t outer_chain) const override;

 private:
  const input_file& file_;
  const scan_context* includer_;
};

/// The origin of the text of the macro `name`, invoked from the text written from now:
/// where its definition put it, reached "in macro NAME".
class macro_text_origin final : public text_origin {
 public:
  explicit macro_text_origin(std::string_view name) : name_(name) {}
  source_origin first_byte(source_map_writer& map, std::int32_t outer_chain) const override;

 private:
  std::string_view name_;
};

}  // namespace splyx
