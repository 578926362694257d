#include "text/background_writer.h"

#include <system_error>
#include <utility>

namespace splyx {

background_writer::~background_writer() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void background_writer::start(platform::file& destination, std::string_view bytes,
                              std::optional<platform::mapped_view> view) {
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      // No thread to be had: the piece is written now.
      write_at_once(destination, bytes);
      return;
    }
  }
  busy_ = true;
  if (view) view_.emplace(std::move(*view));
  {
    std::lock_guard lock(mutex_);
    destination_ = &destination;
    bytes_ = bytes;
    writing_ = true;
  }
  changed_.notify_all();
}

void background_writer::write_at_once(platform::file& destination, std::string_view bytes) {
  busy_ = true;
  // Kept for wait(), as the thread would keep it.
  error_ = destination.write_all(bytes);
}

int background_writer::wait() {
  if (!busy_) return 0;
  busy_ = false;
  int error;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !writing_; });
    error = std::exchange(error_, 0);
  }
  // The view is unmapped here, while the thread waits for its next piece: unmapped by the
  // thread after its write, it made the system interrupt the processor that reads the next
  // view, to flush its address cache, thousands of times a run.
  view_.reset();
  return error;
}

void background_writer::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // A piece in hand is written before the thread ends.
    changed_.wait(lock, [this] { return writing_ || stopping_; });
    if (!writing_) return;
    platform::file& destination = *destination_;
    std::string_view bytes = bytes_;
    lock.unlock();
    int error = destination.write_all(bytes);
    lock.lock();
    error_ = error;
    writing_ = false;
    changed_.notify_all();
  }
}

}  // namespace splyx
