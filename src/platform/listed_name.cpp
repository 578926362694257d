#include "platform/listed_name.h"

#include "platform/unicode.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/files.h"
#endif

namespace splyx::platform {

#ifdef _WIN32

std::string name_from_list_text(std::string_view name) {
  std::string in_ansi = name_from_file_text(name);
  if (is_valid_utf8(name) || file_exists(in_ansi)) return in_ansi;
  // cmd writes what it redirects into a file in the console's output code page; a program
  // with no console would have written in the OEM one.
  UINT console = GetConsoleOutputCP();
  if (console == 0) console = GetOEMCP();
  if (console == GetACP() || console == CP_UTF8) return in_ansi;
  std::string in_console = from_code_page(name, console);
  return file_exists(in_console) ? in_console : in_ansi;
}

#else

std::string name_from_list_text(std::string_view name) {
  return std::string(name);
}

#endif

}  // namespace splyx::platform
