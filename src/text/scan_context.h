// What travels with the scan of one text.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/failure_trace.h"
#include "text/directive_handler.h"
#include "text/input_file.h"
#include "text/run_state.h"

namespace splyx {

/// Where a handler's last search through the text of its scan began and stopped, so that
/// the next handler in the same text need not search the same stretch again.
struct search_memo {
  const char* from = nullptr;
  const char* stop = nullptr;
};

/// What travels with the scan of one text: the run, the file the text belongs to, the
/// handlers, and whether the text is only the part of a longer one that its reader holds so
/// far.
struct scan_context {
  scan_context(run_state& of_run, input_file& of_file, const handler_table& with_handlers)
      : run(of_run), file(of_file), handlers(with_handlers) {}

  run_state& run;
  input_file& file;
  const handler_table& handlers;
  /// Whether more text may follow the end of this one (a block of a longer line): then a
  /// directive that the end cuts off is not decided yet.
  bool more_may_follow = false;
  /// The byte that stands before the text in its file: the judgement of a near miss at the
  /// text's start looks at it. A line feed for the start of a file and for a macro's text.
  char byte_before = '\n';
  /// Whether the run's warnings tell of the near misses in the text: not in a file whose
  /// first 8 KiB hold a NUL byte, which is no text (a compressed file, a program).
  bool is_text = true;
  /// Set by a handler that cannot decide without text beyond the end, when more may follow;
  /// it has then written and consumed nothing, and the scan stops at its keyword.
  bool needs_more = false;
  /// Where the last searches for a definition's first and second colon went, so that a line
  /// of definitions that fail looks at each byte a few times, not once for each of them.
  /// Begin empty for every scan_text call.
  search_memo first_colon_memo;
  search_memo second_colon_memo;

  // Where the scan stands, for the messages that name a place: the scans that began this one
  // are followed out to the files. Set by the handlers that begin a scan of their own or give
  // a message, so that the scanner does nothing for it.
  /// The scan whose directive began this one: the invocation of the macro whose text this is,
  /// or the inclusion of the file; null for an input of the command line.
  const scan_context* outer = nullptr;
  /// Where the file's reader stands, for the scan of a file's text; null for a macro's text.
  const reading_place* place = nullptr;
  /// The macro whose text this is; empty for a file's text.
  std::string_view macro;
  /// The text that holds the directive being carried out, and where in it the directive
  /// begins: noted before the directive begins a scan of its own.
  std::string_view text;
  std::size_t directive = 0;
};

/// Writes `size` bytes of `text` from `from` on to the output as they stand there (a directive
/// written back).
inline void write_as_copied(const scan_context& context, std::string_view text, std::size_t from,
                            std::size_t size) {
  context.run.output_stream.write(text.substr(from, size));
}

/// For a handler whose directive the end of the text cuts off: when more text may follow,
/// asks for it and returns true (the handler then returns at once, having done nothing).
inline bool wait_for_more(scan_context& context) {
  if (!context.more_may_follow) return false;
  context.needs_more = true;
  return true;
}

}  // namespace splyx
