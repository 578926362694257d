#include "platform/spool.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include "platform/named_output.h"
#include "platform/path_syntax.h"
#include "platform/unicode.h"

namespace splyx::platform {

namespace {

// Tries before giving up on finding a free name: a clash is already unlikely once.
constexpr int name_attempts = 100;

// Lower case only: Windows does not tell names apart by case.
std::string random_letters(std::size_t count) {
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // Seeded afresh for each name: a name is made a few times a run at most.
  std::mt19937_64 generator(
      std::random_device{}() ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
  std::string text(count, ' ');
  for (char& c : text)
    c = letters[pick(generator)];
  return text;
}

// The random letters in the name of a spool beside its file.
constexpr std::size_t spool_letters = 6;

// A hidden name for a spool beside the file named `base`, which says whose it is.
std::string own_name_for(const std::string& base) {
  return "." + base + "." + random_letters(spool_letters) + ".tmp";
}

// The folder for temporary files, with a separator at its end.
std::string temporary_folder();

// A name in the folder for temporary files.
std::string name_in_temporary_folder() {
  return temporary_folder() + "splyx-" + random_letters(6) + ".tmp";
}

// Opens a new file, exclusively, for reading and writing by this user alone; -1 with errno.
int open_new(const std::string& name);

// Opens a new file under a name that `make_name` gives, exclusively: the name, or nothing
// with errno set.
template <typename name_maker>
std::optional<std::string> create_exclusively(name_maker make_name, file& opened) {
  for (int attempt = 0; attempt < name_attempts; ++attempt) {
    std::string name = make_name();
    int descriptor = open_new(name);
    if (descriptor >= 0) {
      opened = file::adopt(descriptor);
      return name;
    }
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

// Copies what is left of `from` into `to` through a buffer; returns the bytes copied, or -1
// with the error in `error`.
std::int64_t copy_by_buffer(file& from, file& to, int& error) {
  constexpr std::size_t buffer_size = 128 * 1024;
  auto buffer = std::make_unique<char[]>(buffer_size);
  std::int64_t copied = 0;
  for (;;) {
    read_result got = from.read(buffer.get(), buffer_size);
    if (got.error != 0) {
      error = got.error;
      return -1;
    }
    if (got.count == 0) return copied;
    if (int failed = to.write_all(std::string_view(buffer.get(), got.count)); failed != 0) {
      error = failed;
      return -1;
    }
    copied += static_cast<std::int64_t>(got.count);
  }
}

#ifdef _WIN32

std::string temporary_folder() {
  wchar_t wide[MAX_PATH + 1];
  DWORD size = GetTempPathW(MAX_PATH + 1, wide);
  if (size == 0 || size > MAX_PATH) return ".\\";
  return utf16_to_utf8(std::wstring_view(wide, size));
}

// Opens the spool `name` for reading and writing, as `disposition` says (a new file, or the
// one made before). Hidden from the start, since a leading dot hides nothing on Windows.
// Shared for deletion too: the console's handler removes it, on a thread of its own, while
// it is open.
int open_spool_file(const std::string& name, DWORD disposition) {
  HANDLE handle = CreateFileW(system_path(name).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              disposition, FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = error_number_of(GetLastError());
    return -1;
  }
  int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDWR | _O_BINARY);
  if (descriptor < 0) {
    int error = errno;
    CloseHandle(handle);
    if (disposition == CREATE_NEW) DeleteFileW(system_path(name).c_str());
    errno = error;
  }
  return descriptor;
}

int open_new(const std::string& name) {
  return open_spool_file(name, CREATE_NEW);
}

HANDLE handle_of(int descriptor) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

std::int64_t length_of(int descriptor) {
  LARGE_INTEGER size;
  return GetFileSizeEx(handle_of(descriptor), &size) ? static_cast<std::int64_t>(size.QuadPart)
                                                     : -1;
}

// The attributes that a file's basic information gives, which a rename must not lose (read
// only, hidden, system, archive, not indexed), as the spool is given them.
constexpr DWORD kept_attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Gives the spool the attributes and the creation time of its file, and checks that it has
// them. The access list, the owner and the named streams come with ReplaceFileW itself.
bool takes_basic_information(HANDLE spool, HANDLE target) {
  FILE_BASIC_INFO theirs;
  if (!GetFileInformationByHandleEx(target, FileBasicInfo, &theirs, sizeof theirs)) return false;
  FILE_BASIC_INFO given{};
  given.CreationTime = theirs.CreationTime;
  DWORD attributes = theirs.FileAttributes & kept_attributes;
  given.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  FILE_BASIC_INFO ours;
  return SetFileInformationByHandle(spool, FileBasicInfo, &given, sizeof given) &&
         GetFileInformationByHandleEx(spool, FileBasicInfo, &ours, sizeof ours) &&
         (ours.FileAttributes & kept_attributes) == attributes;
}

// Whether `name` names the file that `information` is of. Opened to ask nothing but its
// attributes, which no other program's way of sharing it refuses.
bool names_file(const std::wstring& name, const BY_HANDLE_FILE_INFORMATION& information) {
  HANDLE named = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION its;
  bool same = GetFileInformationByHandle(named, &its) &&
              its.dwVolumeSerialNumber == information.dwVolumeSerialNumber &&
              its.nFileIndexHigh == information.nFileIndexHigh &&
              its.nFileIndexLow == information.nFileIndexLow;
  CloseHandle(named);
  return same;
}

// The full form of the system's name `name`: wine's ReplaceFileW takes no relative one.
std::wstring full_name(const std::wstring& name) {
  if (name.starts_with(L"\\\\?\\")) return name;
  DWORD length = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  std::wstring full(length, L'\0');
  if (length == 0) return name;
  length = GetFullPathNameW(name.c_str(), length, full.data(), nullptr);
  if (length == 0 || length >= full.size()) return name;
  full.resize(length);
  return full;
}

// Writes all of `bytes` at `offset` of the file `handle`, wherever its descriptor's position
// and way of appending would put them. Returns 0 or the error number.
int write_at(HANDLE handle, std::int64_t offset, std::string_view bytes) {
  while (!bytes.empty()) {
    OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(offset & 0xffffffff);
    place.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), size, &written, &place)) {
      return error_number_of(GetLastError());
    }
    if (written == 0) return ENOSPC;
    bytes.remove_prefix(written);
    offset += written;
  }
  return 0;
}

// Sets the end of the file `handle` at `length`.
bool set_end_of(HANDLE handle, std::int64_t length) {
  FILE_END_OF_FILE_INFO end;
  end.EndOfFile.QuadPart = length;
  return SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end);
}

