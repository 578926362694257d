// The program's command line as the system hands it over.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace splyx::platform {

/// The command-line arguments in UTF-8, the program's own name left out. POSIX passes them
/// as bytes in `argv`; on Windows they are taken from the wide command line instead, since
/// `argv` holds them in the ANSI code page, which loses every character outside it.
std::vector<std::string> program_arguments(int argc, char** argv);

/// The input names that `argument` stands for. On Windows, where the shell leaves patterns
/// to the program, a last component with "*" or "?" is expanded to the names of the files
/// and directories that match it, in name order; a pattern that matches nothing stays as
/// written. Elsewhere the shell has expanded already, and the argument is the one name.
std::vector<std::string> expand_wildcards(std::string_view argument);

/// Whether `argument` is written as a short option of another program: "-" and more ("-h",
/// "-V"; "-" alone is standard input) and, on Windows, "/?", where it asks for help.
constexpr bool looks_like_short_option(std::string_view argument) {
#ifdef _WIN32
  if (argument == "/?") return true;
#endif
  return argument.size() > 1 && argument.front() == '-';
}

}  // namespace splyx::platform
