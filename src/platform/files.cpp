#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#include <winternl.h>

#include "platform/unicode.h"
#else
#include <unistd.h>
#endif

namespace splyx::platform {

namespace {

#ifdef _WIN32
// A time of the file system, in units of 100 ns.
std::int64_t file_time(const LARGE_INTEGER& time) {
  return static_cast<std::int64_t>(time.QuadPart);
}
// The C runtime's calls take an unsigned int count; stay well inside it.
constexpr std::size_t max_transfer = 1u << 30;
#else
std::int64_t nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}
// Linux moves at most this much in one call anyway.
constexpr std::size_t max_transfer = 0x7ffff000;
#endif

#ifdef _WIN32
bool is_held_elsewhere(unsigned long code) {
  return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
}

HANDLE handle_of(int descriptor) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

// Writing to a pipe whose reader has closed it fails with ERROR_NO_DATA, which the C runtime
// reports as EINVAL (ERROR_BROKEN_PIPE, the other form of the same event, already as EPIPE).
// A range that another program locked is refused as a lock violation, which it reports as
// EACCES. Wine's runtime reports a full disk as EINVAL.
int write_error(int descriptor) {
  int error = errno;
  if (is_held_elsewhere(_doserrno)) return error_file_in_use;
  if (_doserrno == ERROR_DISK_FULL || _doserrno == ERROR_HANDLE_DISK_FULL) return ENOSPC;
  if (error != EINVAL) return error;
  HANDLE handle = handle_of(descriptor);
  if (_doserrno == ERROR_NO_DATA ||
      (handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_PIPE)) {
    return EPIPE;
  }
  return error;
}

// The console shows UTF-16; bytes written to it would be read in its own code page.
bool write_to_console(int descriptor, std::string_view message) {
  HANDLE handle = handle_of(descriptor);
  DWORD mode;
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return false;
  std::wstring wide = utf8_to_utf16(message);
  DWORD written;
  return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}
// The error number that POSIX gives for a name that Windows calls invalid (a "<", a control
// character, a quote): no file has it; but a name that goes on past a file's, "a.txt\", names
// no directory.
int invalid_name_error(const std::string& path) {
  std::size_t end = path.find_last_not_of("\\/");
  if (end == std::string::npos || end + 1 == path.size()) return ENOENT;
  DWORD attributes = GetFileAttributesW(system_path(path.substr(0, end + 1)).c_str());
  bool file = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  return file ? ENOTDIR : ENOENT;
}
#else
int write_error(int) {
  return errno;
}
#endif

}  // namespace

