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

}  // namespace

void name_list_splitter::take_name(std::string_view name, const name_taker& take) const {
  if (separator_ == '\n' && name.ends_with('\r')) name.remove_suffix(1);
  if (!name.empty()) take(name);
}

void name_list_splitter::add(std::string_view piece, const name_taker& take) {
  for (std::size_t end; (end = piece.find(separator_)) != std::string_view::npos;) {
    if (partial_.empty()) {
      take_name(piece.substr(0, end), take);
    } else {
      partial_.append(piece.substr(0, end));
      // Moved out first, so that the name stays whole while `take` runs.
      std::string name = std::move(partial_);
      partial_.clear();
      take_name(name, take);
    }
    piece.remove_prefix(end + 1);
  }
  partial_.append(piece);
}

void name_list_splitter::finish(const name_taker& take) {
  std::string name = std::move(partial_);
  partial_.clear();
  take_name(name, take);
}

void for_each_listed_name(const input_argument& list_argument, const name_taker& take) {
  std::string_view list_name = list_argument.name;
  std::string option(list_option(list_argument.what));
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
    throw run_failure("splyx: unable to open " + option + " list " + name + "\n").because(errno);
  }
  // A list is an input: as the output, it would be overwritten by what it lists.
  refuse_if_output(*list, name);
  auto buffer = std::make_unique<char[]>(read_size);
  name_list_splitter splitter(
      list_argument.what == input_argument::kind::nul_separated_list ? '\0' : '\n');
  for (;;) {
    platform::read_result got = list->read(buffer.get(), read_size);
    if (got.error != 0) {
      throw run_failure("splyx: unable to read " + option + " list " + name + "\n")
          .because(got.error);
    }
    if (got.count == 0) break;
    splitter.add(std::string_view(buffer.get(), got.count), take);
  }
  splitter.finish(take);
}

}  // namespace splyx
