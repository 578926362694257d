// The places in a line of messages that name the output, rewritten into the places in the
// sources where those bytes came from.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remap/origins.h"

namespace splyx::remap {

/// Rewrites the places that name the output in the forms that tools write, "OUT:LINE:COL",
/// "OUT:LINE", "OUT(LINE,COL)", "OUT(LINE)" and Python's "\"OUT\", line LINE", into the same
/// form of the place in the source (with " (CHAIN)" after it when asked for and the map gives
/// one). OUT is one of the output's names (output_names), as the system spells names
/// (platform::same_name_spelling), and must stand as a whole name: at the start of the line or
/// after white space or one of " ' ` ( [ { < = , ; : | (in Python's form, after its quote);
/// the number after it must end where no letter, digit or "_" follows. Every other byte stays
/// as it is, and so does a place that no segment covers.
class message_rewriter {
 public:
  /// `output_names`: the output's names, longest first.
  message_rewriter(origin_finder& origins, std::vector<std::string> output_names, bool chain);

  /// Appends `line` (with its line end, if it has one), rewritten, to `out`.
  void rewrite(std::string_view line, std::string& out);

 private:
  // Where one of the output's names begins that ends at `end` of `line`, after `copied` and
  // bounded as `quoted` (Python's form) or any other form asks.
  std::optional<std::size_t> name_before(std::string_view line, std::size_t end, std::size_t copied,
                                         bool quoted) const;

  origin_finder& origins_;
  std::vector<std::string> output_names_;
  bool chain_;
};

}  // namespace splyx::remap