// Where the system keeps no allocation apart from a file's length (wine): the room from the
// file's end to `wanted` is taken by writing zeros there, which the copy then writes over; a
// disk too full for them fails now, and the file is cut back to its end.
int fill_to(HANDLE handle, std::int64_t end, std::int64_t wanted) {
  const std::string zeros(1 << 20, '\0');
  for (std::int64_t at = end; at < wanted;) {
    std::int64_t size =
        std::min<std::int64_t>(wanted - at, static_cast<std::int64_t>(zeros.size()));
    if (int error =
            write_at(handle, at, std::string_view(zeros.data(), static_cast<std::size_t>(size)));
        error != 0) {
      set_end_of(handle, end);
      return error;
    }
    at += size;
  }
  return 0;
}

// Copies what is left of `from` into the file `handle` from `offset` on, and cuts the file
// there. Returns 0 or the error number.
int copy_at(file& from, HANDLE handle, std::int64_t offset) {
  constexpr std::size_t buffer_size = 128 * 1024;
  auto buffer = std::make_unique<char[]>(buffer_size);
  for (;;) {
    read_result got = from.read(buffer.get(), buffer_size);
    if (got.error != 0) return got.error;
    if (got.count == 0) return set_end_of(handle, offset) ? 0 : error_number_of(GetLastError());
    if (int error = write_at(handle, offset, std::string_view(buffer.get(), got.count));
        error != 0) {
      return error;
    }
    offset += static_cast<std::int64_t>(got.count);
  }
}

