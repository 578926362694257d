#include "driver/input_list.h"

#include <cerrno>
#include <memory>
#include <optional>

#include "platform/files.h"
#include "text/input_file.h"
#include "text/opened_files.h"
#include "text/run_failure.h"

namespace splyx {

namespace {

constexpr std::size_t read_size = 64 * 1024;

void take_line(std::string_view line, const name_taker& take) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (!line.empty()) take(line);
}

}  // namespace

void name_list_splitter::add(std::string_view piece, const name_taker& take) {
  for (std::size_t end; (end = piece.find('\n')) != std::string_view::npos;) {
    if (partial_.empty()) {
      take_line(piece.substr(0, end), take);
    } else {
      partial_.append(piece.substr(0, end));
      // Moved out first, so that the name stays whole while `take` runs.
      std::string line = std::move(partial_);
      partial_.clear();
      take_line(line, take);
    }
    piece.remove_prefix(end + 1);
  }
  partial_.append(piece);
}

void name_list_splitter::finish(const name_taker& take) {
  std::string line = std::move(partial_);
  partial_.clear();
  take_line(line, take);
}

void for_each_listed_name(std::string_view list_name, const name_taker& take) {
  std::string name(list_name);
  std::optional<platform::file> list;
  if (list_name == "-") {
    list = platform::file::standard_input();
  } else {
    // A NUL would end the name early for the system and open another file.
    errno = ENOENT;
    if (name.find('\0') == std::string::npos) {
      std::string opened_name;
      list = platform::file::open_for_reading(name, &opened_name);
      // The output depends on the list as on its files: a line added is a change. Make need
      // not know the list, so it gets an empty rule as an included file does.
      if (list) opened_inputs.note(opened_name, input_origin::include_directive);
    }
  }
  if (!list) {
    throw run_failure("splyx: unable to open --files-from list " + name + "\n").because(errno);
  }
  // A list is an input: as the output, it would be overwritten by what it lists.
  refuse_if_output(*list, name);
  auto buffer = std::make_unique<char[]>(read_size);
  name_list_splitter splitter;
  for (;;) {
    platform::read_result got = list->read(buffer.get(), read_size);
    if (got.error != 0) {
      throw run_failure("splyx: unable to read --files-from list " + name + "\n")
          .because(got.error);
    }
    if (got.count == 0) break;
    splitter.add(std::string_view(buffer.get(), got.count), take);
  }
  splitter.finish(take);
}

}  // namespace splyx
