// The POSIX implementation of the system layer. It needs POSIX.1-2008 (the
// calls relative to a directory descriptor: openat, mkdirat, renameat,
// linkat, unlinkat, fstatat) and getentropy.
//
// On Linux it also takes the calls that plain POSIX lacks (ZENTO_LINUX_CALLS,
// decided here): O_PATH for a directory opened only to name files in it,
// fallocate for the room set aside ahead of a list file, the rename that
// never replaces (renameat2) to put a refused file back, and the flags and
// the kind of file system of a directory the removal reads. A build with
// ZENTO_PORTABLE_POSIX does without them, as it would on any other POSIX
// system (CI builds and tests it on Linux).
#if defined(__linux__) && !defined(ZENTO_PORTABLE_POSIX)
#define ZENTO_LINUX_CALLS 1
#endif

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "platform/posix_removal.h"
#include "platform/system.h"

#ifdef ZENTO_LINUX_CALLS
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#endif

namespace zento::platform {
namespace {

// A directory opened only to name files in it: O_PATH needs no permission
// to read it.
#ifdef ZENTO_LINUX_CALLS
constexpr int kDirectoryFlags = O_PATH;
#else
constexpr int kDirectoryFlags = O_RDONLY;
#endif

// The printer stream is inherited from the caller on this descriptor, the way
// DOS handed every program its printer handle: `zento a.for a.err prn 4>out`.
constexpr int kPrinterDescriptor = 4;
constexpr const char* kNullDevice = "/dev/null";
constexpr const char* kSerialDevice = "/dev/ttyS0";

Fault OpenFault(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:  // a symbolic link that leads round in a loop leads nowhere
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
  std::string_view directory_name;  // empty for the current directory
};

Fault OpenEntry(const char* name, Entry& entry) {
  std::string_view path(name);
  std::size_t slash = path.rfind('/');
  entry.base = slash == std::string_view::npos ? name : name + slash + 1;
  entry.directory_name = slash == std::string_view::npos ? "" : path.substr(0, slash + 1);
  std::array<char, PATH_MAX> directory{};
  std::string_view opened = entry.directory_name.empty() ? "." : entry.directory_name;
  if (*entry.base == '\0' || opened.size() >= directory.size()) return Fault::kInvalid;
  std::memcpy(directory.data(), opened.data(), opened.size());
  entry.directory = OpenRetrying(directory.data(), kDirectoryFlags | O_DIRECTORY);
  return entry.directory >= 0 ? Fault::kNone : OpenFault(errno);
}

// The steps of a removal, as the system calls them.
int Look(int at, const char* name, struct stat* st) {
  return ::fstatat(at, name, st, AT_SYMLINK_NOFOLLOW);
}
int MakeDirectory(int at, const char* name) {
  return ::mkdirat(at, name, 0700);
}
int OpenDirectory(int at, const char* name) {
  int fd;
  do {
    fd = ::openat(at, name, kDirectoryFlags | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}
int CheckDirectory(int own, struct stat* made, struct stat* parent) {
  return ::fstat(own, made) == 0 && ::fstatat(own, "..", parent, 0) == 0 ? 0 : -1;
}
// The flags of a directory whose names cannot change: none may go from an
// append-only one, none come or go in an immutable one.
#ifdef ZENTO_LINUX_CALLS
constexpr int kNamesFixed = FS_APPEND_FL | FS_IMMUTABLE_FL;
#else
constexpr int kNamesFixed = 0;
#endif

int KeepsOwners(int at) {
#ifdef ZENTO_LINUX_CALLS
  // The magic numbers of the file systems that keep no owners: vfat,
  // exFAT, FUSE, SMB, CIFS and SMB 2.
  constexpr std::uint32_t kNoOwners[] = {0x4d44, 0x2011BAB0, 0x65735546,
                                         0x517B, 0xFF534D42, 0xFE534D42};
  struct statfs fs {};
  if (::fstatfs(at, &fs) != 0) return 1;
  for (std::uint32_t type : kNoOwners) {
    if (static_cast<std::uint32_t>(fs.f_type) == type) return 0;
  }
#else
  (void)at;
#endif
  return 1;
}
int DirectoryFlags(int at, int* flags) {
#ifdef ZENTO_LINUX_CALLS
  // The flags are read through a descriptor opened to read the directory:
  // `at` is only a path.
  int fd = ::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  int got = ::ioctl(fd, FS_IOC_GETFLAGS, flags);
  int error = errno;
  ::close(fd);
  errno = error;
  return got == 0 ? 0 : -1;
#else
  (void)at;
  (void)flags;
  errno = ENOTTY;
  return -1;
#endif
}
int MoveIn(int at, const char* name, int own, const char* to) {
  return ::renameat(at, name, own, to);
}
int Unlink(int own, const char* name) {
  return ::unlinkat(own, name, 0);
}
int MoveBack(int own, const char* name, int at, const char* to) {
#ifdef ZENTO_LINUX_CALLS
  return ::renameat2(own, name, at, to, RENAME_NOREPLACE);
#else
  (void)own;
  (void)name;
  (void)at;
  (void)to;
  errno = EINVAL;
  return -1;
#endif
}
int LinkBack(int own, const char* name, int at, const char* to) {
  return ::linkat(own, name, at, to, 0);
}
int RemoveDirectory(int at, const char* name) {
  return ::unlinkat(at, name, AT_REMOVEDIR);
}

// Every signal that can be held waits while it is held: a run ended then
// would leave the old file away from its name. SIGKILL and SIGSTOP cannot
// be held.
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &before_);
  }
  ~HeldSignals() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t before_;
};

// A name for the run's own directory that no other program can know before
// the run makes it: ".zento-" and twelve random letters and digits.
void DirectoryName(std::array<char, 20>& text) {
  constexpr std::string_view kPrefix = ".zento-";
  constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::array<unsigned char, 12> random{};
  if (::getentropy(random.data(), random.size()) != 0) {
    // Without the system's randomness the name is only unlikely, not
    // unknown: what keeps the removal safe is the check of the directory.
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    std::uint64_t mixed = static_cast<std::uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15u ^
                          static_cast<std::uint64_t>(::getpid());
    for (unsigned char& byte : random) byte = static_cast<unsigned char>(mixed >>= 5);
  }
  char* p = std::copy(kPrefix.begin(), kPrefix.end(), text.data());
  for (unsigned char byte : random) *p++ = kLetters[byte % kLetters.size()];
  *p = '\0';
}

// Whether the directory `own` is the one the run has just made in `at`:
// a directory, whose parent is `at`, of the run's user (or, only where the
// file system keeps no owners and gives every file the parent's, of that
// owner), and without a file of the name the old file is moved in under.
// Another user cannot put a directory of that owner in its place, and
// nothing but the run, its user and root can then rename in it. Elsewhere
// the parent's owner is another user, who could have put a directory of
// its own there.
bool IsOwnDirectory(const RemovalSteps& steps, int at, int own, const char* name) {
  struct stat made {};
  struct stat parent {};
  struct stat expected {};
  struct stat there {};
  if (steps.check_directory(own, &made, &parent) != 0 || ::fstat(at, &expected) != 0) return false;
  bool placed = S_ISDIR(made.st_mode) && parent.st_dev == expected.st_dev &&
                parent.st_ino == expected.st_ino && made.st_dev == expected.st_dev;
  bool owned =
      made.st_uid == ::geteuid() || (made.st_uid == expected.st_uid && steps.keeps_owners(at) == 0);
  return placed && owned && steps.look(own, name, &there) != 0 && errno == ENOENT;
}

// The run's own directory beside the file, made and opened.
struct OwnDirectory {
  int fd = -1;
  Fault fault = Fault::kNone;
};

// Makes the run's own directory and opens it. A name that is taken, or
// whose directory another program took away before it was opened (gone, or
// something else under its name), is given up for another; of a directory
// taken away, only an empty directory under its name is removed. When no
// name will do, the removal could not be done (kInvalid).
OwnDirectory MakeOwnDirectory(const RemovalSteps& steps, const Entry& entry,
                              std::array<char, 20>& name) {
  Fault fault = Fault::kAlreadyExists;
  for (int attempt = 0; attempt < 16; ++attempt) {
    DirectoryName(name);
    if (steps.make_directory(entry.directory, name.data()) != 0) {
      if (errno == EEXIST) continue;
      return {-1, OpenFault(errno)};
    }
    int fd = steps.open_directory(entry.directory, name.data());
    if (fd >= 0 && IsOwnDirectory(steps, entry.directory, fd, entry.base)) return {fd};
    int error = errno;
    if (fd >= 0) ::close(fd);
    (void)steps.remove_directory(entry.directory, name.data());
    // Gone, or something else under its name now: another name is tried.
    if (fd < 0 && error != ENOENT && error != ENOTDIR && error != ELOOP) {
      return {-1, OpenFault(error)};
    }
    fault = Fault::kInvalid;
  }
  return {-1, fault};
}

// Writes "<directory>/<own directory>/<name>" into `left_at`.
void LeftAt(const Entry& entry, const char* own, std::array<char, 512>& left_at) {
  std::size_t n = 0;
  for (std::string_view part : {entry.directory_name, std::string_view(own), std::string_view("/"),
                                std::string_view(entry.base)}) {
    std::size_t room = left_at.size() - 1 - n;
    n += part.copy(left_at.data() + n, std::min(part.size(), room));
  }
  left_at[n] = '\0';
}

// Puts a file of the run's own directory back under its name, never over a
// file that took the name meanwhile: a rename that does not replace, or
// where the file system has none, a second name and then the first one
// unlinked. Whether it is back.
bool PutBack(const RemovalSteps& steps, const Entry& entry, int own) {
  if (steps.move_back(own, entry.base, entry.directory, entry.base) == 0) return true;
  if (errno == EEXIST) return false;
  if (steps.link_back(own, entry.base, entry.directory, entry.base) != 0) return false;
  (void)steps.unlink(own, entry.base);
  return true;
}

// Removes the regular file of this name if `check`, given what the file is,
// finds no fault, and otherwise leaves it under its name with that fault.
//
// Removing by name what was checked through a handle would remove whatever
// the name stands for at that moment: another program exchanging names
// (renameat2 with RENAME_EXCHANGE) could put an input there just before. So
// the run makes a directory of its own beside the file (a random name, mode
// 0700, held by its descriptor and checked to be the one it made) and moves
// the file into it with a plain rename, which every file system has. There
// no other user can rename anything: what is checked through the directory
// descriptor is what is then unlinked, and the name another program could
// aim at, the directory's, stands for nothing it could remove. A file the
// check refuses goes back under its name without replacing a file that took
// the name meanwhile; then it stays in the run's directory, and `left_at`
// says where. The directory is removed last, and only while it is empty.
//
// A first look by name refuses most files without moving them; the check in
// the directory is the one that counts.
//
// Every signal that can be held waits while the file is away. A run killed
// outright (SIGKILL) then leaves the old file whole in a directory
// ".zento-" and twelve letters beside it; a run killed after the removal,
// an empty such directory.
template <typename Check>
Removal RemoveThroughOwnDirectory(const char* name, Check check) {
  const RemovalSteps& steps = HostRemovalSteps();
  Entry entry;
  if (Fault fault = OpenEntry(name, entry); fault != Fault::kNone) return {fault};
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) ::close(fd);
    }
  } directory{entry.directory};
  // A file whose identity cannot be read may be an input.
  auto identity = [&check](int looked, const struct stat& st) {
    if (looked == 0) return check(st);
    return errno == ENOENT || errno == ENOTDIR ? Fault::kNotFound : Fault::kInUse;
  };
  struct stat st {};
  if (Fault fault = identity(steps.look(entry.directory, entry.base, &st), st);
      fault != Fault::kNone) {
    return {fault};
  }
  // A directory that gives up no name (append-only) or takes none
  // (immutable) would keep the run's own directory, or refuse it: nothing is
  // made there, and the old file is protected.
  if (int flags = 0;
      steps.directory_flags(entry.directory, &flags) == 0 && (flags & kNamesFixed) != 0) {
    return {Fault::kAccessDenied};
  }
  HeldSignals held;
  std::array<char, 20> own_name;
  OwnDirectory own = MakeOwnDirectory(steps, entry, own_name);
  if (own.fault != Fault::kNone) return {own.fault};
  Closer closer{own.fd};
  // Whatever happens, the directory goes at the end, and only while it is
  // empty.
  struct Remover {
    const RemovalSteps& steps;
    int at;
    const char* name;
    ~Remover() { (void)steps.remove_directory(at, name); }
  } remover{steps, entry.directory, own_name.data()};
  if (steps.move_in(entry.directory, entry.base, own.fd, entry.base) != 0) {
    return {OpenFault(errno)};
  }
  Removal removal{identity(steps.check(own.fd, entry.base, &st), st)};
  if (removal.fault == Fault::kNone && steps.unlink(own.fd, entry.base) != 0) {
    removal.fault = OpenFault(errno);
  }
  if (removal.fault != Fault::kNone && removal.fault != Fault::kNotFound &&
      !PutBack(steps, entry, own.fd)) {
    LeftAt(entry, own_name.data(), removal.left_at);
  }
  return removal;
}

// The check of an old file: a regular file, none of the `spared`, and not
// protected.
Fault RemovableFile(const struct stat& st, std::span<const FileId> spared) {
  if (!S_ISREG(st.st_mode)) return Fault::kInvalid;
  FileId id{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true,
            true};
  for (const FileId& kept : spared) {
    if (MayBeSameFile(id, kept)) return Fault::kInUse;
  }
  return Writable(st) ? Fault::kNone : Fault::kAccessDenied;
}

}  // namespace

RemovalSteps& HostRemovalSteps() {
  static RemovalSteps steps{Look,        MakeDirectory,  OpenDirectory, CheckDirectory,
                            KeepsOwners, DirectoryFlags, MoveIn,        Look,
                            Unlink,      MoveBack,       LinkBack,      RemoveDirectory};
  return steps;
}

namespace {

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
    return RemoveThroughOwnDirectory(
        name, [&spared](const struct stat& st) { return RemovableFile(st, spared); });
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
#ifdef ZENTO_LINUX_CALLS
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
