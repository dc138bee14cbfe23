// The POSIX implementation of the system layer.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "platform/system.h"

namespace zento::platform {
namespace {

// The printer stream is inherited from the caller on this descriptor, the way
// DOS handed every program its printer handle: `zento a.for a.err prn 4>out`.
constexpr int kPrinterDescriptor = 4;
constexpr const char* kNullDevice = "/dev/null";
constexpr const char* kSerialDevice = "/dev/ttyS0";

Fault OpenFault(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return Fault::kNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
    case EBUSY:
      return Fault::kAccessDenied;
    case EEXIST:
      return Fault::kAlreadyExists;
    case EMFILE:
    case ENFILE:
      return Fault::kTooManyOpen;
    case ENOSPC:  // no block, or no inode, left for a new file
    case EDQUOT:
      return Fault::kDiskFull;
    case ENXIO:  // a device node with no device behind it
    case ENODEV:
      return Fault::kNotFound;
    default:
      return Fault::kInvalid;
  }
}

Fault WriteFault(int error) {
  return (error == ENOSPC || error == EDQUOT || error == EFBIG) ? Fault::kDiskFull
                                                                : Fault::kWriteRefused;
}

// Room is set aside for the list file only in pieces of at most this share
// of what the disk has free for its users, and none at all when a piece is
// more than that: a nearly full disk gets nothing set aside, and others'
// writes find the room they would have found without the run. Failed runs
// of 100, four at once on an ext4 image, each listing to a file there:
//
//   image, free, each listing          64 MiB, 52 MB, 12.8 MB  28 MiB, 24 MB, 5.4 MB
//   pieces up to 64 MiB, no share      14                      3
//   pieces up to 4 MiB, share 1 to 8   0                       0
//
// Once the pieces are small no run failed without the share either; it
// costs nothing measurable, and it is the margin left to writers that are
// not zento. Edited here, `reliability_tests --gtest_repeat=10
// --gtest_filter=ListRoom.FourRuns*` (as root) counts the failed runs again.
constexpr std::uint64_t kFreeShare = 8;

// The file with room set aside past its size, for the signal handler below;
// -1 while there is none.
volatile std::sig_atomic_t room_descriptor = -1;

// Cut to the size it has, a file keeps its bytes and gives back the room
// past them; a file system that cannot keeps it until the file is removed
// or cut, which nobody is told.
void CutToSize(int fd, off_t size) {
  int ignored = ::ftruncate(fd, size);
  (void)ignored;
}

// A hang-up, an interrupt or a termination ends the run as it would have
// (the default action, status 128 + n, no report), and the room set aside
// for the list file goes back to the disk first. fstat and ftruncate may be
// called here: they are async-signal-safe.
void GiveBackRoomAndEnd(int signal) {
  struct stat st {};
  if (int fd = room_descriptor; fd >= 0 && ::fstat(fd, &st) == 0) CutToSize(fd, st.st_size);
  // The action is the default again (SA_RESETHAND) and the signal is not
  // held while this runs (SA_NODEFER): raised again, it ends the process.
  ::raise(signal);
}

// Only a signal whose action is the default gets the handler: one the caller
// set to be ignored (nohup) stays ignored.
void GiveBackRoomOnSignals() {
  for (int signal : {SIGHUP, SIGINT, SIGTERM}) {
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) != 0 || before.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = GiveBackRoomAndEnd;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
}

// The DOS read-only attribute: a file nobody may write is protected against
// deletion and overwriting, whoever runs the program (root too).
bool Writable(const struct stat& st) {
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// The standard streams that the caller closed (`zento ... >&-`) are opened on
// the null device, read-only, before anything else: the lowest free
// descriptor goes to every new open, so the run's own files would otherwise
// become its standard streams, the console written into the output list
// file or the fortran file read as standard input. Read-only, a console
// write to it fails and is reported, and standard input reads as empty.
void OpenClosedStandardStreams() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    int null = ::open(kNullDevice, O_RDONLY | O_NOCTTY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

Opened Failed(int error) {
  return Opened{Handle{}, OpenFault(error)};
}

int OpenRetrying(const char* name, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(name, flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Directories cannot be opened as files, as under DOS: access is denied.
Opened RefuseDirectory(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return Failed(EISDIR);
  }
  return Opened{Handle{fd}};
}

// A path split into its directory, opened, and its last component.
struct Entry {
  int directory = -1;
  const char* base = nullptr;
  std::array<char, PATH_MAX> directory_name{};
};

Fault OpenEntry(const char* name, Entry& entry) {
  std::string_view path(name);
  std::size_t slash = path.rfind('/');
  std::string_view directory = slash == std::string_view::npos ? "."
                               : slash == 0                    ? "/"
                                                               : path.substr(0, slash);
  entry.base = slash == std::string_view::npos ? name : name + slash + 1;
  if (*entry.base == '\0' || directory.size() >= entry.directory_name.size()) {
    return Fault::kInvalid;
  }
  std::memcpy(entry.directory_name.data(), directory.data(), directory.size());
  entry.directory = OpenRetrying(entry.directory_name.data(), O_PATH | O_DIRECTORY);
  return entry.directory >= 0 ? Fault::kNone : OpenFault(errno);
}

// A name in the entry's directory that this run alone uses: no other
// program knows it before the run makes it.
void PrivateName(std::array<char, 64>& text, int attempt) {
  constexpr std::string_view kPrefix = ".zento-";
  char* p = std::copy(kPrefix.begin(), kPrefix.end(), text.data());
  char* end = text.data() + text.size() - 5;
  p = std::to_chars(p, end, static_cast<long>(::getpid())).ptr;
  *p++ = '-';
  p = std::to_chars(p, end, attempt).ptr;
  constexpr std::string_view kSuffix = ".old";
  p = std::copy(kSuffix.begin(), kSuffix.end(), p);
  *p = '\0';
}

// Moves an entry to another name of the same directory, never over a file
// that has that name.
int MoveAside(int directory, const char* from, const char* to) {
  return ::renameat2(directory, from, directory, to, RENAME_NOREPLACE);
}

// Removes the file of this name if `check`, given what the file is, finds no
// fault, and otherwise leaves it under its name with that fault.
//
// Removing by name what was checked through a handle would remove whatever
// the name stands for at that moment: another program exchanging names
// (renameat2 with RENAME_EXCHANGE) could put an input there just before. So
// the entry itself is moved first, under a name that only this run knows,
// in the same directory; what is checked is then the file under that name,
// and nothing else can change it before it is unlinked or put back. Putting
// back never replaces a file that took the name meanwhile: the file then
// stays under its private name, and it is not removed either way.
//
// The hang-up, interrupt and termination signals wait while a file is under
// its private name. A run killed outright (SIGKILL) in that moment leaves
// the old file in its directory as ".zento-PID-N.old", whole: nothing is
// lost, but the output list file's name is free.
template <typename Check>
Fault RemoveAside(const char* name, Check check) {
  Entry entry;
  if (Fault fault = OpenEntry(name, entry); fault != Fault::kNone) return fault;
  sigset_t held;
  sigset_t before;
  sigemptyset(&held);
  for (int signal : {SIGHUP, SIGINT, SIGTERM, SIGQUIT}) sigaddset(&held, signal);
  ::sigprocmask(SIG_BLOCK, &held, &before);
  std::array<char, 64> aside;
  int moved = -1;
  int error = 0;
  // A name left by a run that was killed is never reused.
  for (int attempt = 0; moved != 0 && attempt < 100; ++attempt) {
    PrivateName(aside, attempt);
    moved = MoveAside(entry.directory, entry.base, aside.data());
    error = errno;
    if (moved != 0 && error != EEXIST) break;
  }
  Fault fault = Fault::kNone;
  if (moved != 0) {
    // A file system that cannot rename without replacing has its old file
    // left where it is; the creation then finds the name taken.
    fault = error == EINVAL ? Fault::kInvalid : OpenFault(error);
  } else {
    struct stat st {};
    // A file whose identity cannot be read may be an input.
    fault = ::fstatat(entry.directory, aside.data(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? check(st)
                                                                                    : Fault::kInUse;
    if (fault == Fault::kNone && ::unlinkat(entry.directory, aside.data(), 0) != 0) {
      fault = OpenFault(errno);
    }
    if (fault != Fault::kNone) (void)MoveAside(entry.directory, aside.data(), entry.base);
  }
  ::close(entry.directory);
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  return fault;
}

class PosixSystem final : public System {
 public:
  // Only a printer descriptor handed over at the start counts: the program's
  // own files may take descriptor 4 later.
  PosixSystem() : printer_inherited_(::fcntl(kPrinterDescriptor, F_GETFD) >= 0) {
    OpenClosedStandardStreams();
    // A reader that has gone, or a file-size limit, makes a write fail with
    // EPIPE or EFBIG, which the run reports, instead of ending the process
    // with a signal and no report.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
    GiveBackRoomOnSignals();
  }

  Opened OpenForReading(const char* name) override {
    int fd = OpenRetrying(name, O_RDONLY);
    return fd < 0 ? Failed(errno) : RefuseDirectory(fd);
  }

  Opened OpenExisting(const char* name) override {
    // A FIFO opened to be written counts as a writer: closing it again shows
    // a reader that is already waiting the end of its input, and the listing
    // then waits for a reader that has gone. Opened only to be looked at, a
    // FIFO is opened as a reader that does not wait.
    struct stat st {};
    if (::stat(name, &st) == 0 && S_ISFIFO(st.st_mode)) {
      int fd = OpenRetrying(name, O_RDONLY | O_NONBLOCK);
      return fd < 0 ? Failed(errno) : Opened{Handle{fd}};
    }
    int first_error = 0;
    for (int flags : {O_RDWR, O_RDONLY, O_WRONLY}) {
      int fd = OpenRetrying(name, flags);
      if (fd >= 0) return RefuseDirectory(fd);
      if (first_error == 0 || errno == EMFILE || errno == ENFILE) first_error = errno;
      if (errno == ENOENT || errno == ENOTDIR || errno == EMFILE || errno == ENFILE) break;
    }
    return Failed(first_error);
  }

  Opened CreateNew(const char* name) override {
    int fd = OpenRetrying(name, O_WRONLY | O_CREAT | O_EXCL, 0666);
    return fd < 0 ? Failed(errno) : Opened{Handle{fd}};
  }

  Opened OpenInPlace(const char* name) override {
    // One open of the name: everything after it is decided on the
    // descriptor, so a name swapped in the meantime cannot make the run
    // truncate another file than the one it checked.
    int fd = OpenRetrying(name, O_WRONLY);
    if (fd < 0) return Failed(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      int error = errno;
      ::close(fd);
      return Failed(error);
    }
    // A listing sent back into our own standard output shares its position,
    // so the console echo and the listing follow each other instead of
    // writing over each other.
    struct stat out {};
    if (S_ISREG(st.st_mode) && ::fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == st.st_dev &&
        out.st_ino == st.st_ino) {
      ::close(fd);
      fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
      return fd < 0 ? Failed(errno) : Opened{Handle{fd}};
    }
    return Opened{Handle{fd}};
  }

  Fault Truncate(Handle handle) override {
    struct stat st {};
    int fd = static_cast<int>(handle.value);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return Fault::kNone;
    if (!Writable(st)) return Fault::kAccessDenied;
    return ::ftruncate(fd, 0) == 0 ? Fault::kNone : OpenFault(errno);
  }

  Opened OpenDevice(Device device) override {
    switch (device) {
      case Device::kStandardOutput:
        return Opened{Handle{STDOUT_FILENO}};
      case Device::kStandardError:
        return Opened{Handle{STDERR_FILENO}};
      case Device::kPrinter:
        if (!printer_inherited_) return Failed(ENOENT);
        return Opened{Handle{kPrinterDescriptor}};
      case Device::kNull:
        return OpenExisting(kNullDevice);
      case Device::kSerial:
        return OpenExisting(kSerialDevice);
    }
    return Failed(EINVAL);
  }

  bool IsStandardStream(Handle handle) override {
    return handle.value == STDIN_FILENO || handle.value == STDOUT_FILENO ||
           handle.value == STDERR_FILENO ||
           (printer_inherited_ && handle.value == kPrinterDescriptor);
  }

  bool Exists(const char* name) override {
    struct stat st {};
    return ::stat(name, &st) == 0;
  }

  bool IsRegularFile(const char* name) override {
    struct stat st {};
    return ::lstat(name, &st) == 0 && S_ISREG(st.st_mode);
  }

  FileId Identify(Handle handle) override {
    struct stat st {};
    if (::fstat(static_cast<int>(handle.value), &st) != 0) return FileId{};
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                  true, S_ISREG(st.st_mode)};
  }

  Transfer Read(Handle handle, void* buffer, std::size_t size) override {
    ssize_t n;
    do {
      n = ::read(static_cast<int>(handle.value), buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return Transfer{0, Fault::kReadError};
    return Transfer{static_cast<std::size_t>(n)};
  }

  Transfer Write(Handle handle, const void* bytes, std::size_t size) override {
    const char* p = static_cast<const char*>(bytes);
    std::size_t done = 0;
    while (done < size) {
      ssize_t n = ::write(static_cast<int>(handle.value), p + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Transfer{done, WriteFault(errno)};
      if (n == 0) return Transfer{done, Fault::kDiskFull};
      done += static_cast<std::size_t>(n);
    }
    return Transfer{done};
  }

  void Close(Handle handle) override { ::close(static_cast<int>(handle.value)); }

  Removal Remove(const char* name, std::span<const FileId> spared) override {
    return Removal{RemoveAside(name, [&spared](const struct stat& st) {
      if (!S_ISREG(st.st_mode)) return Fault::kInvalid;
      FileId id{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true,
                true};
      for (const FileId& kept : spared) {
        if (MayBeSameFile(id, kept)) return Fault::kInUse;
      }
      return Writable(st) ? Fault::kNone : Fault::kAccessDenied;
    })};
  }

  Handle StandardHandle(Stream stream) override {
    switch (stream) {
      case Stream::kInput:
        return Handle{STDIN_FILENO};
      case Stream::kOutput:
        return Handle{STDOUT_FILENO};
      case Stream::kError:
        return Handle{STDERR_FILENO};
    }
    return Handle{};
  }

  bool IsTerminal(Handle handle) override { return ::isatty(static_cast<int>(handle.value)) == 1; }

  void Reserve(Handle handle, std::uint64_t offset, std::uint64_t length) override {
#ifdef __linux__
    int fd = static_cast<int>(handle.value);
    struct statvfs disk {};
    if (::fstatvfs(fd, &disk) != 0) return;
    if (length > std::uint64_t{disk.f_bavail} * disk.f_frsize / kFreeShare) return;
    // The size stays, so a run ended in the middle shows only what it wrote;
    // room past the end is given back when the file is cut to its size.
    room_descriptor = fd;
    (void)::fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                      static_cast<off_t>(length));
#else
    (void)handle;
    (void)offset;
    (void)length;
#endif
  }

  void GiveBackRoom(Handle handle, std::uint64_t size) override {
    int fd = static_cast<int>(handle.value);
    CutToSize(fd, static_cast<off_t>(size));
    if (room_descriptor == fd) room_descriptor = -1;
  }

  void EndProcess(int status) override {
    std::_Exit(status);
  }

 private:
  bool printer_inherited_;
};

}  // namespace

System& HostSystem() {
  static PosixSystem system;
  return system;
}

}  // namespace zento::platform
