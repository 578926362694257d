// The lists of inputs that --files-from and --files0-from name: file names, one a line or
// separated by NUL bytes.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "driver/command_line.h"
#include "text/run_state.h"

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

/// Turns the bytes of a list into UTF-8 as they arrive in pieces of any size, in the encoding
/// its first bytes show, as the tools that write lists on Windows write them: a UTF-8 byte
/// order mark is dropped, and a list that begins with a UTF-16 mark (little or big endian) is
/// read as UTF-16, a code unit or a pair of them split between two pieces waiting for the
/// rest. A list of lines without a mark whose first line has a NUL in every second byte, and
/// in no other, is UTF-16 little endian, as `cmd /u` writes it; its first line waits until it
/// ends or a byte says otherwise. Any other list is passed on as it is.
class list_decoder {
 public:
  /// A decoder for a list whose names end with `separator`: only in a list of lines ("\n") is
  /// a NUL in every second byte a sign of UTF-16, since NUL-separated names of one character
  /// have one too.
  explicit list_decoder(char separator = '\n') : separator_(separator) {}
  /// Takes the next piece of the list's bytes; returns its text in UTF-8 so far.
  std::string add(std::string_view piece);
  /// Ends the list; returns what was held back (a mark's first bytes that no more followed,
  /// or U+FFFD for a unit cut off).
  std::string finish();

 private:
  enum class encoding { undecided, as_is, utf16_little_endian, utf16_big_endian };
  // Decides the encoding from the bytes held at the start, once they tell it or the list
  // `ended`; returns the text decoded so far.
  std::string decide(bool ended);
  // The encoding of a list without a mark that begins with what is held: undecided while its
  // first line goes on as UTF-16 would.
  encoding without_mark(bool ended);
  std::string decode(std::string_view bytes);

  char separator_;
  encoding encoding_ = encoding::undecided;
  // Bytes not passed on yet: the start before the encoding is known, or part of a unit.
  std::string held_;
  // How many of the bytes held at the start without_mark has looked at, in pairs.
  std::size_t looked_at_ = 0;
};

/// Reads the list `list` (its name "-" for standard input), a line or a NUL byte after each
/// name as its kind says, and calls `take` for each of its names, in order, as they are read.
/// The list's encoding is taken as list_decoder says; on Windows a name that is not valid
/// UTF-8 is read in the ANSI code page, as include names are, or in the console's
/// (platform::name_from_list_text).
/// A list read from a file is noted in the opened_inputs of `run`, and refused when it is the
/// run's output. Raises run_failure, naming the list and its option, when it cannot be opened
/// or read.
void for_each_listed_name(run_state& run, const input_argument& list, const name_taker& take);

}  // namespace splyx
