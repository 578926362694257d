#include "platform/environment.h"

#include <cstdlib>

namespace splyx::platform {

std::optional<std::string> environment_variable(const std::string& name) {
  // getenv cannot look up a name with "=" in it; such a variable cannot be set anyway. A NUL
  // would cut the name short and find another variable.
  if (name.find_first_of(std::string_view("=\0", 2)) != std::string::npos) return std::nullopt;
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> home_directory() {
  auto home = environment_variable("HOME");
#ifdef _WIN32
  // HOME is usually not set on Windows; USERPROFILE is its counterpart there.
  if (!home) home = environment_variable("USERPROFILE");
#endif
  return home;
}

}  // namespace splyx::platform