int open_by_name(const std::string& path, int flags, int permissions) {
#ifdef _WIN32
  // The name in UTF-16: the narrow calls would read it in the ANSI code page.
  int descriptor = _wopen(system_path(path).c_str(), flags | _O_BINARY | _O_NOINHERIT, permissions);
  if (descriptor >= 0) return descriptor;
  if (is_held_elsewhere(_doserrno)) {
    errno = error_file_in_use;
  } else if (_doserrno == ERROR_INVALID_NAME) {
    // Which the C runtime reports as EINVAL, as it does a wrong argument of its own.
    errno = invalid_name_error(path);
  } else if (errno == EACCES) {
    // Windows refuses to open a directory as a file with the error of a missing permission.
    DWORD attributes = GetFileAttributesW(system_path(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      errno = EISDIR;
  }
  return -1;
#else
  int descriptor;
  do {
    descriptor = ::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(permissions));
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
#endif
}

#ifdef _WIN32
int error_number_of(unsigned long code) {
  switch (code) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return error_file_in_use;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
      return ENOENT;
    // A name with a character that Windows takes in no name ("out?.txt"): no file has it, as
    // POSIX systems say of such a name.
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_CANNOT_MAKE:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EIO;
  }
}
#endif

file::~file() {
  close();
}

file::file(file&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      owned_(other.owned_),
      position_(std::exchange(other.position_, -1)),
      answers_(std::exchange(other.answers_, std::nullopt)) {}

file& file::operator=(file&& other) noexcept {
  if (this != &other) {
    close();
    descriptor_ = std::exchange(other.descriptor_, -1);
    owned_ = other.owned_;
    position_ = std::exchange(other.position_, -1);
    answers_ = std::exchange(other.answers_, std::nullopt);
  }
  return *this;
}

std::optional<file> file::open_for_reading(const std::string& path, std::string* opened_name) {
  // A NUL would end the name early for the system, which would open another file.
  if (path.find('\0') != std::string::npos) {
    errno = ENOENT;
    return std::nullopt;
  }
  const std::string* name = &path;
#ifdef _WIN32
  int descriptor = open_by_name(path, _O_RDONLY);
#else
  int descriptor = open_by_name(path, O_RDONLY);
  // Names written for Windows ("parts\intro.txt") are found here too: the name as written
  // comes first, since a backslash is an ordinary character in a POSIX file name.
  std::string with_slashes;
  if (descriptor < 0 && (errno == ENOENT || errno == ENAMETOOLONG) &&
      path.find('\\') != std::string::npos) {
    with_slashes = path;
    std::replace(with_slashes.begin(), with_slashes.end(), '\\', '/');
    descriptor = open_by_name(with_slashes, O_RDONLY);
    name = &with_slashes;
  }
#endif
  if (descriptor < 0) return std::nullopt;
  file opened = opened_at_start(descriptor);
  // A directory opens for reading on POSIX, and only its first read fails. Refused here, it
  // is passed over like a missing file where names are tried in turn. This costs no call of
  // its own: the status is kept, and every file opened to be read needs it anyway.
  if (opened.current_status().directory) {
    opened.close();
    errno = EISDIR;
    return std::nullopt;
  }
  if (opened_name != nullptr) *opened_name = *name;
  return opened;
}

bool file_exists(const std::string& path) {
#ifdef _WIN32
  return GetFileAttributesW(system_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
#else
  struct stat record;
  if (::stat(path.c_str(), &record) == 0) return true;
  if (path.find('\\') == std::string::npos) return false;
  std::string with_slashes = path;
  std::replace(with_slashes.begin(), with_slashes.end(), '\\', '/');
  return ::stat(with_slashes.c_str(), &record) == 0;
#endif
}

file file::telling(file opened, const file_status& status,
                   const std::optional<file_identity>& identity) {
  file_answers& told = opened.answers_.emplace();
  told.status = status;
  told.number_asked = told.device_asked = true;
  if (identity) {
    told.number = identity->inode;
    told.device = identity->device;
    told.number_known = told.device_known = true;
  }
  return opened;
}

file file::standard_input() {
#ifdef _WIN32
  _setmode(0, _O_BINARY);
#endif
  return file(0, false);
}

file file::standard_output() {
#ifdef _WIN32
  _setmode(1, _O_BINARY);
#endif
  return file(1, false);
}

file file::standard_error() {
  return file(2, false);
}

file file::opened_at_start(int descriptor) {
  file opened(descriptor, true);
  opened.position_ = 0;
  return opened;
}

bool file::reads_by_position() const {
  return position_ >= 0 && current_status().regular;
}

read_result file::read(char* buffer, std::size_t size) {
  size = std::min(size, max_transfer);
  for (;;) {
#ifdef _WIN32
    auto count = _read(descriptor_, buffer, static_cast<unsigned>(size));
#else
    // A regular file is read at the position noted here, so that moving to another position
    // costs no call of its own.
    auto count = reads_by_position()
                     ? ::pread(descriptor_, buffer, size, static_cast<off_t>(position_))
                     : ::read(descriptor_, buffer, size);
#endif
    if (count >= 0) {
      if (position_ >= 0) position_ += count;
      return {static_cast<std::size_t>(count), 0};
    }
    if (errno != EINTR) return {0, errno};
  }
}

int file::write_all(std::string_view data) {
  while (!data.empty()) {
    std::size_t size = std::min(data.size(), max_transfer);
#ifdef _WIN32
    auto count = _write(descriptor_, data.data(), static_cast<unsigned>(size));
#else
    auto count = ::write(descriptor_, data.data(), size);
#endif
    if (count < 0) {
      if (errno == EINTR) continue;
      return write_error(descriptor_);
    }
    if (count == 0) return EIO;
    data.remove_prefix(static_cast<std::size_t>(count));
  }
  return 0;
}

int file::seek(std::int64_t offset) {
#ifdef _WIN32
  if (_lseeki64(descriptor_, offset, SEEK_SET) < 0) return errno;
#else
  if (reads_by_position()) {
    if (offset < 0) return EINVAL;
    position_ = offset;
    return 0;
  }
  if (::lseek(descriptor_, static_cast<off_t>(offset), SEEK_SET) < 0) return errno;
#endif
  if (position_ >= 0) position_ = offset;
  return 0;
}

std::optional<std::int64_t> file::position() const {
  if (position_ >= 0 && current_status().regular) return position_;
#ifdef _WIN32
  auto offset = _telli64(descriptor_);
#else
  auto offset = ::lseek(descriptor_, 0, SEEK_CUR);
#endif
  if (offset < 0) return std::nullopt;
  return static_cast<std::int64_t>(offset);
}

#ifdef _WIN32

const file_status& file::current_status() const {
  if (answers_) return answers_->status;
  file_status& status = answers_.emplace().status;
  // The kind comes from the handle's type, which asks nothing of the file system: _fstat64
  // would ask for everything GetFileInformationByHandle gives, the volume's serial number
  // too, which under wine is a request to another process, slower than opening the file.
  HANDLE handle = handle_of(descriptor_);
  if (handle == INVALID_HANDLE_VALUE) return status;
  DWORD type = GetFileType(handle);
  status.pipe = type == FILE_TYPE_PIPE;
  if (type != FILE_TYPE_DISK) return status;
  FILE_STANDARD_INFO standard;
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) ||
      !GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
    // Taken for a stream: kept open across an inclusion, and read to its end as it comes.
    return status;
  }
  status.directory = standard.Directory != 0;
  if (status.directory) return status;
  status.regular = true;
  status.size = static_cast<std::int64_t>(standard.EndOfFile.QuadPart);
  status.modified = file_time(basic.LastWriteTime);
  // Where the file system does not give it, it stays 0 at every open, and the other fields
  // decide.
  status.status_changed = file_time(basic.ChangeTime);
  return status;
}

std::optional<std::uint64_t> file::number() const {
  bool regular = current_status().regular;
  if (!answers_->number_asked && regular) {
    // The file index alone, without the volume that GetFileInformationByHandle and the
    // FileIdInfo class ask for with it.
    FILE_INTERNAL_INFORMATION internal;
    IO_STATUS_BLOCK io;
    if (NtQueryInformationFile(handle_of(descriptor_), &io, &internal, sizeof internal,
                               FileInternalInformation) >= 0) {
      answers_->number = static_cast<std::uint64_t>(internal.IndexNumber.QuadPart);
      answers_->number_known = true;
    }
  }
  answers_->number_asked = true;
  return answers_->number_known ? std::optional(answers_->number) : std::nullopt;
}

std::optional<std::uint64_t> file::device() const {
  bool regular = current_status().regular;
  if (!answers_->device_asked && regular) {
    DWORD serial;
    if (GetVolumeInformationByHandleW(handle_of(descriptor_), nullptr, 0, &serial, nullptr, nullptr,
                                      nullptr, 0)) {
      answers_->device = serial;
      answers_->device_known = true;
    }
  }
  answers_->device_asked = true;
  return answers_->device_known ? std::optional(answers_->device) : std::nullopt;
}

#else

const file_status& file::current_status() const {
  if (answers_) return answers_->status;
  file_answers& known = answers_.emplace();
  // One call gives the kind, the content's times and the identity alike.
  known.number_asked = known.device_asked = true;
  struct stat record;
  if (fstat(descriptor_, &record) != 0) return known.status;
  known.status.directory = S_ISDIR(record.st_mode);
  known.status.pipe = S_ISFIFO(record.st_mode);
  if (!S_ISREG(record.st_mode)) return known.status;
  known.status.regular = true;
  known.status.size = static_cast<std::int64_t>(record.st_size);
  // Nanoseconds, so that a rewrite within the same second still shows.
  known.status.modified = nanoseconds(record.st_mtim);
  known.status.status_changed = nanoseconds(record.st_ctim);
  known.number = static_cast<std::uint64_t>(record.st_ino);
  known.device = static_cast<std::uint64_t>(record.st_dev);
  known.number_known = known.device_known = true;
  return known.status;
}

std::optional<std::uint64_t> file::number() const {
  current_status();
  return answers_->number_known ? std::optional(answers_->number) : std::nullopt;
}

std::optional<std::uint64_t> file::device() const {
  current_status();
  return answers_->device_known ? std::optional(answers_->device) : std::nullopt;
}

#endif

bool file::is_regular() const {
  return current_status().regular;
}

std::optional<std::int64_t> file::size() const {
  if (!current_status().regular) return std::nullopt;
  return current_status().size;
}

std::optional<file_identity> file::identity() const {
  auto file_number = number();
  if (!file_number) return std::nullopt;
  auto file_device = device();
  if (!file_device) return std::nullopt;
  return file_identity{*file_device, *file_number};
}

bool file::is(const file_identity& other) const {
  return number() == other.inode && device() == other.device;
}

int file::truncate(std::int64_t size) {
#ifdef _WIN32
  return _chsize_s(descriptor_, size);
#else
  for (;;) {
    if (::ftruncate(descriptor_, static_cast<off_t>(size)) == 0) return 0;
    if (errno != EINTR) return errno;
  }
#endif
}

int file::sync() {
#ifdef _WIN32
  return _commit(descriptor_) == 0 ? 0 : errno;
#else
  return ::fsync(descriptor_) == 0 ? 0 : errno;
#endif
}

int file::close() {
  answers_.reset();
  position_ = -1;
  int descriptor = std::exchange(descriptor_, -1);
  if (descriptor < 0 || !owned_) return 0;
#ifdef _WIN32
  return _close(descriptor) == 0 ? 0 : errno;
#else
  // POSIX leaves the descriptor closed even when close reports EINTR: never retry.
  return ::close(descriptor) == 0 || errno == EINTR ? 0 : errno;
#endif
}

void write_standard_error(std::string_view message) {
#ifdef _WIN32
  if (write_to_console(2, message)) return;
#endif
  file::standard_error().write_all(message);
}

bool is_closed_pipe(int error) {
  return error == EPIPE;
}

bool cannot_copy_between(int error) {
  // A seccomp profile answers the calls it refuses with EPERM.
  return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
         error == EBADF || error == EPERM;
}

std::string error_text(int error) {
  // The same words on every system, whatever its strerror says.
  if (error == EISDIR) return "is a directory";
  if (error == error_file_in_use) return "the file is in use by another program";
  return std::strerror(error);
}

}  // namespace splyx::platform
