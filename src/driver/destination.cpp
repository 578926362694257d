#include "driver/destination.h"

#include <cerrno>
#include <utility>

#include "base/run_failure.h"

namespace splyx {

using platform::destination_kind;

namespace {

// Built as a failure's message is, so that the name is shown safely.
std::string removal_message(const std::string& spool_name, int error) {
  return run_failure("splyx: unable to remove temporary file " + spool_name + ": " +
                     platform::error_text(error) + "\n")
      .message;
}

// The line that tells that a failure left the existing file `shown_name` as it was.
std::string kept_message(const std::string& shown_name) {
  return run_failure("splyx: " + shown_name + " is left as it was\n").message;
}

}  // namespace

destination::destination(destination&& other) noexcept {
  *this = std::move(other);
}

destination& destination::operator=(destination&& other) noexcept {
  if (this == &other) return *this;
  if (!spool_name_.empty()) remove_spool();
  name_ = std::move(other.name_);
  shown_name_ = std::move(other.shown_name_);
  kind_ = other.kind_;
  mode_ = other.mode_;
  open_ = std::exchange(other.open_, false);
  file_ = std::move(other.file_);
  spool_ = std::move(other.spool_);
  spool_name_ = std::exchange(other.spool_name_, std::string());
  appended_from_ = std::exchange(other.appended_from_, std::nullopt);
  unwritten_identity_ = std::exchange(other.unwritten_identity_, std::nullopt);
  return *this;
}

destination::~destination() {
  // A run that ended without either finish (a test that stops early) leaves no spool.
  if (!spool_name_.empty()) remove_spool();
}

int destination::open(std::string_view name, writing_mode mode) {
  name_ = std::string(name);
  shown_name_ = name == "-" ? std::string("standard output") : name_;
  mode_ = mode;
  if (mode.check_only) {
    // The regular file that a run that writes it would find there, through a descriptor too.
    unwritten_identity_ = platform::identity_of(name_);
    return 0;
  }
  auto opened = platform::open_destination(name_, mode.append);
  if (!opened) return errno;
  kind_ = opened->kind;
  file_ = std::move(opened->opened);
  open_ = true;
  if (kind_ == destination_kind::descriptor) appended_from_ = platform::length_appended_to(file_);
  if (kind_ != destination_kind::existing_file) return 0;
  // A signal that came between the spool's making and its naming to the handlers would end
  // the run and leave the spool behind: it waits until the spool is named, and then removes it.
  platform::fatal_signals_held held;
  auto spool = platform::create_spool(name_);
  if (!spool) {
    int error = errno;
    open_ = false;
    file_.close();
    return error;
  }
  spool_ = std::move(spool->opened);
  spool_name_ = std::move(spool->name);
  platform::remove_at_fatal_signal(spool_name_);
  return 0;
}

platform::file destination::writer() const {
  return spool_name_.empty() ? file_.borrow() : spool_.borrow();
}

std::optional<platform::file_identity> destination::identity() const {
  return mode_.check_only ? unwritten_identity_ : file_.identity();
}

bool destination::writes_existing_file_at_once() const {
  if (mode_.check_only) {
    return unwritten_identity_ && platform::descriptor_named(name_).has_value();
  }
  return kind_ == destination_kind::descriptor && file_.is_regular();
}

void destination::finish() {
  if (!open_) return;
  open_ = false;
  int error = 0;
  std::string spool_name = spool_name_;
  int removal_error = 0;
  bool unchanged = false;
  if (kind_ == destination_kind::existing_file) {
    // An interrupt now waits for the copy: the file holds its old bytes or all of the new.
    platform::fatal_signals_held held;
    // Appending nothing leaves the file as it is anyway.
    unchanged =
        mode_.only_if_changed && !mode_.append && platform::holds_same_bytes(spool_, name_, file_);
    if (!unchanged) error = platform::copy_into(spool_, file_, mode_.append);
    removal_error = remove_spool();
  }
  if (mode_.durable && !unchanged && error == 0 && file_.is_regular()) {
    error = file_.sync();
    // A new name must reach storage too, or the file may be gone after a crash.
    if (error == 0 && kind_ == destination_kind::created_file) {
      error = platform::sync_directory_of(name_);
    }
  }
  int closed = file_.close();
  if (error == 0) error = closed;
  if (error != 0) {
    throw run_failure("splyx: error writing " + shown_name_ + ": " + platform::error_text(error) +
                      "\n");
  }
  if (removal_error != 0) throw run_failure(removal_message(spool_name, removal_error));
}

std::string destination::finish_failed(failed_run_leaves leaves) {
  if (!open_) return std::string();
  if (leaves == failed_run_leaves::what_was_written) {
    try {
      finish();
    } catch (const run_failure& failure) {
      return failure.message;
    }
    return std::string();
  }
  open_ = false;
  std::string messages;
  if (kind_ == destination_kind::existing_file) {
    std::string spool_name = spool_name_;
    if (int error = remove_spool(); error != 0) messages = removal_message(spool_name, error);
    if (leaves == failed_run_leaves::file_as_it_was) messages += kept_message(shown_name_);
  }
  // What this run appended goes; what the descriptor's other writers wrote before it stays.
  if (leaves == failed_run_leaves::all_as_it_was && appended_from_) {
    if (int error = file_.truncate(*appended_from_); error != 0) {
      messages += run_failure("splyx: error writing " + shown_name_ + ": " +
                              platform::error_text(error) + "\n")
                      .message;
    }
  }
  file_.close();
  return messages;
}

int destination::remove_spool() {
  spool_.close();
  std::string name = std::exchange(spool_name_, std::string());
  int error = platform::remove_file(name);
  platform::forget_at_fatal_signal(name);
  return error;
}

}  // namespace splyx
