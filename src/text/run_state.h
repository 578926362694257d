// Everything that one run of the program carries from its start to its end.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>

#include "definitions/macro_table.h"
#include "messages/messages.h"
#include "messages/opened_files.h"
#include "output/sink.h"
#include "output/source_map_writer.h"
#include "platform/file_opener.h"
#include "text/input_stack.h"

namespace splyx {

/// The size of the reader's block unless a run says otherwise: a file at least this long,
/// and a stream of unknown length, is read into a block this large, whose end may fall
/// anywhere in a line or a directive. Only a definition still open at its end makes it grow.
inline constexpr std::size_t default_block_size = 128 * 1024;

/// How a run reads its inputs, fixed for the whole run.
struct run_settings {
  /// Whether the reader drops a UTF-8 byte order mark at the start of each file
  /// (--strip-bom), so that parts saved by editors that write one do not put it in the
  /// middle of the output.
  bool strip_byte_order_marks = false;
  /// The size of the reader's block. Smaller blocks let tests and fuzzers cross block ends
  /// with short texts.
  std::size_t block_size = default_block_size;
  /// Whether the name under which each input opened is kept (--trace, and the source map
  /// and line markers, which name the files so).
  bool names_opened_files = false;
  /// Whether --warnings tells of a file in UTF-16, whose directives are not read: where the
  /// output's text mode would otherwise have broken such a file (Windows).
  bool warns_of_utf16 = false;
};

/// One run: its output, its input, its macros, its messages and its settings. The driver builds one
/// for each run, and every scan reaches it through its scan_context; nothing else outlives a
/// directive but the handlers' own states, which the driver builds beside it.
struct run_state {
  /// A run whose input opens its files through `files`: the system's, but in tests.
  explicit run_state(run_settings with_settings = {}, message_settings with_messages = {},
                     message_stream::writer write_messages = {},
                     platform::file_opener& files = platform::system_opener())
      : settings(with_settings),
        messages(with_messages, std::move(write_messages)),
        current_input(output_stream, opened_inputs, files) {}
  /// A run that opens its files through `files`, a test's stand-in for the disk.
  explicit run_state(platform::file_opener& files, run_settings with_settings = {})
      : run_state(with_settings, {}, {}, files) {}
  run_state(const run_state&) = delete;
  run_state& operator=(const run_state&) = delete;

  const run_settings settings;
  /// What the run tells on standard error besides a failure: warnings, the files it opens.
  message_stream messages;
  /// The program's output: standard output, or the file a redirection names.
  output_sink output_stream;
  /// The files the run opened for input, for the dependency file; recorded only when one is
  /// written.
  opened_file_list opened_inputs;
  /// The input being read, and the includers waiting for it.
  input_stack current_input;
  /// Every macro defined so far, from any file: a definition holds for the rest of the run.
  macro_table macro_list;
  /// Where the source map goes (--source-map), and its writer, the output's first stage
  /// (with --source-map or --line-markers); none without either.
  output_sink map_stream;
  std::optional<source_map_writer> source_map;
};

}  // namespace splyx