#else

std::string temporary_folder() {
  const char* folder = std::getenv("TMPDIR");
  std::string name = folder != nullptr && folder[0] == '/' ? folder : "/tmp";
  if (name.back() != '/') name += '/';
  return name;
}

int open_new(const std::string& name) {
  return open_by_name(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
}

std::int64_t length_of(int descriptor) {
  struct stat record;
  return ::fstat(descriptor, &record) == 0 ? static_cast<std::int64_t>(record.st_size) : -1;
}

// The name of the file that `target` leads to, symbolic links followed: the spool is made
// beside the file itself, on its file system, where it can be renamed over it.
std::string resolved_name(const std::string& target) {
  char* resolved = ::realpath(target.c_str(), nullptr);
  if (resolved == nullptr) return target;
  std::string name = resolved;
  std::free(resolved);
  return name;
}

// The folder `name` ("" for the working one), opened to make files in and to be put on
// storage; where it may not be read, opened only to name files in it.
file open_folder(const std::string& name) {
  std::string folder = name.empty() ? std::string(".") : name;
  int descriptor = open_by_name(folder, O_RDONLY | O_DIRECTORY);
#ifdef O_PATH
  if (descriptor < 0 && errno == EACCES) descriptor = open_by_name(folder, O_PATH | O_DIRECTORY);
#endif
  return descriptor >= 0 ? file::adopt(descriptor) : file();
}

#endif

#ifdef __linux__

// An unnamed file in the open folder `folder`, readable by this user alone; -1 with errno
// where the file system makes none (EOPNOTSUPP; EISDIR on a system older than the flag).
int open_unnamed(int folder) {
  int descriptor;
  do {
    descriptor = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

// Whether `base` in the open folder `folder`, the file of `status`, is a mount of its own (a
// file bound onto another's name), which a rename would take away from the name.
bool is_mount_point(int folder, const std::string& base, const struct stat& status) {
  struct stat folder_status;
  if (::fstat(folder, &folder_status) != 0 || folder_status.st_dev != status.st_dev) return true;
#ifdef STATX_MNT_ID
  struct statx own;
  struct statx folders;
  if (::statx(folder, base.c_str(), AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &own) == 0 &&
      ::statx(folder, "", AT_EMPTY_PATH, STATX_MNT_ID, &folders) == 0 &&
      (own.stx_mask & folders.stx_mask & STATX_MNT_ID) != 0) {
    return own.stx_mnt_id != folders.stx_mnt_id;
  }
#endif
  // Where the system does not tell, a rename over a mount point fails (EBUSY), and the spool
  // is copied in.
  return false;
}

// Reads a list or a value of extended attributes through `get` (which takes a buffer and its
// size, 0 to ask for the size), as the system gives it; nothing when it cannot be read.
template <typename getter>
std::optional<std::string> read_attribute_bytes(getter get) {
  for (;;) {
    ssize_t size = get(nullptr, 0);
    if (size < 0) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    ssize_t got = size == 0 ? 0 : get(bytes.data(), bytes.size());
    if (got >= 0) {
      bytes.resize(static_cast<std::size_t>(got));
      return bytes;
    }
    // It grew between the two calls.
    if (errno != ERANGE) return std::nullopt;
  }
}

// The names of the extended attributes of the file `descriptor`, access lists among them
// (system.posix_acl_access), sorted; none where the file system has none; nothing when they
// cannot be read.
std::optional<std::vector<std::string>> attribute_names(int descriptor) {
  auto list = read_attribute_bytes(
      [&](char* buffer, std::size_t size) { return ::flistxattr(descriptor, buffer, size); });
  if (!list) {
    if (errno == ENOTSUP) return std::vector<std::string>();
    return std::nullopt;
  }
  std::vector<std::string> names;
  for (std::size_t start = 0; start < list->size();) {
    std::size_t end = list->find('\0', start);
    if (end == std::string::npos) end = list->size();
    names.push_back(list->substr(start, end - start));
    start = end + 1;
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> attribute_value(int descriptor, const std::string& name) {
  return read_attribute_bytes([&](char* buffer, std::size_t size) {
    return ::fgetxattr(descriptor, name.c_str(), buffer, size);
  });
}

// Gives the file `to` exactly the extended attributes of `from`: those it has of its own (an
// access list that its folder's default list gave it) go.
bool copy_attributes(int from, int to) {
  auto theirs = attribute_names(from);
  auto ours = attribute_names(to);
  if (!theirs || !ours) return false;
  for (const std::string& name : *ours) {
    if (!std::binary_search(theirs->begin(), theirs->end(), name) &&
        ::fremovexattr(to, name.c_str()) != 0) {
      return false;
    }
  }
  for (const std::string& name : *theirs) {
    auto value = attribute_value(from, name);
    if (!value || ::fsetxattr(to, name.c_str(), value->data(), value->size(), 0) != 0) {
      return false;
    }
  }
  return true;
}

// Whether the file `spool` has the owner, group, mode and extended attributes of `target`,
// whose status is `status`: what a rename must not lose.
bool holds_properties(int spool, int target, const struct stat& status) {
  struct stat own;
  if (::fstat(spool, &own) != 0 || own.st_uid != status.st_uid || own.st_gid != status.st_gid ||
      (own.st_mode & 07777) != (status.st_mode & 07777)) {
    return false;
  }
  auto theirs = attribute_names(target);
  auto ours = attribute_names(spool);
  if (!theirs || !ours || *theirs != *ours) return false;
  return std::all_of(theirs->begin(), theirs->end(), [&](const std::string& name) {
    auto value = attribute_value(target, name);
    return value && value == attribute_value(spool, name);
  });
}

// Gives the file `spool` the properties of `target`, whose status is `status`, and checks
// them: the owner and group first, which a change of owner would clear the set-ID bits after,
// then the attributes, then the mode, which sets the access list's mask as the file has it.
bool takes_properties(int spool, int target, const struct stat& status) {
  struct stat own;
  if (::fstat(spool, &own) != 0) return false;
  // As root always possible; otherwise only to this user, and to a group of this user's.
  if ((own.st_uid != status.st_uid || own.st_gid != status.st_gid) &&
      ::fchown(spool, status.st_uid, status.st_gid) != 0) {
    return false;
  }
  return copy_attributes(target, spool) && ::fchmod(spool, status.st_mode & 07777) == 0 &&
         holds_properties(spool, target, status);
}

// Puts the file named `own` in the open folder `folder` in the place of the file named
// `base` there, whose name goes. The two names are exchanged, and the old file's new name
// removed, where the file system can: ext4 and btrfs write out a file renamed over another
// within the rename itself, tens of milliseconds for a large one, which the next run then
// waits for as it gives back the old file's room; the text reaches storage as any other
// write's does, or before with --durable. A rename elsewhere. Returns 0 or the error; after
// an error the names are as they were.
int replace_name(int folder, const std::string& own, const std::string& base) {
  if (::renameat2(folder, own.c_str(), folder, base.c_str(), RENAME_EXCHANGE) == 0) {
    // A name that could be exchanged can be removed (a sticky folder refuses both alike).
    ::unlinkat(folder, own.c_str(), 0);
    return 0;
  }
  return ::renameat(folder, own.c_str(), folder, base.c_str()) == 0 ? 0 : errno;
}

// Gives the unnamed file `descriptor` a name of its own in the open folder `folder` and
// puts it in the place of `base` there. Returns 0, or the error, after which the file named
// `base` is as it was. A kill in between leaves that one name: the caller holds the signals
// that could be caught, so that only one that cannot be comes between them.
int link_and_replace(int descriptor, int folder, const std::string& base) {
  std::string through = "/proc/self/fd/" + std::to_string(descriptor);
  for (int attempt = 0; attempt < name_attempts; ++attempt) {
    std::string own = own_name_for(base);
    int linked = ::linkat(AT_FDCWD, through.c_str(), folder, own.c_str(), AT_SYMLINK_FOLLOW);
    // Without /proc (a bare chroot), a process that may read every file links its descriptor.
    if (linked != 0 && errno == ENOENT) {
      linked = ::linkat(descriptor, "", folder, own.c_str(), AT_EMPTY_PATH);
    }
    if (linked != 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    int error = replace_name(folder, own, base);
    if (error != 0) ::unlinkat(folder, own.c_str(), 0);
    return error;
  }
  return EEXIST;
}

#endif

}  // namespace

spool::spool(spool&& other) noexcept {
  *this = std::move(other);
}

spool& spool::operator=(spool&& other) noexcept {
  if (this == &other) return *this;
  discard();
  opened_ = std::move(other.opened_);
  name_ = std::exchange(other.name_, std::string());
  beside_ = other.beside_;
  folder_name_ = std::move(other.folder_name_);
  target_base_ = std::move(other.target_base_);
  folder_ = std::move(other.folder_);
  return *this;
}

spool::~spool() {
  discard();
}

int spool::discard() {
  opened_.close();
  folder_.close();
  if (name_.empty()) return 0;
  // A signal between the removal and the forgetting would remove another file of the name.
  fatal_signals_held held;
  std::string name = std::exchange(name_, std::string());
  int error = remove_file(name);
  forget_at_fatal_signal(name);
  return error;
}

placement spool::put_in_place(file& target, bool append, bool durable) {
  // An interrupt now waits: the file holds its old bytes or all of the new.
  fatal_signals_held held;
  // An append keeps the file whatever it is: only a rewrite can be a rename.
  if (!append && beside_ && renames_keep(target)) {
    placement renamed = rename_over(durable);
    if (renamed.error == 0 || renamed.changed) return renamed;
  }
  return copy_in(target, append, durable);
}

placement spool::copy_in(file& target, bool append, bool durable) {
  placement result;
  std::int64_t size = length_of(opened_.descriptor_);
  std::int64_t start = append ? length_of(target.descriptor_) : 0;
  if (size < 0 || start < 0) {
    // Windows' calls set no errno.
    result.error = errno != 0 ? errno : EIO;
    return result;
  }
  // Before the first byte of the file is overwritten: a full disk fails here, with nothing
  // lost.
  result.error = reserve_room(target, start, size);
  if (result.error != 0) return result;
  result.changed = size > 0;
  result.error = copy_into(opened_, target, append, start);
  // What an append added is taken back: the file is as it was.
  if (result.error != 0 && append && target.truncate(start) == 0) result.changed = false;
  if (result.error == 0 && durable) result.error = target.sync();
  return result;
}

#ifdef _WIN32

std::optional<spool> spool::make(const std::string& target) {
  spool made;
  std::size_t base = last_component_start(target);
  made.folder_name_ = target.substr(0, base);
  made.target_base_ = target.substr(base);
  // A signal that came between the spool's making and its naming to the handlers would end
  // the run and leave the spool behind: it waits until the spool is named.
  fatal_signals_held held;
  auto name = create_exclusively(
      [&] { return made.folder_name_ + own_name_for(made.target_base_); }, made.opened_);
  made.beside_ = name.has_value();
  if (!name) name = create_exclusively(name_in_temporary_folder, made.opened_);
  if (!name) return std::nullopt;
  made.name_ = std::move(*name);
  remove_at_fatal_signal(made.name_);
  return made;
}

bool spool::renames_keep(const file& target) {
  HANDLE handle = handle_of(target.descriptor_);
  BY_HANDLE_FILE_INFORMATION information;
  std::wstring target_name = system_path(folder_name_ + target_base_);
  DWORD attributes = GetFileAttributesW(target_name.c_str());
  // One name, no link to elsewhere, still the file under its name.
  return GetFileInformationByHandle(handle, &information) && information.nNumberOfLinks == 1 &&
         attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && names_file(target_name, information) &&
         takes_basic_information(handle_of(opened_.descriptor_), handle);
}

placement spool::rename_over(bool durable) {
  placement result;
  result.how = replacement::renamed;
  std::wstring target_name = full_name(system_path(folder_name_ + target_base_));
  std::wstring own = full_name(system_path(name_));
  if (durable && (result.error = opened_.sync()) != 0) return result;
  // ReplaceFileW opens the spool as it must, which a handle open for writing would refuse.
  if ((result.error = opened_.close()) != 0) return result;
  bool replaced = ReplaceFileW(target_name.c_str(), own.c_str(), nullptr,
                               durable ? REPLACEFILE_WRITE_THROUGH : 0, nullptr, nullptr);
  DWORD code = replaced ? 0 : GetLastError();
  // The file's name is gone, the spool not moved to it: it is moved now.
  if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
    replaced = MoveFileExW(own.c_str(), target_name.c_str(),
                           MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0));
  }
  if (replaced) {
    forget_at_fatal_signal(name_);
    name_.clear();
    result.changed = true;
    return result;
  }
  result.error = error_number_of(code);
  result.changed = code == ERROR_UNABLE_TO_MOVE_REPLACEMENT;
  // Another program holds the file without sharing it for deletion, say: it is written in
  // place, from the spool opened again.
  int descriptor = open_spool_file(name_, OPEN_EXISTING);
  // Where it does not open, the copy fails too, and says so.
  if (descriptor >= 0) opened_ = file::adopt(descriptor);
  return result;
}

int reserve_room(file& to, std::int64_t offset, std::int64_t size) {
  if (size <= 0) return 0;
  HANDLE handle = handle_of(to.descriptor_);
  FILE_STANDARD_INFO standard;
  if (!GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard)) return 0;
  // An allocation below the end of the file would cut it.
  std::int64_t wanted =
      std::max<std::int64_t>(offset + size, static_cast<std::int64_t>(standard.EndOfFile.QuadPart));
  if (wanted <= static_cast<std::int64_t>(standard.AllocationSize.QuadPart)) return 0;
  FILE_ALLOCATION_INFO allocation;
  allocation.AllocationSize.QuadPart = wanted;
  if (SetFileInformationByHandle(handle, FileAllocationInfo, &allocation, sizeof allocation)) {
    return 0;
  }
  DWORD code = GetLastError();
  if (code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL) return ENOSPC;
  return fill_to(handle, static_cast<std::int64_t>(standard.EndOfFile.QuadPart), wanted);
}

#else

std::optional<spool> spool::make(const std::string& target) {
  spool made;
  std::string resolved = resolved_name(target);
  std::size_t base = last_component_start(resolved);
  made.folder_name_ = resolved.substr(0, base);
  made.target_base_ = resolved.substr(base);
  made.folder_ = open_folder(made.folder_name_);
  // A signal that came between the spool's making and its naming to the handlers would end
  // the run and leave the spool behind: it waits until the spool is named.
  fatal_signals_held held;
#ifdef __linux__
  if (made.folder_.descriptor_ >= 0) {
    int descriptor = open_unnamed(made.folder_.descriptor_);
    if (descriptor >= 0) {
      made.opened_ = file::adopt(descriptor);
      made.beside_ = true;
      return made;
    }
  }
#endif
  auto name = create_exclusively(
      [&] { return made.folder_name_ + own_name_for(made.target_base_); }, made.opened_);
  if (name) {
    made.beside_ = true;
    made.name_ = std::move(*name);
    remove_at_fatal_signal(made.name_);
    return made;
  }
  // Elsewhere it can only be copied in: it needs no name.
  made.folder_.close();
#ifdef __linux__
  file folder = open_folder(temporary_folder());
  if (folder.descriptor_ >= 0) {
    int descriptor = open_unnamed(folder.descriptor_);
    if (descriptor >= 0) {
      made.opened_ = file::adopt(descriptor);
      return made;
    }
  }
#endif
  name = create_exclusively(name_in_temporary_folder, made.opened_);
  if (!name) return std::nullopt;
  remove_file(*name);
  return made;
}

bool spool::renames_keep(const file& target) {
#ifdef __linux__
  struct stat status;
  struct stat named;
  int folder = folder_.descriptor_;
  return ::fstat(target.descriptor_, &status) == 0 && S_ISREG(status.st_mode) &&
         status.st_nlink == 1 &&
         // Still the file under its name: another that took the name is not to be replaced.
         ::fstatat(folder, target_base_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         named.st_dev == status.st_dev && named.st_ino == status.st_ino &&
         !is_mount_point(folder, target_base_, status) &&
         takes_properties(opened_.descriptor_, target.descriptor_, status);
#else
  // Other systems' calls for attributes differ: the spool is copied in.
  (void)target;
  return false;
#endif
}

placement spool::rename_over(bool durable) {
  placement result;
  result.how = replacement::renamed;
  if (durable && (result.error = opened_.sync()) != 0) return result;
  int folder = folder_.descriptor_;
  if (name_.empty()) {
#ifdef __linux__
    result.error = link_and_replace(opened_.descriptor_, folder, target_base_);
#else
    result.error = ENOTSUP;
#endif
    if (result.error != 0) return result;
  } else {
    std::string own = name_.substr(last_component_start(name_));
    result.error = replace_name(folder, own, target_base_);
    if (result.error != 0) return result;
    forget_at_fatal_signal(name_);
    name_.clear();
  }
  result.changed = true;
  // The new name must reach storage too, or the old file may be back after a crash.
  if (durable) result.error = folder_.sync();
  return result;
}

int reserve_room(file& to, std::int64_t offset, std::int64_t size) {
  if (size <= 0) return 0;
#ifdef __linux__
  for (;;) {
    if (::fallocate(to.descriptor_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                    static_cast<off_t>(size)) == 0) {
      return 0;
    }
    if (errno == EINTR) continue;
    // A full disk, a quota, a file too large: the copy would fail too, after the file's
    // first bytes were lost.
    if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG || errno == EIO) return errno;
    // A file system that keeps no room for a file (EOPNOTSUPP), a sandbox that refuses the
    // call (EPERM, ENOSYS): the copy goes on without the promise.
    return 0;
  }
#else
  (void)to;
  (void)offset;
  return 0;
#endif
}

#endif

bool is_spool_beside(std::string_view name, std::string_view target) {
  constexpr std::size_t letters = spool_letters;
  std::size_t base = last_component_start(name);
  std::size_t target_base = last_component_start(target);
  auto normal_folder = [](std::string_view folder) {
    return std::filesystem::path(std::u8string(folder.begin(), folder.end())).lexically_normal();
  };
  if (normal_folder(name.substr(0, base)) != normal_folder(target.substr(0, target_base))) {
    return false;
  }
  std::string_view own = name.substr(base);
  std::string_view stem = target.substr(target_base);
  if (own.size() != 1 + stem.size() + 1 + letters + 4 || own[0] != '.' ||
      own[1 + stem.size()] != '.' || !own.ends_with(".tmp")) {
    return false;
  }
  // Windows tells no names apart by the case of their letters.
  auto same_letter = [](char a, char b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
  };
  if (!std::equal(stem.begin(), stem.end(), own.begin() + 1, same_letter)) return false;
  std::string_view random = own.substr(2 + stem.size(), letters);
  return std::all_of(random.begin(), random.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

int copy_into(file& from, file& to, bool append, std::int64_t end) {
  if (int error = from.seek(0); error != 0) return error;
#ifdef _WIN32
  // The room reserved may have moved the file's end: the text goes where it was.
  if (append) return copy_at(from, handle_of(to.descriptor_), end);
#else
  (void)end;
#endif
#ifdef __linux__
  // Inside the system, with no copy through this process; a file opened to be appended to
  // takes no such copy.
  if (!append) {
    loff_t in = 0;
    loff_t out = 0;
    for (;;) {
      ssize_t count = ::copy_file_range(from.descriptor_, &in, to.descriptor_, &out, 1 << 30, 0);
      if (count > 0) continue;
      if (count == 0) return to.truncate(out);
      if (errno == EINTR) continue;
      if (!cannot_copy_between(errno) || in != 0) return errno;
      break;
    }
  }
#endif
  int error = 0;
  std::int64_t copied = copy_by_buffer(from, to, error);
  if (copied < 0) return error;
  return append ? 0 : to.truncate(copied);
}

}  // namespace splyx::platform
