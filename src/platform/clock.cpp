#include "platform/clock.h"

#include <limits>

namespace splyx::platform {

std::int64_t current_time() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

namespace {

// time_t may be narrower than 64 bits on some targets; refuse what it cannot hold.
std::optional<std::time_t> as_time_t(std::int64_t seconds) {
  if (seconds < std::numeric_limits<std::time_t>::min() ||
      seconds > std::numeric_limits<std::time_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::time_t>(seconds);
}

}  // namespace

std::optional<std::tm> to_local_time(std::int64_t seconds) {
  auto time = as_time_t(seconds);
  if (!time)
    return std::nullopt;
  std::tm result{};
#ifdef _WIN32
  if (localtime_s(&result, &*time) != 0)
    return std::nullopt;
#else
  if (localtime_r(&*time, &result) == nullptr)
    return std::nullopt;
#endif
  return result;
}

std::optional<std::tm> to_utc(std::int64_t seconds) {
  auto time = as_time_t(seconds);
  if (!time)
    return std::nullopt;
  std::tm result{};
#ifdef _WIN32
  if (gmtime_s(&result, &*time) != 0)
    return std::nullopt;
#else
  if (gmtime_r(&*time, &result) == nullptr)
    return std::nullopt;
#endif
  return result;
}

}  // namespace splyx::platform
