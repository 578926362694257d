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

// The members start from their defaults, so the assignment finds no spool to remove.
destination::destination(destination&& other) noexcept {
  *this = std::move(other);
}

destination& destination::operator=(destination&& other) noexcept {
  if (this == &other) return *this;
  name_ = std::move(other.name_);
  shown_name_ = std::move(other.shown_name_);
  kind_ = other.kind_;
  mode_ = other.mode_;
  open_ = std::exchange(other.open_, false);
  file_ = std::move(other.file_);
  // The spool it had, if any, goes.
  spool_ = std::exchange(other.spool_, std::nullopt);
  appended_from_ = std::exchange(other.appended_from_, std::nullopt);
  unwritten_identity_ = std::exchange(other.unwritten_identity_, std::nullopt);
  return *this;
}

// A run that ended without either finish (a test that stops early) leaves no spool: the
// spool's own end removes it.
destination::~destination() = default;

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
  spool_ = platform::spool::make(name_);
  if (!spool_) {
    int error = errno;
    open_ = false;
    file_.close();
    return error;
  }
  return 0;
}

platform::file destination::writer() const {
  return spool_ ? spool_->opened().borrow() : file_.borrow();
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

int destination::put_spool_in_place(bool& kept) {
  // Appending nothing leaves the file as it is anyway.
  bool unchanged = mode_.only_if_changed && !mode_.append &&
                   platform::holds_same_bytes(spool_->opened(), name_, file_);
  int error = 0;
  if (!unchanged) {
    platform::placement placed = spool_->put_in_place(file_, mode_.append, mode_.durable);
    error = placed.error;
    kept = !placed.changed;
  }
  return error;
}

void destination::finish() {
  if (!open_) return;
  open_ = false;
  int error = 0;
  bool kept = false;
  std::string spool_name;
  int removal_error = 0;
  if (kind_ == destination_kind::existing_file) {
    error = put_spool_in_place(kept);
    spool_name = spool_->name();
    removal_error = remove_spool();
  } else if (mode_.durable && file_.is_regular()) {
    error = file_.sync();
    // A new name must reach storage too, or the file may be gone after a crash.
    if (error == 0 && kind_ == destination_kind::created_file) {
      error = platform::sync_directory_of(name_);
    }
  }
  int closed = file_.close();
  if (error == 0) error = closed;
  if (error != 0) {
    run_failure failure("splyx: error writing " + shown_name_ + ": " + platform::error_text(error) +
                        "\n");
    if (kept) failure.message += kept_message(shown_name_);
    throw failure;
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
    std::string spool_name = spool_->name();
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
  int error = spool_->discard();
  spool_.reset();
  return error;
}

}  // namespace splyx
