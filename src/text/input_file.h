// The types and program-wide state that the text pass, inclusion and substitution share.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/files.h"
#include "text/opened_files.h"
#include "text/output.h"

namespace splyx {

/// One input file being processed.
struct input_file {
  /// The name under which the file was opened; not owned. Include names in the file resolve
  /// against it.
  std::string_view path;
  /// Whether a byte order mark at its start stays even with strip_byte_order_marks: the
  /// run's first input keeps it, since the output begins with that file.
  bool keeps_byte_order_mark = false;
};

/// The one input stream open at any moment.
struct input_stream {
  platform::file file;
  /// Whether the file can be closed and opened again by its name, as an inclusion does with
  /// a regular file: not standard input, which stays open.
  bool reopenable = false;
};

class input_source;
struct scan_context;

/// The handler of one directive keyword, as the scanner calls it. On entry `position` indexes
/// the character just after the keyword in `text`; the handler advances it over whatever it
/// consumes. A handler may have a shortcut, which the scanner tries first, for what needs
/// nothing but the text: an invocation of a macro whose text is written as it stands, and
/// the like ones that follow it closely. Taken in one loop there, they cost no return to the
/// scanner for each, nor a call of the whole handler.
struct directive_handler {
  /// Carries out the directive, whatever it holds.
  using full_handler = void (*)(scan_context& context, std::string_view text,
                                std::size_t& position);
  /// Carries out the directive when it can, and perhaps directives and plain text that follow
  /// it, all as a scan would, and advances `position` past the last of them; otherwise
  /// returns false, having written and consumed nothing, and the full handler decides.
  using shortcut = bool (*)(std::string_view text, std::size_t& position);

  /// Implicit, so that a table of plain functions (as tests build) reads as one.
  constexpr directive_handler(full_handler full, shortcut quick = nullptr)
      : handle(full), try_quick(quick) {}

  /// Calls the full handler.
  void operator()(scan_context& context, std::string_view text, std::size_t& position) const {
    handle(context, text, position);
  }

  full_handler handle;
  /// Null when the handler has none.
  shortcut try_quick;
};

/// One handler for each directive keyword, in the order of directive_keywords.
using handler_table = std::array<directive_handler, 4>;

/// Where a handler's last search through the text of its scan began and stopped, so that
/// the next handler in the same text need not search the same stretch again.
struct search_memo {
  const char* from = nullptr;
  const char* stop = nullptr;
};

/// What travels with the scan of one text: the file it belongs to, the handlers, and whether
/// the text is only the part of a longer one that its reader holds so far.
struct scan_context {
  scan_context(input_file& of_file, const handler_table& with_handlers,
               input_source* from_source = nullptr)
      : file(of_file), handlers(with_handlers), source(from_source) {}

  input_file& file;
  const handler_table& handlers;
  /// The reader of the file, which an inclusion asks to give up current_input; null for a
  /// text that no reader hands over (as in tests).
  input_source* source = nullptr;
  /// Whether more text may follow the end of this one (a block of a longer line): then a
  /// directive that the end cuts off is not decided yet.
  bool more_may_follow = false;
  /// Set by a handler that cannot decide without text beyond the end, when more may follow;
  /// it has then written and consumed nothing, and the scan stops at its keyword.
  bool needs_more = false;
  /// Begins empty for every scan_text call.
  search_memo memo;
};

/// For a handler whose directive the end of the text cuts off: when more text may follow,
/// asks for it and returns true (the handler then returns at once, having done nothing).
inline bool wait_for_more(scan_context& context) {
  if (!context.more_may_follow) return false;
  context.needs_more = true;
  return true;
}

/// The separator of path components, as the program's home platform writes it.
inline constexpr char path_separator = '\\';

/// The program's output: standard output, or the file a redirection names.
extern output_sink output_stream;

/// The stream of the input file being read.
extern input_stream current_input;

/// Whether the reader drops a UTF-8 byte order mark at the start of each file (--strip-bom),
/// so that parts saved by editors that write one do not put it in the middle of the output.
extern bool strip_byte_order_marks;

/// Raises the run_failure of an input `path` that is the output file.
[[noreturn]] void refuse_output_as_input(std::string_view path);

/// Raises that run_failure when `opened`, an input opened under the name `path`, is the
/// output file.
void refuse_if_output(const platform::file& opened, std::string_view path);

/// Opens `path` for reading as `current_input`, and notes it in opened_inputs. Returns false
/// when it cannot be opened (the caller reports it); raises run_failure when the file is the
/// output file itself.
bool open_current_input(std::string_view path,
                        input_origin origin = input_origin::include_directive);

/// Makes standard input `current_input`; raises run_failure when it is the output file.
void use_standard_input();

}  // namespace splyx
