#include "text/copy_plan.h"

#include "platform/copier.h"

namespace splyx {

copy_plan plan_copy(const input_stack& input, const output_sink& output) {
  if (!input.viewable() || !output.takes_mapped()) return {};
  if (!output.goes_to_regular_file()) return {copy_plan::plain_text::views_written};
  return {platform::has_file_copier ? copy_plan::plain_text::views_copied_alongside
                                    : copy_plan::plain_text::views_copied_from_file};
}

}  // namespace splyx
