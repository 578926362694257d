// The places in a line of messages that name the output, rewritten into the places in the
// sources where those bytes came from.
#pragma once

#include <string>
#include <string_view>

#include "remap/origins.h"

namespace splyx::remap {

/// Rewrites "OUT:LINE" and "OUT:LINE:COL", OUT being the output's name as the map gives it
/// or its last component, into "SOURCE:LINE:COL" (with " (CHAIN)" after it when asked for
/// and the map gives one). OUT must stand as a whole name: at the start of the line or after
/// white space or one of " ' ` ( [ { < = , ; : |, and the number after it must end where no
/// letter, digit or "_" follows. Every other byte stays as it is, and so does a place that
/// no segment covers.
class message_rewriter {
 public:
  message_rewriter(origin_finder& origins, std::string_view output_name, bool chain);

  /// Appends `line` (with its line end, if it has one), rewritten, to `out`.
  void rewrite(std::string_view line, std::string& out);

 private:
  origin_finder& origins_;
  std::string full_name_;
  std::string last_component_;
  bool chain_;
};

}  // namespace splyx::remap
