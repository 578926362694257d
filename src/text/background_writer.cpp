#include "text/background_writer.h"

#include <system_error>
#include <utility>

namespace splyx {

background_writer::~background_writer() {
  if (!thread_.joinable()) return;
  // A piece in hand is written before the thread ends.
  settled();
  state_.store(state::stopping, std::memory_order_release);
  state_.notify_all();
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
  destination_ = &destination;
  bytes_ = bytes;
  if (view) view_.emplace(std::move(*view));
  // The piece's fields are the thread's from here until it hands the state back.
  state_.store(state::writing, std::memory_order_release);
  state_.notify_all();
}

void background_writer::write_at_once(platform::file& destination, std::string_view bytes) {
  busy_ = true;
  // Kept for wait(), as the thread would keep it.
  error_ = destination.write_all(bytes);
}

int background_writer::wait() {
  if (!busy_) return 0;
  busy_ = false;
  settled();
  // The view is unmapped here, while the thread waits for its next piece: unmapped by the
  // thread after its write, it made the system interrupt the processor that reads the next
  // view, to flush its address cache, thousands of times a run.
  view_.reset();
  return std::exchange(error_, 0);
}

void background_writer::settled() {
  while (state_.load(std::memory_order_acquire) == state::writing)
    state_.wait(state::writing, std::memory_order_acquire);
}

void background_writer::run() {
  for (;;) {
    state_.wait(state::idle, std::memory_order_acquire);
    if (state_.load(std::memory_order_acquire) == state::stopping) return;
    error_ = destination_->write_all(bytes_);
    state_.store(state::idle, std::memory_order_release);
    state_.notify_all();
  }
}

}  // namespace splyx
