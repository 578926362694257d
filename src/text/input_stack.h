// The run's input: the one open file, and the files that wait for an inclusion to end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure_trace.h"
#include "base/run_failure.h"
#include "messages/opened_files.h"
#include "output/sink.h"
#include "platform/file_opener.h"
#include "platform/files.h"
#include "platform/mapping.h"

namespace splyx {

/// The failure of an included file, or of an includer read on after an inclusion, that
/// `path` names and that did not open for `error`.
run_failure unable_to_open_included(std::string_view path, int error);

/// Raises the run_failure of an input `path` that is the output file.
[[noreturn]] void refuse_output_as_input(std::string_view path);

/// Raises that run_failure when `opened`, an input opened under the name `path`, is the file
/// that `output` writes: reading it while writing it would feed the output back into itself.
void refuse_if_output(const output_sink& output, const platform::file& opened,
                      std::string_view path);

/// The files of a run's input, each read to its end by its own reader: the one being read on
/// top, and under it the files whose directives included it, each waiting for its inclusion
/// to end. Only the top file is open, apart from a pipe or standard input, which cannot be
/// opened again and is kept open while it waits. A waiting file is opened again only when
/// its reader needs more than it holds, and the run ends if the file changed in between.
/// Every opening, reading, view and step aside of the run's input goes through here; a file
/// that is the output is refused at every opening. Files are opened by name, and opened
/// again, only through the stack's file_opener.
class input_stack {
 public:
  /// An input stack whose files must not be `output`'s, which notes the files it opens by
  /// name in `record`, and which opens them through `opener` (the system's, but in tests).
  input_stack(const output_sink& output, opened_file_list& record,
              platform::file_opener& opener = platform::system_opener())
      : output_(output), record_(record), opener_(opener) {}
  input_stack(const input_stack&) = delete;
  input_stack& operator=(const input_stack&) = delete;

  /// Refuses from now on also the file that `other` writes (the source map), as it refuses
  /// the output's.
  void refuse_also(const output_sink& other) { other_output_ = &other; }

  /// Opens the file `path` for reading, as the top: the file read from now on. Returns 0, or
  /// the system's error number when it cannot be opened (see file::open_for_reading). Raises
  /// run_failure when it is the output file. `opened_name`, when given, receives the name
  /// under which the file opened.
  int open(std::string_view path, input_origin origin = input_origin::indirect,
           std::string* opened_name = nullptr);
  /// Makes standard input the top, under the name "-"; raises run_failure when it is the
  /// output file.
  void open_standard_input();
  /// Closes the top file. The file under it, if any, is the top again, and is read on from
  /// where it stood.
  void close();
  /// Closes every file.
  void clear() { files_.clear(); }
  /// How many files are open or waiting.
  std::size_t depth() const { return files_.size(); }

  /// Reads up to `size` bytes of the top file into `buffer` and returns how many came: 0 at
  /// its end. Opens the file again first when an inclusion closed it. Raises run_failure on
  /// a read error, when the file cannot be opened again, and when it changed meanwhile.
  std::size_t read(char* buffer, std::size_t size);
  /// Whether the top file is known to be at its end: the next read returns 0 without asking
  /// the system.
  bool finished() const { return top().finished; }
  /// The size of the top file when it is a regular file.
  std::optional<std::int64_t> size() const;
  /// Where the reader of the top file stands, for the places of failures: at its start.
  reading_place start_place() const;

  /// Whether the top file may be looked at through views: a regular file opened by name, on
  /// a platform that has views.
  bool viewable() const { return platform::has_mapped_views && top().reopenable; }
  /// A view of about `size` bytes of the top file from where its reading stands, mapped,
  /// when it is viewable() and at least `smallest` bytes are left of what it held at the
  /// open; nothing otherwise (also when the platform refuses the view). Where the
  /// file goes on past it, the view ends on a multiple of platform::view_alignment, which may
  /// make it shorter, or longer by up to that much. Opens the file again first, as read does.
  std::optional<platform::mapped_view> map_ahead(std::size_t size, std::size_t smallest);
  /// Counts the next `count` bytes of the top file as read without reading them: those of
  /// the last view from map_ahead.
  void skip_viewed(std::size_t count);
  /// Raises the read error of a top file that shrank under a view of it.
  [[noreturn]] void fail_shrunk() const;

  /// The top file stepped aside for an inclusion, for as long as it lives: the files opened
  /// meanwhile go on top of it, and when it goes, those that are still open are closed, so
  /// that the file that stepped aside is the top again, also when a failure unwinds.
  class inclusion {
   public:
    ~inclusion();
    inclusion(const inclusion&) = delete;
    inclusion& operator=(const inclusion&) = delete;

   private:
    friend class input_stack;
    inclusion(input_stack& stack) : stack_(stack), depth_(stack.depth()) {}
    input_stack& stack_;
    std::size_t depth_;
  };
  /// Makes the top file give up its stream for an inclusion: a regular file opened by name is
  /// closed, where its reading stands noted; any other stream (a pipe, standard input) is set
  /// aside open. A file that gave its stream up already, for an inclusion before in the same
  /// text, stays as it is.
  [[nodiscard]] inclusion step_aside();

 private:
  enum class state { reading, closed, set_aside };
  // One file of the stack.
  struct input {
    // The name under which it opened; not owned.
    std::string_view path;
    // Open while it is read, and while a stream that cannot be reopened waits.
    platform::file file;
    // Whether it was opened by its name and is a regular file: it can be closed and opened
    // again where it stood, and looked at through views.
    bool reopenable = false;
    // What the file was at the open: what it must still be when it is opened again.
    platform::file_status opened;
    // Which file it is, noted when it is first closed for an inclusion: the file that a
    // reopen must find again.
    std::optional<platform::file_identity> identity;
    bool identity_noted = false;
    state now = state::reading;
    std::int64_t resume_offset = 0;
    bool finished = false;
  };

  void push(platform::file opened, std::string_view path, bool by_name);
  input& top() { return files_.back(); }
  const input& top() const { return files_.back(); }
  void reopen(input& file);
  void resume(input& file);

  const output_sink& output_;
  const output_sink* other_output_ = nullptr;
  opened_file_list& record_;
  platform::file_opener& opener_;
  std::vector<input> files_;
};

}  // namespace splyx
