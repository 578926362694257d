// The list of inputs that --files-from names: file names, one a line.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace splyx {

/// Takes one name of a list.
using name_taker = std::function<void(std::string_view name)>;

/// Splits the text of a list into names as it arrives in pieces of any size: a name is a
/// line, ended by a line feed or a carriage return and line feed; blank lines are skipped.
/// Memory grows with the longest name only.
class name_list_splitter {
 public:
  /// Takes the next piece of the text, calling `take` for each name it completes.
  void add(std::string_view piece, const name_taker& take);
  /// Ends the text, calling `take` for a last name without a line end.
  void finish(const name_taker& take);

 private:
  // The start of a name that the next piece goes on with.
  std::string partial_;
};

/// Reads the list `list_name` ("-" for standard input) and calls `take` for each of its
/// names, in order, as they are read. A list read from a file is noted in opened_inputs.
/// Raises run_failure, naming the list, when it cannot be opened or read.
void for_each_listed_name(std::string_view list_name, const name_taker& take);

}  // namespace splyx
