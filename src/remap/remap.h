// --remap: a filter over a tool's messages about splyx's output, which rewrites the places
// in that output that they name into the places in the sources that those bytes came from.
#pragma once

#include <span>
#include <string_view>

#include "remap/columns.h"

namespace splyx::remap {

/// What a remap reads.
struct remap_request {
  /// The source map's file.
  std::string_view map;
  /// --remap-chain: each rewritten place followed by where its text came from.
  bool chain = false;
  /// --remap-columns: how the tool counts the columns of its messages; bytes unless it says.
  column_unit columns = column_unit::bytes;
  /// The files of messages, in order; "-" is standard input.
  std::span<const std::string_view> inputs;
};

/// Reads the map, then the inputs a line at a time, and writes them to standard output
/// rewritten (see message_rewriter). Raises remap_failure for a map that cannot be read or
/// is not valid, one that names no output, an input that cannot be read, and a failed
/// write (with an empty message when the reader of a pipe went away).
void remap_messages(const remap_request& request);

}  // namespace splyx::remap
