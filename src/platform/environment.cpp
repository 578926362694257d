#include "platform/environment.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>

#include "platform/unicode.h"
#endif

namespace splyx::platform {

std::optional<std::string> environment_variable(const std::string& name) {
  // No lookup can find a name with "=" in it; such a variable cannot be set anyway. A NUL
  // would cut the name short and find another variable.
  if (name.find_first_of(std::string_view("=\0", 2)) != std::string::npos) return std::nullopt;
#ifdef _WIN32
  // The process's own block, in UTF-16: the C runtime's copies are in the ANSI code page.
  std::wstring wide_name = utf8_to_utf16(name);
  std::wstring value(128, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    DWORD length =
        GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      // An empty value is still a value.
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (length < value.size()) {
      value.resize(length);
      return utf16_to_utf8(value);
    }
    value.resize(length);  // the size it needs, with its terminating NUL
  }
#else
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
#endif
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
