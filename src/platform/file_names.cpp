/*
 * Rewrites file names as absolute, joined or relative ones, and tells whether two names mean one
 * file. Names come in and go out as UTF-8 strings, and the steps between are taken on filesystem
 * paths or on the system's UTF-16. The absolute form underlies the folder, the relative reference
 * and the comparison by name, so for a relative name these depend on the working folder at the
 * time of the call. The tests for sameness go from spelling alone, through resolved names, to the
 * identity of existing files.
 */
#include "platform/file_names.h"

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/named_output.h"
#include "platform/path_syntax.h"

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

// Copied byte by byte because a char8_t string does not convert to std::string.
std::string text_of(const std::u8string& name) {
  return std::string(name.begin(), name.end());
}

// `path` without the separator that ends it, unless it is the root alone.
std::filesystem::path without_final_separator(std::filesystem::path path) {
  // "/w/a/" has an empty filename, so its parent is "/w/a"; "/" has no relative part and stays
  // whole.
  if (!path.has_filename() && path.has_relative_path()) return path.parent_path();
  return path;
}

}  // namespace

#ifdef _WIN32

std::string absolute_name(std::string_view name) {
  std::wstring wide = utf8_to_utf16(name);
  // The first call counts the terminating NUL and the second does not: "C:\y" gives 5, then 4. A
  // second result that is no smaller than the buffer means the name has outgrown it.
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

std::string name_from_folder(std::string_view folder, std::string_view name) {
  // With an empty folder the name comes back untouched, dot steps included.
  if (folder.empty() || path_of(name).is_absolute() || is_absolute_include_name(name)) {
    return std::string(name);
  }
  std::filesystem::path joined = (path_of(folder) / path_of(name)).lexically_normal();
  return text_of(joined.make_preferred().u8string());
}

std::string folder_of(std::string_view name) {
  // Made absolute first, since the parent of a bare "out.map" would be empty.
  return text_of(path_of(absolute_name(name)).parent_path().u8string());
}

std::string reference_from(std::string_view folder, std::string_view name) {
#ifndef _WIN32
  if (name.starts_with('/')) return std::string(name);
#endif
  std::filesystem::path steps = path_of(absolute_name(name)).lexically_relative(path_of(folder));
  // No steps lead from one root to another, as between two drives.
  if (steps.empty()) return std::string(name);
  std::string reference = text_of(steps.generic_u8string());
  std::size_t first_step_end = reference.find('/');
  // Without a "/" the whole reference is the first step. "c:d.txt" gets the prefix, "../9:x/y.txt"
  // does not.
  if (reference.substr(0, first_step_end).find(':') != std::string::npos) {
    reference.insert(0, "./");
  }
  return reference;
}

#ifdef _WIN32

bool same_name(std::string_view a, std::string_view b) {
  std::wstring full_a = utf8_to_utf16(absolute_name(a));
  std::wstring full_b = utf8_to_utf16(absolute_name(b));
  // The system's own comparison of names that differ in case alone, as its file systems
  // make it.
  return CompareStringOrdinal(full_a.c_str(), static_cast<int>(full_a.size()), full_b.c_str(),
                              static_cast<int>(full_b.size()), TRUE) == CSTR_EQUAL;
}

#else

namespace {

// `name` from the root, through the folder that the system finds for it: a link in the
// folder's path leads where the system would lead the file's open.
std::string resolved_name(std::string_view name) {
  std::size_t last = last_component_start(name);
  std::string_view file = name.substr(last);
  // Appended to a resolved folder, such an ending would remain as an unresolved step.
  if (file.empty() || file == "." || file == "..") return absolute_name(name);
  std::string folder(last == 0 ? std::string_view(".") : name.substr(0, last));
  // Only the folder must exist; the last component is never followed. With "link" pointing to
  // "deep/real", "link/../x.txt" resolves to "x.txt" in "deep". The returned buffer is malloc's,
  // hence the free.
  char* real = ::realpath(folder.c_str(), nullptr);
  if (real == nullptr) return absolute_name(name);
  std::string resolved(real);
  std::free(real);
  if (resolved.back() != '/') resolved += '/';
  return resolved.append(file);
}

}  // namespace

bool same_name(std::string_view a, std::string_view b) {
  return resolved_name(a) == resolved_name(b);
}

#endif

#ifdef _WIN32

bool same_name_spelling(std::string_view left, std::string_view right) {
  if (left == right) return true;
  std::wstring wide_left = utf8_to_utf16(left);
  std::wstring wide_right = utf8_to_utf16(right);
  // The ordinal comparison ignores case but still tells "/" from "\".
  std::replace(wide_left.begin(), wide_left.end(), L'/', L'\\');
  std::replace(wide_right.begin(), wide_right.end(), L'/', L'\\');
  return CompareStringOrdinal(wide_left.c_str(), static_cast<int>(wide_left.size()),
                              wide_right.c_str(), static_cast<int>(wide_right.size()),
                              TRUE) == CSTR_EQUAL;
}

#else

bool same_name_spelling(std::string_view left, std::string_view right) {
  return left == right;
}

#endif

bool one_file(std::string_view a, std::string_view b) {
  auto identity_a = identity_of(std::string(a));
  auto identity_b = identity_of(std::string(b));
  // One identity alone settles it as false: an existing file is never matched by name with a
  // missing one. Descriptors follow the same rule below.
  if (identity_a || identity_b) return identity_a == identity_b;
  auto descriptor_a = descriptor_named(a);
  auto descriptor_b = descriptor_named(b);
  if (descriptor_a || descriptor_b) return descriptor_a == descriptor_b;
  return same_name(a, b);
}

}  // namespace splyx::platform
