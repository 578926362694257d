// The types and program-wide state that the text pass, inclusion and substitution share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/files.h"
#include "text/opened_files.h"
#include "text/output.h"

namespace splyx {

/// The run of whole lines that the reader has handed to the scanner, and how far the scan
/// has got in it. Every line in it ends in a line feed, except a last line without one.
struct text_piece {
  std::string_view text;
  std::size_t scan_position = 0;
  /// The offset of the first byte of `text` in its file.
  std::int64_t file_offset = 0;
};

/// One input file being processed.
struct input_file {
  /// Where reading of the file resumes after an inclusion (0 until an inclusion sets it).
  std::int64_t resume_offset = 0;
  /// The name under which the file was opened; not owned.
  std::string_view path;
  /// What the reader is scanning of the file now.
  text_piece piece;
};

/// The one input stream open at any moment.
struct input_stream {
  platform::file file;
  /// Changes whenever a file is opened into the stream, so that the reader can tell that
  /// an inclusion has replaced the stream it was reading from.
  std::uint64_t generation = 0;
  /// Whether the file can be closed and opened again by its name, as an inclusion does with
  /// a regular file: not standard input, which stays open.
  bool reopenable = false;
};

/// The handler of one directive keyword. On entry `position` indexes the character just
/// after the keyword in `text`; the handler advances it over whatever it consumes.
using directive_handler = void (*)(input_file& file, std::string_view text, std::size_t& position);

/// The separator of path components, as the program's home platform writes it.
inline constexpr char path_separator = '\\';

/// The program's output: standard output, or the file a redirection names.
extern output_sink output_stream;

/// The stream of the input file being read.
extern input_stream current_input;

/// Opens `path` for reading as `current_input`, and notes it in opened_inputs. Returns false
/// when it cannot be opened (the caller reports it); raises run_failure when the file is the
/// output file itself.
bool open_current_input(std::string_view path,
                        input_origin origin = input_origin::include_directive);

/// Makes standard input `current_input`; raises run_failure when it is the output file.
void use_standard_input();

}  // namespace splyx
