#include "platform/replacement.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <csignal>
#include <cstring>

#include <unistd.h>
#endif

#include "platform/unicode.h"

namespace splyx::platform {

namespace {

// Tries before giving up on finding a free name: a clash is already unlikely once.
constexpr int name_attempts = 100;

// Lower case only: Windows does not tell names apart by case.
std::string random_letters(std::size_t count) {
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static std::mt19937_64 generator(
      std::random_device{}() ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
  std::string text(count, ' ');
  for (char& c : text)
    c = letters[pick(generator)];
  return text;
}

bool is_separator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\' || c == ':';
#else
  return c == '/';
#endif
}

// A hidden name in the directory of `beside`, which says whose it is.
std::string temporary_name(const std::string& beside) {
  std::size_t base = beside.size();
  while (base > 0 && !is_separator(beside[base - 1]))
    --base;
  return beside.substr(0, base) + "." + beside.substr(base) + "." + random_letters(6) + ".tmp";
}

#ifdef _WIN32
// Names are UTF-8 inside the program and UTF-16 at the system.
int open_wide(const std::string& name, int flags) {
  return _wopen(system_path(name).c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

// The name of the file an open descriptor stands for, links resolved ("\\?\C:\dir\x"), or
// nothing when the system does not say.
std::string final_name(int descriptor) {
  auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  if (handle == INVALID_HANDLE_VALUE) return std::string();
  DWORD size = GetFinalPathNameByHandleW(handle, nullptr, 0, FILE_NAME_NORMALIZED);
  if (size == 0) return std::string();
  std::wstring wide(size, L'\0');
  DWORD written = GetFinalPathNameByHandleW(handle, wide.data(), size, FILE_NAME_NORMALIZED);
  if (written == 0 || written >= size) return std::string();
  wide.resize(written);
  return utf16_to_utf8(wide);
}

int errno_of_last_error() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_DISK_FULL:
      return ENOSPC;
    default:
      return EIO;
  }
}
#endif

}  // namespace

#ifdef _WIN32

std::optional<replaceable_file> find_replaceable_file(const std::string& name) {
  // Opening for writing without truncating tells whether the file may be written (a
  // read-only file may not) and changes nothing in it.
  int descriptor = open_wide(name, _O_WRONLY);
  if (descriptor < 0) return std::nullopt;
  std::string resolved = final_name(descriptor);
  file opened = file::adopt(descriptor);
  if (!opened.is_regular() || !opened.identity()) return std::nullopt;
  return replaceable_file{resolved.empty() ? name : resolved, *opened.identity()};
}

std::optional<temporary_file> create_temporary_beside(const std::string& beside,
                                                      const replaceable_file*) {
  for (int attempt = 0; attempt < name_attempts; ++attempt) {
    std::string name = temporary_name(beside);
    int descriptor = open_wide(name, _O_WRONLY | _O_CREAT | _O_EXCL);
    if (descriptor >= 0) return temporary_file{file::adopt(descriptor), std::move(name)};
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

int replace_file(const std::string& from, const std::string& to) {
  if (MoveFileExW(system_path(from).c_str(), system_path(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return 0;
  }
  return errno_of_last_error();
}

int remove_file(const std::string& name) {
  return _wremove(system_path(name).c_str()) == 0 ? 0 : errno;
}

// Windows ends a process without running anything of it that could remove the file.
void remove_at_fatal_signal(const std::string&) {}
void forget_at_fatal_signal() {}

std::optional<file_identity> identity_of(const std::string& name) {
  int descriptor = open_wide(name, _O_RDONLY);
  if (descriptor < 0) return std::nullopt;
  return file::adopt(descriptor).identity();
}

#else

std::optional<replaceable_file> find_replaceable_file(const std::string& name) {
  struct stat record;
  if (::stat(name.c_str(), &record) != 0 || !S_ISREG(record.st_mode)) return std::nullopt;
  // A file the user may not write stays as it is, although its directory would let a
  // rename replace it.
  if (::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0) return std::nullopt;
  char* resolved = ::realpath(name.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  replaceable_file found{
      resolved,
      {static_cast<std::uint64_t>(record.st_dev), static_cast<std::uint64_t>(record.st_ino)},
      static_cast<unsigned>(record.st_mode & 07777),
      static_cast<std::uint64_t>(record.st_uid),
      static_cast<std::uint64_t>(record.st_gid)};
  std::free(resolved);
  return found;
}

namespace {

// Gives the new file the owner, group and permission bits of `like`; false when the
// system refuses.
bool copy_attributes(int descriptor, const replaceable_file& like) {
  struct stat record;
  if (::fstat(descriptor, &record) != 0) return false;
  if (static_cast<std::uint64_t>(record.st_uid) != like.owner ||
      static_cast<std::uint64_t>(record.st_gid) != like.group) {
    if (::fchown(descriptor, static_cast<uid_t>(like.owner), static_cast<gid_t>(like.group)) != 0) {
      return false;
    }
  }
  // After the owner: changing it clears the set-user and set-group bits.
  return ::fchmod(descriptor, static_cast<mode_t>(like.permissions)) == 0;
}

}  // namespace

std::optional<temporary_file> create_temporary_beside(const std::string& beside,
                                                      const replaceable_file* like) {
  for (int attempt = 0; attempt < name_attempts; ++attempt) {
    std::string name = temporary_name(beside);
    int descriptor;
    do {
      descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          like != nullptr ? 0600 : 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
      if (errno == EEXIST) continue;
      return std::nullopt;
    }
    file created = file::adopt(descriptor);
    if (like != nullptr && !copy_attributes(descriptor, *like)) {
      int error = errno;
      created.close();
      ::unlink(name.c_str());
      errno = error;
      return std::nullopt;
    }
    return temporary_file{std::move(created), std::move(name)};
  }
  return std::nullopt;
}

int replace_file(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int remove_file(const std::string& name) {
  return ::unlink(name.c_str()) == 0 ? 0 : errno;
}

namespace {

constexpr int fatal_signals[] = {SIGHUP, SIGINT, SIGTERM, SIGPIPE};
// What the signals did before; only those left to their default are taken over.
struct sigaction before_fatal[std::size(fatal_signals)];
bool taken_over[std::size(fatal_signals)] = {};
struct sigaction before_file_size;
bool file_size_ignored = false;
// The handler may only read what is fixed before it can run: no std::string.
char doomed_name[4096];
volatile std::sig_atomic_t doomed = 0;

extern "C" void remove_doomed_and_end(int signal) {
  if (doomed) ::unlink(doomed_name);
  // The handler was reset to the default on entry: the signal, raised again, ends the
  // process once the handler returns, as it would have without it.
  ::raise(signal);
}

}  // namespace

void remove_at_fatal_signal(const std::string& name) {
  forget_at_fatal_signal();
  if (name.size() >= sizeof doomed_name) return;
  std::memcpy(doomed_name, name.c_str(), name.size() + 1);
  doomed = 1;
  struct sigaction handler {};
  handler.sa_handler = remove_doomed_and_end;
  handler.sa_flags = SA_RESETHAND;
  sigemptyset(&handler.sa_mask);
  for (std::size_t index = 0; index < std::size(fatal_signals); ++index) {
    if (::sigaction(fatal_signals[index], nullptr, &before_fatal[index]) != 0 ||
        before_fatal[index].sa_handler != SIG_DFL) {
      continue;
    }
    taken_over[index] = ::sigaction(fatal_signals[index], &handler, nullptr) == 0;
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  file_size_ignored = ::sigaction(SIGXFSZ, &ignore, &before_file_size) == 0;
}

void forget_at_fatal_signal() {
  for (std::size_t index = 0; index < std::size(fatal_signals); ++index) {
    if (taken_over[index]) ::sigaction(fatal_signals[index], &before_fatal[index], nullptr);
    taken_over[index] = false;
  }
  if (file_size_ignored) ::sigaction(SIGXFSZ, &before_file_size, nullptr);
  file_size_ignored = false;
  doomed = 0;
}

std::optional<file_identity> identity_of(const std::string& name) {
  struct stat record;
  if (::stat(name.c_str(), &record) != 0 || !S_ISREG(record.st_mode)) return std::nullopt;
  return file_identity{static_cast<std::uint64_t>(record.st_dev),
                       static_cast<std::uint64_t>(record.st_ino)};
}

#endif

}  // namespace splyx::platform
