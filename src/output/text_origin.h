// Where a text that the scan writes from comes from, for the stages that ask.
#pragma once

#include <cstdint>

namespace splyx {

class source_map_writer;

/// Where a byte of the output came from: a place in one of the map's sources (line and column
/// from 0, the column in UTF-16 code units), with the chain of how that text was reached.
struct source_origin {
  /// The index of the file in the map's sources; -1 for text of no file (a macro defined on
  /// the command line).
  std::int32_t source = -1;
  std::int64_t line = 0;
  std::int64_t column = 0;
  /// The index in the map's names of how the text was reached ("included from main.txt:4");
  /// -1 for the text of an input of the command line.
  std::int32_t chain = -1;
  friend bool operator==(const source_origin&, const source_origin&) = default;
};

/// The origin of a text that a scan writes from (a file's, a macro's), worked out only when a
/// stage asks for it: a run without a source map never does.
class text_origin {
 public:
  /// The origin of the text's first byte in the terms of `map`; `outer_chain` is the chain of
  /// the text being written from when this one begins (-1 for none).
  virtual source_origin first_byte(source_map_writer& map, std::int32_t outer_chain) const = 0;

 protected:
  text_origin() = default;
  text_origin(const text_origin&) = default;
  text_origin& operator=(const text_origin&) = default;
  ~text_origin() = default;
};

}  // namespace splyx
