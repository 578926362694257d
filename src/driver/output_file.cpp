#include "driver/output_file.h"

#include <string>

#include "base/run_failure.h"

namespace splyx {

void output_file::open(const output_redirection& redirection, line_ends ends, writing_mode mode) {
  mode.append = redirection.append;
  if (int error = file_.open(redirection.name, mode); error != 0) {
    throw run_failure("splyx: unable to open output file " + std::string(redirection.name) + "\n")
        .because(error);
  }
  // A check takes the same way through the sink as a run that writes, up to the last step.
  if (file_.check_only()) {
    sink_.drop_all(ends, file_.shown_name());
  } else {
    sink_.write_to(file_.writer(), ends, file_.shown_name());
  }
  // An input is refused when it is the destination, not the spool that stands in for it.
  sink_.stand_for(file_.identity());
}

void output_file::finish() {
  sink_.close();
  file_.finish();
}

std::string output_file::finish_failed(bool keep_as_it_was) {
  std::string messages;
  try {
    sink_.close();
  } catch (const run_failure& failure) {
    messages = failure.message;
  }
  failed_run_leaves leaves = keep_as_it_was           ? failed_run_leaves::all_as_it_was
                             : sink_.failed_writing() ? failed_run_leaves::file_as_it_was
                                                      : failed_run_leaves::what_was_written;
  std::string also = file_.finish_failed(leaves);
  // A write error that closing repeats is told once.
  if (also != messages) messages += also;
  return messages;
}

}  // namespace splyx
