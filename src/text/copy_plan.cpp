#include "text/copy_plan.h"

namespace splyx {

copy_plan plan_copy(const input_stack& input, output_sink& output) {
  if (!input.viewable() || !output.takes_mapped()) return {};
  return {output.takes_writes_at_once() ? copy_plan::plain_text::views_written_here
                                        : copy_plan::plain_text::views_written_aside};
}

}  // namespace splyx
