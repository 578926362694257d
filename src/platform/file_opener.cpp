#include "platform/file_opener.h"

#include <cerrno>
#include <utility>

namespace splyx::platform {

namespace {

// Opens by the system's calls, with nothing of its own to keep.
class system_file_opener final : public file_opener {
 public:
  opened_by_name open_for_reading(const std::string& path, std::string* opened_name) override {
    errno = 0;
    std::optional<file> opened = file::open_for_reading(path, opened_name);
    if (!opened) return {std::nullopt, errno != 0 ? errno : ENOENT};
    return {std::move(opened), 0};
  }
};

}  // namespace

file_opener& system_opener() {
  static system_file_opener opener;
  return opener;
}

}  // namespace splyx::platform
