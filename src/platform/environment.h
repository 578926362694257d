// The process environment.
#pragma once

#include <optional>
#include <string>

namespace splyx::platform {

/// The value of the environment variable `name`, or nothing when it is not set.
std::optional<std::string> environment_variable(const std::string& name);

/// The user's home directory: HOME, or on Windows USERPROFILE when HOME is not set; nothing
/// when neither is known.
std::optional<std::string> home_directory();

}  // namespace splyx::platform
