/*
 * Picks views only when both input and output allow them, then lets the kind of destination decide
 * how.
 */
#include "text/copy_plan.h"

namespace splyx {

copy_plan plan_copy(const input_stack& input, const output_sink& output) {
  if (!input.viewable() || !output.takes_mapped()) return {};
  return {output.goes_to_regular_file() ? copy_plan::plain_text::views_copied_from_file
                                        : copy_plan::plain_text::views_written};
}

}  // namespace splyx
