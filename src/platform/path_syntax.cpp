#include "platform/path_syntax.h"

namespace splyx::platform {

std::string verbatim_name(std::string_view name, path_style style) {
  if (style != path_style::windows || !name.starts_with("\\\\?\\")) return std::string(name);
  std::size_t root = named_root_length(name, style);
  std::string resolved(name.substr(0, root));
  std::replace(resolved.begin(), resolved.end(), '/', '\\');
  if (!resolved.ends_with('\\') && root < name.size()) resolved += '\\';
  const std::size_t root_end = resolved.size();
  for (std::size_t at = root; at < name.size();) {
    std::size_t end = std::min(name.find_first_of(include_separators, at), name.size());
    std::string_view step = name.substr(at, end - at);
    at = end + 1;
    if (step.empty() || step == ".") continue;
    if (step == "..") {
      // Back to the separator before the last component, never into the root.
      std::size_t last = resolved.find_last_of('\\', resolved.size() - 2);
      resolved.resize(resolved.size() > root_end ? last + 1 : root_end);
      continue;
    }
    resolved.append(step);
    // The separator that followed the step, also after the last one ("dir\").
    if (end < name.size()) resolved += '\\';
  }
  return resolved;
}

}  // namespace splyx::platform
