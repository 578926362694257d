// How the text of one input goes to the output.
#pragma once

#include "text/input_stack.h"
#include "text/output.h"

namespace splyx {

/// How the text of one input goes to the output, decided once when its reader starts, from
/// what the input and the destination are, as cat decides once for each file; the reader and
/// the output follow it. What the output does with the bytes it collects (a long run written
/// straight from the caller's memory, line ends changed for text mode) is the output's own
/// and the same for every input.
struct copy_plan {
  /// Where the stretches of the input without a keyword come from.
  enum class plain_text {
    /// The reader's block, like the rest of the text.
    blocks,
    /// Views of the file (see input_stack::map_ahead), written on the output's thread of
    /// writing while the reader makes the next view.
    views_written_aside,
    /// Views of the file, written by the reader's thread itself: the destination takes every
    /// write at once (/dev/null, a terminal), so the hand-over to a thread would be all the
    /// cost.
    views_written_here,
  };
  plain_text plain = plain_text::blocks;

  /// Whether plain stretches are looked at through views.
  bool uses_views() const { return plain != plain_text::blocks; }
};

/// The plan for the top file of `input`, written to `output`. Views are for a regular file
/// opened by name, on a platform that has them, written byte for byte to a file or a device
/// (not into memory, not with line ends changed).
copy_plan plan_copy(const input_stack& input, output_sink& output);

}  // namespace splyx
