/*
 * Runs the whole filter: loads the map, then sends the inputs one after another through the
 * rewriter and gathers the result in a buffer for standard output. The map is read and checked
 * before any input is opened, so a bad map writes nothing. Problems travel as remap_failure, and
 * one raised while the inputs are handled first lets the buffered text out.
 */
#include "remap/remap.h"

#include <cerrno>
#include <string>

#include "platform/files.h"
#include "platform/path_syntax.h"
#include "remap/map_reader.h"
#include "remap/message_rewriter.h"
#include "remap/origins.h"
#include "remap/output_names.h"
#include "remap/remap_failure.h"

namespace splyx::remap {

namespace {

constexpr std::size_t chunk_size = 64 * 1024;

source_map read_map(std::string_view name) {
  std::string path(name);
  // Cleared so that an old error number is not taken for this open's; when the open fails and sets
  // none, ENOENT is reported.
  errno = 0;
  std::optional<platform::file> opened = platform::file::open_for_reading(path);
  if (!opened) throw remap_failure{"unable to open source map " + path, errno ? errno : ENOENT};
  std::string text;
  std::string chunk(chunk_size, '\0');
  for (;;) {
    platform::read_result read = opened->read(chunk.data(), chunk.size());
    if (read.error != 0) throw remap_failure{"unable to read source map " + path, read.error};
    if (read.count == 0) break;
    text.append(chunk.data(), read.count);
  }
  try {
    return parse_source_map(text);
  } catch (const map_problem& problem) {
    throw remap_failure{path + " is not a valid source map: " + problem.what};
  }
}

// Standard output, written in large pieces.
class message_output {
 public:
  /// What is to be written next.
  std::string text;

  /// Writes the text when there is enough of it.
  void take() {
    if (text.size() >= chunk_size) flush();
  }
  void flush() {
    if (int error = destination_.write_all(text); error != 0) {
      if (platform::is_closed_pipe(error)) throw remap_failure{""};
      throw remap_failure{"unable to write to standard output", error};
    }
    text.clear();
  }

 private:
  platform::file destination_ = platform::file::standard_output();
};

// Rewrites the lines of `input`, named `name`, into `output`, a line at a time: a line is
// held until its line feed, however long, and the last is rewritten where the input ends.
void rewrite_input(platform::file& input, std::string_view name, message_rewriter& rewriter,
                   message_output& output) {
  // Holds the start of a line whose line feed has not been read yet. With "ab" pending, a chunk
  // "c\nd" rewrites "abc\n" and leaves "d" pending.
  std::string pending;
  std::string chunk(chunk_size, '\0');
  for (;;) {
    platform::read_result read = input.read(chunk.data(), chunk.size());
    if (read.error != 0) {
      throw remap_failure{"unable to read " + std::string(name), read.error};
    }
    if (read.count == 0) break;
    std::string_view bytes(chunk.data(), read.count);
    for (std::size_t line_end = bytes.find('\n'); line_end != std::string_view::npos;
         line_end = bytes.find('\n')) {
      std::string_view line = bytes.substr(0, line_end + 1);
      // A line that lies whole in the chunk is rewritten from there, without a copy into pending.
      if (pending.empty()) {
        rewriter.rewrite(line, output.text);
      } else {
        pending += line;
        rewriter.rewrite(pending, output.text);
        pending.clear();
      }
      bytes.remove_prefix(line_end + 1);
      output.take();
    }
    pending += bytes;
  }
  if (!pending.empty()) rewriter.rewrite(pending, output.text);
}

// Rewrites each input in turn into `output`.
void rewrite_inputs(std::span<const std::string_view> inputs, message_rewriter& rewriter,
                    message_output& output) {
  // Each input is opened only at its turn, so one that cannot be opened stops the run after those
  // before it were rewritten.
  for (std::string_view name : inputs) {
    std::optional<platform::file> input;
    if (name == "-") {
      input = platform::file::standard_input();
    } else {
      errno = 0;
      input = platform::file::open_for_reading(std::string(name));
      if (!input)
        throw remap_failure{"unable to open " + std::string(name), errno ? errno : ENOENT};
    }
    rewrite_input(*input, name, rewriter, output);
    // A last line without a line feed is added after the final take in rewrite_input, so the size
    // is checked once more here.
    output.take();
  }
}

}  // namespace

void remap_messages(const remap_request& request) {
  source_map map = read_map(request.map);
  if (!map.file || map.file->empty()) {
    throw remap_failure{std::string(request.map) +
                        " names no output (it has no \"file\"), so no message can name it"};
  }
  std::string directory(request.map.substr(0, platform::last_component_start(request.map)));
  // The finder keeps a reference to the map, and the rewriter one to the finder, so they are
  // declared in this order and destroyed in reverse.
  origin_finder origins(map, directory, request.columns);
  message_rewriter rewriter(origins, output_names(*map.file, directory), request.chain);
  message_output output;
  try {
    rewrite_inputs(request.inputs, rewriter, output);
  } catch (const remap_failure&) {
    // What was read until then is written before the failure is told.
    output.flush();
    // Reached only when that flush succeeds; if it fails, its own failure leaves instead of this
    // one.
    throw;
  }
  output.flush();
}

}  // namespace splyx::remap
