/*
 * Picks how plain text travels, keeping to blocks unless both the input and the output allow
 * views.
 */
#include "text/copy_plan.h"

namespace splyx {

copy_plan plan_copy(const input_stack& input, const output_sink& output) {
  if (!input.viewable() || !output.takes_mapped()) return {};
  if (!output.goes_to_regular_file()) return {copy_plan::plain_source::views_written};
  return {copy_plan::plain_source::views_copied_from_file};
}

}  // namespace splyx
