#include "platform/arguments.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <memory>

#include "platform/path_syntax.h"
#include "platform/unicode.h"
#endif

namespace splyx::platform {

#ifdef _WIN32

namespace {

// The directory part of a pattern, with its separator: what the found names go after.
std::string_view directory_part(std::string_view pattern) {
  return pattern.substr(0, last_component_start(pattern));
}

// In the order of the file system's own listings: ordinal, ignoring case.
bool comes_before(const std::wstring& left, const std::wstring& right) {
  int order = CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                                   static_cast<int>(right.size()), TRUE);
  if (order != CSTR_EQUAL) return order == CSTR_LESS_THAN;
  return left < right;
}

}  // namespace

std::vector<std::string> program_arguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  std::unique_ptr<LPWSTR, decltype(&LocalFree)> words(CommandLineToArgvW(GetCommandLineW(), &count),
                                                      &LocalFree);
  if (!words) return arguments;
  for (int i = 1; i < count; ++i)
    arguments.push_back(utf16_to_utf8(words.get()[i]));
  return arguments;
}

std::vector<expanded_name> expand_wildcards(std::string_view argument,
                                            const match_filter& left_out) {
  std::string_view directory = directory_part(argument);
  // The "?" of the "\\?\" form stands in the name's root, which is no pattern.
  std::string_view last = argument.substr(std::max(directory.size(), named_root_length(argument)));
  if (last.find_first_of("*?") == std::string_view::npos) {
    return {{std::string(argument), name_origin::as_written}};
  }
  // Passed over as `copy` and `dir` pass them over; "." and ".." are directories too.
  constexpr DWORD skipped =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  std::vector<std::wstring> found;
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileExW(system_path(argument).c_str(), FindExInfoBasic, &entry,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if ((entry.dwFileAttributes & skipped) == 0) found.emplace_back(entry.cFileName);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
  }
  std::sort(found.begin(), found.end(), comes_before);
  std::vector<expanded_name> names;
  for (const std::wstring& name : found) {
    // Alone, "-" would be read as standard input.
    std::string full = directory.empty() && name == L"-"
                           ? std::string(".\\-")
                           : std::string(directory) + utf16_to_utf8(name);
    if (!left_out || !left_out(full)) names.push_back({std::move(full), name_origin::matched});
  }
  if (names.empty()) names.push_back({std::string(argument), name_origin::unmatched_pattern});
  return names;
}

#else

std::vector<std::string> program_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::vector<expanded_name> expand_wildcards(std::string_view argument, const match_filter&) {
  return {{std::string(argument), name_origin::as_written}};
}

#endif

}  // namespace splyx::platform
