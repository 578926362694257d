#include "platform/mapping.h"

#include <cerrno>
#include <utility>

#ifdef __linux__
#include <atomic>
#include <csignal>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace splyx::platform {

#ifdef __linux__

namespace {

// The one view that the program reads, for the bus error handler: a read of a page past the
// end of the file raises SIGBUS, which would end the process.
std::atomic<const char*> viewed_start{nullptr};
std::atomic<std::size_t> viewed_size{0};
volatile std::sig_atomic_t view_faulted = 0;
static_assert(std::atomic<const char*>::is_always_lock_free);
static_assert(std::atomic<std::size_t>::is_always_lock_free);

struct sigaction before_bus_error;
bool bus_error_handled = false;

std::size_t page_size() {
  static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

// A fault in the view is a read past the end of a file that shrank: zeros are mapped over
// the rest of the view, so that the read goes on, and the fault is noted for the reader to
// tell. Any other bus error does what it did before.
extern "C" void on_bus_error(int, siginfo_t* information, void*) {
  auto* address = static_cast<const char*>(information->si_addr);
  const char* start = viewed_start.load(std::memory_order_relaxed);
  std::size_t size = viewed_size.load(std::memory_order_relaxed);
  if (start != nullptr && address >= start && address < start + size) {
    auto offset = static_cast<std::size_t>(address - start);
    offset -= offset % page_size();
    void* zeros = ::mmap(const_cast<char*>(start + offset), size - offset, PROT_READ,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros != MAP_FAILED) {
      view_faulted = 1;
      return;
    }
  }
  // Returning makes the access again, which raises the signal under the old disposition.
  ::sigaction(SIGBUS, &before_bus_error, nullptr);
}

bool handle_bus_errors() {
  if (bus_error_handled) return true;
  struct sigaction handler {};
  handler.sa_sigaction = on_bus_error;
  handler.sa_flags = SA_SIGINFO;
  sigemptyset(&handler.sa_mask);
  bus_error_handled = ::sigaction(SIGBUS, &handler, &before_bus_error) == 0;
  return bus_error_handled;
}

}  // namespace

std::optional<mapped_view> mapped_view::map(const file& source, std::int64_t offset,
                                            std::size_t size) {
  if (size == 0 || offset < 0 || viewed_start.load() != nullptr || !source.is_regular() ||
      !handle_bus_errors()) {
    return std::nullopt;
  }
  std::size_t lead = static_cast<std::size_t>(offset) % page_size();
  void* start = ::mmap(nullptr, lead + size, PROT_READ, MAP_PRIVATE, source.descriptor_,
                       static_cast<off_t>(offset - static_cast<std::int64_t>(lead)));
  if (start == MAP_FAILED) return std::nullopt;
  view_faulted = 0;
  viewed_size.store(lead + size);
  viewed_start.store(static_cast<const char*>(start));
  return mapped_view(static_cast<const char*>(start), lead, size, source.descriptor_, offset);
}

mapped_view::~mapped_view() {
  if (start_ == nullptr) return;
  leave_to_system();
  ::munmap(const_cast<char*>(start_), lead_ + size_);
}

void mapped_view::leave_to_system() {
  // The view that the program reads now may be another, made since.
  const char* mine = start_;
  viewed_start.compare_exchange_strong(mine, nullptr);
}

bool mapped_view::faulted() const {
  // The handler runs in this thread, within a read of the view: no read of it may be moved
  // past this one.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return view_faulted != 0;
}

int mapped_view::copy_to(file& destination, std::size_t size) const {
  std::string_view shown = bytes().substr(0, size);
  auto from = static_cast<loff_t>(offset_);
  std::size_t copied = 0;
  while (copied < shown.size()) {
    ssize_t count = ::copy_file_range(source_, &from, destination.descriptor_, nullptr,
                                      shown.size() - copied, 0);
    if (count > 0) {
      copied += static_cast<std::size_t>(count);
      continue;
    }
    // The file ends before the bytes that the view showed: it shrank, as a write from the
    // view would have found.
    if (count == 0) return EFAULT;
    if (errno == EINTR) continue;
    if (!cannot_copy_between(errno) || copied != 0) return errno;
    return destination.write_all(shown);
  }
  return 0;
}

bool is_unreadable_source(int error) {
  return error == EFAULT;
}

void widen_pipe(const file& destination) {
  // What an unprivileged process may ask for by default; a refusal leaves the pipe as it was.
  constexpr int wanted_size = 1024 * 1024;
  if (destination.is_pipe()) ::fcntl(destination.descriptor_, F_SETPIPE_SZ, wanted_size);
}

#else

std::optional<mapped_view> mapped_view::map(const file&, std::int64_t, std::size_t) {
  return std::nullopt;
}

mapped_view::~mapped_view() = default;

bool mapped_view::faulted() const {
  return false;
}

void mapped_view::leave_to_system() {}

int mapped_view::copy_to(file& destination, std::size_t size) const {
  return destination.write_all(bytes().substr(0, size));
}

bool is_unreadable_source(int) {
  return false;
}

void widen_pipe(const file&) {}

#endif

mapped_view::mapped_view(mapped_view&& other) noexcept
    : start_(std::exchange(other.start_, nullptr)),
      lead_(other.lead_),
      size_(other.size_),
      source_(other.source_),
      offset_(other.offset_) {}

}  // namespace splyx::platform
