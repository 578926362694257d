#include "driver/output_file.h"

#include <cerrno>
#include <utility>

#include "platform/files.h"
#include "platform/replacement.h"
#include "text/input_file.h"
#include "text/run_failure.h"

namespace splyx {

void output_file::open(const output_redirection& redirection, line_ends ends) {
  name_ = std::string(redirection.name);
  if (!redirection.append) {
    auto existing = platform::find_replaceable_file(name_);
    auto temporary =
        existing ? platform::create_temporary_beside(existing->name, &*existing) : std::nullopt;
    if (temporary) {
      target_ = std::move(existing->name);
      temporary_ = std::move(temporary->name);
      platform::remove_at_fatal_signal(temporary_);
      output_stream.write_to(std::move(temporary->opened), ends);
      // An input is refused when it is the file being replaced, not the temporary file.
      output_stream.stand_for(existing->identity);
      return;
    }
  }
  auto mode = redirection.append ? platform::file::write_mode::append
                                 : platform::file::write_mode::truncate;
  auto opened = platform::file::open_for_writing(name_, mode);
  if (!opened) {
    throw run_failure("splyx: unable to open output file " + name_ + "\n").because(errno);
  }
  output_stream.write_to(std::move(*opened), ends);
}

void output_file::finish() {
  output_stream.close();
  if (temporary_.empty()) return;
  std::string temporary = std::exchange(temporary_, std::string());
  int error = platform::replace_file(temporary, target_);
  if (error != 0) platform::remove_file(temporary);
  platform::forget_at_fatal_signal();
  if (error != 0) {
    throw run_failure("splyx: unable to replace output file " + name_ + ": " +
                      platform::error_text(error) + "\n");
  }
}

std::string output_file::finish_failed(bool keep_old_file) {
  std::string messages;
  try {
    output_stream.close();
  } catch (const run_failure& failure) {
    messages = failure.message;
  }
  if (temporary_.empty()) return messages;
  if (keep_old_file) {
    std::string temporary = std::exchange(temporary_, std::string());
    int error = platform::remove_file(temporary);
    platform::forget_at_fatal_signal();
    if (error != 0) {
      messages += "splyx: unable to remove temporary file " + temporary + ": " +
                  platform::error_text(error) + "\n";
    }
    return messages;
  }
  try {
    finish();
  } catch (const run_failure& failure) {
    messages += failure.message;
  }
  return messages;
}

}  // namespace splyx
