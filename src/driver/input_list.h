// The lists of inputs that --files-from and --files0-from name: file names, one a line or
// separated by NUL bytes.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "driver/command_line.h"

namespace splyx {

/// Takes one name of a list.
using name_taker = std::function<void(std::string_view name)>;

/// Splits the text of a list into names as it arrives in pieces of any size: a name ends at
/// the separator, and a last one without it counts too; empty names are skipped. With the
/// separator "\n" a name is a line, ended by a line feed or a carriage return and line feed;
/// with any other, every byte but the separator is part of a name. Memory grows with the
/// longest name only.
class name_list_splitter {
 public:
  explicit name_list_splitter(char separator = '\n') : separator_(separator) {}
  /// Takes the next piece of the text, calling `take` for each name it completes.
  void add(std::string_view piece, const name_taker& take);
  /// Ends the text, calling `take` for a last name without a line end.
  void finish(const name_taker& take);

 private:
  void take_name(std::string_view name, const name_taker& take) const;

  char separator_;
  // The start of a name that the next piece goes on with.
  std::string partial_;
};

/// Reads the list `list` (its name "-" for standard input), a line or a NUL byte after each
/// name as its kind says, and calls `take` for each of its names, in order, as they are read.
/// A list read from a file is noted in opened_inputs. Raises run_failure, naming the list and
/// its option, when it cannot be opened or read.
void for_each_listed_name(const input_argument& list, const name_taker& take);

}  // namespace splyx
