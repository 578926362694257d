// Writing the output on a thread of its own.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/files.h"
#include "platform/mapping.h"

namespace splyx {

/// Writes one piece of output at a time on a thread of its own, so that the program makes
/// the next piece while the system takes in the last: the copy into the destination, the
/// larger part of the time for plain text, no longer waits for the scan and the other way
/// round. The thread starts with the first piece; where none can be started, a piece is
/// written at once.
class background_writer {
 public:
  background_writer() = default;
  /// Waits for the piece in hand and ends the thread.
  ~background_writer();
  background_writer(const background_writer&) = delete;
  background_writer& operator=(const background_writer&) = delete;

  /// Starts writing `bytes` to `destination`. Neither may change or go away until wait()
  /// returns. `view`, when given, is the mapping that `bytes` lie in; wait() releases it,
  /// on the caller's thread. The piece before must have been waited for.
  void start(platform::file& destination, std::string_view bytes,
             std::optional<platform::mapped_view> view = std::nullopt);
  /// Writes `bytes` to `destination` now, on the caller's thread, for a destination where a
  /// thread of its own would gain nothing; wait() gives the error as after start(). The
  /// piece before must have been waited for.
  void write_at_once(platform::file& destination, std::string_view bytes);
  /// Waits until the piece in hand, if any, is written. Returns the system's error number
  /// from writing it, or 0.
  int wait();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable changed_;
  // The piece in hand and what became of it, shared with the thread under mutex_. The view
  // stays the owner's: wait() releases it on the owner's thread.
  platform::file* destination_ = nullptr;
  std::string_view bytes_;
  std::optional<platform::mapped_view> view_;
  bool writing_ = false;
  bool stopping_ = false;
  int error_ = 0;
  // Whether a piece is in hand: started and not waited for. Only for the owner's thread.
  bool busy_ = false;
  std::thread thread_;
};

}  // namespace splyx
