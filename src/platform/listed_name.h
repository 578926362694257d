// The names of files that lists of names give.
#pragma once

#include <string>
#include <string_view>

namespace splyx::platform {

/// A file name that a list of names gives, in UTF-8: as name_from_file_text reads it, but on
/// Windows a name that is not valid UTF-8 and names no file in the ANSI code page is taken in
/// the console's output code page (the OEM one where there is no console) when it names a file
/// there: cmd writes what `dir /b > list.txt` redirects in that code page. A name that names
/// no file either way is the ANSI one, which the failure names.
std::string name_from_list_text(std::string_view name);

/// Whether a list of lines with no byte order mark may be UTF-16 LE, which a list is when its
/// first line has a NUL in every second byte: on Windows, where `cmd /u` writes such lists.
/// Elsewhere a NUL stays a byte of the name, which then opens nothing.
#ifdef _WIN32
inline constexpr bool lists_may_be_unmarked_utf16 = true;
#else
inline constexpr bool lists_may_be_unmarked_utf16 = false;
#endif

}  // namespace splyx::platform
