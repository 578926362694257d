// How the text of one input goes to the output.
#pragma once

#include "output/sink.h"
#include "text/input_stack.h"

namespace splyx {

/// How the text of one input goes to the output, decided once when its reader starts, from
/// what the input and the destination are, as cat decides once for each file; the reader and
/// the output follow it. What the output does with the bytes it collects (a long run written
/// straight from the caller's memory, line ends changed for text mode) is the output's own
/// and the same for every input. Every write and every copy happens on the reader's thread,
/// synchronously: a thread of writing that wrote from a view made each unmapping of one
/// interrupt its processor.
struct copy_plan {
  /// Where the stretches of the input without a keyword come from.
  enum class plain_source {
    /// The reader's block, like the rest of the text.
    blocks,
    /// Views of the file (see input_stack::map_ahead), scanned for keywords; what they show
    /// goes to the destination, a regular file, by the system's copy from the input file
    /// (platform::mapped_view::copy_to), with no pass through the process.
    views_copied_from_file,
    /// Views of the file, scanned for keywords and written to the destination (a pipe, a
    /// device) straight from the view's memory.
    views_written,
  };
  plain_source plain = plain_source::blocks;

  /// Whether plain stretches are looked at through views.
  bool uses_views() const { return plain != plain_source::blocks; }
};

/// The plan for the top file of `input`, written to `output`. Views are for a regular file
/// opened by name, on a platform that has them, written byte for byte to a file, a pipe or a
/// device (not into memory, not through a stage that changes or marks the text); into a
/// regular file they are copied by the system.
copy_plan plan_copy(const input_stack& input, const output_sink& output);

}  // namespace splyx
