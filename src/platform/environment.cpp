#include "platform/environment.h"

#include <cstdlib>

namespace splyx::platform {

std::optional<std::string> environment_variable(const std::string& name) {
  // getenv cannot look up a name with "=" in it; such a variable cannot be set anyway.
  if (name.find('=') != std::string::npos)
    return std::nullopt;
  const char* value = std::getenv(name.c_str());
  if (value == nullptr)
    return std::nullopt;
  return std::string(value);
}

}  // namespace splyx::platform
