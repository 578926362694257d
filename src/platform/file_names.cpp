#include "platform/file_names.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>

#include "platform/unicode.h"
#endif

namespace splyx::platform {

namespace {

// Built from UTF-8 on every system: no code page comes into a name.
std::filesystem::path path_of(std::string_view name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string text_of(const std::u8string& name) {
  return std::string(name.begin(), name.end());
}

// `path` without the separator that ends it, unless it is the root alone.
std::filesystem::path without_final_separator(std::filesystem::path path) {
  if (!path.has_filename() && path.has_relative_path()) return path.parent_path();
  return path;
}

}  // namespace

#ifdef _WIN32

std::string absolute_name(std::string_view name) {
  std::wstring wide = utf8_to_utf16(name);
  DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) return std::string(name);
  std::wstring full(length, L'\0');
  length = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  if (length == 0 || length >= full.size()) return std::string(name);
  full.resize(length);
  return text_of(without_final_separator(std::filesystem::path(full)).u8string());
}

#else

std::string absolute_name(std::string_view name) {
  std::filesystem::path path = path_of(name);
  if (!path.is_absolute()) {
    std::error_code error;
    std::filesystem::path working = std::filesystem::current_path(error);
    if (error) return std::string(name);
    path = working / path;
  }
  return text_of(without_final_separator(path.lexically_normal()).u8string());
}

#endif

std::string folder_of(std::string_view name) {
  return text_of(path_of(absolute_name(name)).parent_path().u8string());
}

std::string reference_from(std::string_view folder, std::string_view name) {
#ifndef _WIN32
  if (name.starts_with('/')) return std::string(name);
#endif
  std::filesystem::path steps = path_of(absolute_name(name)).lexically_relative(path_of(folder));
  if (steps.empty()) return std::string(name);
  std::string reference = text_of(steps.generic_u8string());
  std::size_t first_step_end = reference.find('/');
  if (reference.substr(0, first_step_end).find(':') != std::string::npos) {
    reference.insert(0, "./");
  }
  return reference;
}

}  // namespace splyx::platform
