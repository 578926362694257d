// How the operating system writes paths and lists of them.
#pragma once

namespace splyx::platform {

/// The separator put between a directory and a name joined to it.
#ifdef _WIN32
inline constexpr char directory_separator = '\\';
#else
inline constexpr char directory_separator = '/';
#endif

/// The separator between the directories of a search-path variable, as PATH uses it.
#ifdef _WIN32
inline constexpr char path_list_separator = ';';
#else
inline constexpr char path_list_separator = ':';
#endif

}  // namespace splyx::platform
