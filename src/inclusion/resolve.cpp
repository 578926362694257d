#include "inclusion/resolve.h"

#include "platform/environment.h"
#include "platform/path_syntax.h"
#include "platform/unicode.h"

namespace splyx {

namespace {

using platform::include_separators;
using platform::is_include_separator;

bool starts_with_parent_step(std::string_view text) {
  return text.size() >= 3 && text.starts_with("..") && is_include_separator(text[2]);
}

bool starts_with_home(std::string_view text) {
  return text.size() >= 2 && text[0] == '~' && is_include_separator(text[1]);
}

// Whether `directory` is a root ("/", "\\", "Z:\\"): separators alone, after a drive; or, on
// Windows, a share or a volume with nothing after it.
bool is_root(std::string_view directory, platform::path_style style) {
  if (std::size_t named = platform::named_root_length(directory, style); named != 0)
    return directory.size() <= named;
  if (platform::starts_with_drive(directory)) directory.remove_prefix(2);
  return !directory.empty() &&
         directory.find_first_not_of(include_separators) == std::string_view::npos;
}

// The directory part of `parent`, climbed by the parent steps at the start of `rest`, which
// are dropped from it. A root has no parent: a step there stays there, as the system's own
// names do. Climbing a relative directory stops when none of it is left; later steps stay in
// `rest`, to climb from the working directory.
std::string parent_directory(std::string_view parent, std::string_view& rest,
                             platform::path_style style) {
  std::string directory(parent.substr(0, parent.find_last_of(include_separators) + 1));
  while (starts_with_parent_step(rest)) {
    rest.remove_prefix(3);
    if (is_root(directory, style)) continue;
    directory.pop_back();
    std::size_t last = directory.find_last_of(include_separators);
    if (last == std::string::npos) {
      directory.clear();
      break;
    }
    directory.resize(last + 1);
  }
  return directory;
}

}  // namespace

resolution_environment process_environment() {
  return {platform::home_directory, platform::environment_variable};
}

resolved_include resolve_include(std::string_view parent, std::string_view argument_bytes,
                                 const resolution_environment& environment) {
  std::string argument = platform::name_from_file_text(argument_bytes);
  if (!argument.empty() && is_include_separator(argument.front())) {
    return {std::move(argument), false};
  }
  std::string_view rest = argument;
  resolved_include resolved{{}, !platform::starts_with_drive(rest) && !rest.starts_with('~')};
  std::string& result = resolved.path;
  if (resolved.relative_to_includer &&
      parent.find_first_of(include_separators) != std::string_view::npos) {
    result = parent_directory(parent, rest, environment.names);
  }
  if (starts_with_home(rest)) {
    // Where no home is known the "~" stays, as an ordinary name.
    if (auto home = environment.home_directory()) {
      result = std::move(*home);
      result += rest[1];
      rest.remove_prefix(2);
    }
  }
  for (std::size_t dollar; (dollar = rest.find('$')) != std::string_view::npos;) {
    result.append(rest.substr(0, dollar));
    std::size_t name_end = rest.find_first_of(include_separators, dollar + 1);
    // "${NAME}" ends at its "}", so that text can follow the name before the next separator.
    std::size_t brace_end = rest.find('}', dollar + 1);
    bool braced = rest.substr(dollar + 1).starts_with('{') && brace_end < name_end;
    if (braced) name_end = brace_end + 1;
    std::string_view reference = rest.substr(dollar, name_end - dollar);
    auto value = environment.variable(
        std::string(braced ? reference.substr(2, reference.size() - 3) : reference.substr(1)));
    std::string_view text = value ? std::string_view(*value) : reference;
    // A value that is a path of its own stands for one wherever the reference stood.
    if (platform::is_absolute_include_name(text)) {
      result.clear();
      resolved.relative_to_includer = false;
    }
    result.append(text);
    if (braced) {
      rest.remove_prefix(name_end);
      continue;
    }
    if (name_end == std::string_view::npos) {
      rest = {};
      break;
    }
    result += rest[name_end];
    rest.remove_prefix(name_end + 1);
  }
  result.append(rest);
  result = platform::verbatim_name(result, environment.names);
  return resolved;
}

}  // namespace splyx
