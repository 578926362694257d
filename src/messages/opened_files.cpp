/*
 * Keeps the noted files in a vector, with a map from name to vector index that must change in step
 * with it.
 */
#include "messages/opened_files.h"

namespace splyx {

void opened_file_list::start() {
  stop();
  recording_ = true;
}

void opened_file_list::stop() {
  recording_ = false;
  files_.clear();
  index_of_.clear();
}

void opened_file_list::note(std::string_view name, input_origin origin) {
  if (!recording_) return;
  bool from_command_line = origin == input_origin::command_line;
  auto [found, inserted] = index_of_.try_emplace(std::string(name), files_.size());
  if (inserted) {
    files_.push_back({found->first, from_command_line});
  } else if (from_command_line) {
    // A name noted first as indirect, then from the command line, ends up true; the reverse order
    // leaves it true.
    files_[found->second].named_on_command_line = true;
  }
}

}  // namespace splyx
