// The program's command line as the system hands it over.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace splyx::platform {

/// The command-line arguments in UTF-8, the program's own name left out. POSIX passes them
/// as bytes in `argv`; on Windows they are taken from the wide command line instead, since
/// `argv` holds them in the ANSI code page, which loses every character outside it.
std::vector<std::string> program_arguments(int argc, char** argv);

/// Where a name that expand_wildcards gives came from.
enum class name_origin {
  /// The argument itself, which holds no pattern to expand.
  as_written,
  /// A file that the argument's pattern matched.
  matched,
  /// The argument, a pattern that matched no file: kept as written.
  unmatched_pattern,
};

/// One input name that an argument stands for.
struct expanded_name {
  std::string name;
  name_origin origin = name_origin::as_written;
  friend bool operator==(const expanded_name&, const expanded_name&) = default;
};

/// Says whether a file that a pattern matched is left out of its expansion.
using match_filter = std::function<bool(const std::string& name)>;

/// The input names that `argument` stands for. On Windows, where the shell leaves patterns
/// to the program, a last component with "*" or "?" is expanded, as cmd.exe's `copy` does, to
/// the names of the files that match it, in name order: directories, hidden and system files
/// are passed over, and so is every name for which `left_out` is true. A match named "-" is
/// given as ".\-", a file, never standard input. A pattern after "\\?\" is expanded too, as
/// the system's search takes it. A pattern that leaves no name at all stays as written.
/// Elsewhere the shell has expanded already, and the argument is the one name.
std::vector<expanded_name> expand_wildcards(std::string_view argument,
                                            const match_filter& left_out = {});

/// Whether `argument` is written as a short option of another program: "-" and more ("-h",
/// "-V"; "-" alone is standard input) and, on Windows, "/?", where it asks for help.
constexpr bool looks_like_short_option(std::string_view argument) {
#ifdef _WIN32
  if (argument == "/?") return true;
#endif
  return argument.size() > 1 && argument.front() == '-';
}

}  // namespace splyx::platform
