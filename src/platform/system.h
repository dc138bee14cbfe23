// The one place where ZENTO speaks to the operating system.
//
// Everything the program asks of the system goes through `System`: opening,
// creating, reading, writing, closing and removing files, the standard streams
// and the end of the process. The POSIX implementation lives in posix_system.cc;
// a Windows one sits beside it, and tests put fault-injecting or in-memory
// implementations in its place. Nothing here knows about listings or lines.
#ifndef ZENTO_PLATFORM_SYSTEM_H_
#define ZENTO_PLATFORM_SYSTEM_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace zento::platform {

// The classes of failure the rest of the program distinguishes. Each system
// maps its own error codes onto these.
enum class Fault {
  kNone,
  kNotFound,       // the file, or its path, does not exist
  kAccessDenied,   // refused: permissions, a directory, a protected file
  kAlreadyExists,  // a file to be created is there already
  kTooManyOpen,    // no handle left
  kInvalid,        // the system rejects the request as invalid
  kReadError,      // a read failed
  kDiskFull,       // a write found no room
  kWriteRefused,   // any other refusal of a write
  kInUse,          // a file to be removed is one the caller keeps: it stays
};

// An open file or stream. The value is a descriptor on POSIX, a HANDLE on
// Windows, or whatever a test implementation hands out.
struct Handle {
  std::intptr_t value = -1;
};

struct Opened {
  Handle handle;
  Fault fault = Fault::kNone;
};

// How many bytes a read delivered or a write stored, and why it stopped short.
// A write reports the bytes the system accepted before it failed.
struct Transfer {
  std::size_t count = 0;
  Fault fault = Fault::kNone;
};

// Which file a handle or name is, independent of how its path is spelled:
// device and inode on POSIX, volume serial number and file index on Windows.
// Under Wine a file that a Unix shell opened for the program shows its index
// but not its volume, and an index alone is no file's identity: two file
// systems give the same index to files of their own. Where a volume is not
// known, the file's size and the times of its last change must agree as
// well; they are read at the same moment as the index, and the program
// compares two ids only while neither file is being written.
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool known = false;
  bool regular = false;  // a regular file (not a pipe, device or directory)
  bool volume_known = true;
  // Only where a volume can be unknown (Windows): the file's size, and its
  // times of last write and last change as the system counts them.
  std::uint64_t size = 0;
  std::int64_t written = 0;
  std::int64_t changed = 0;

  friend bool operator==(const FileId& a, const FileId& b) {
    if (!a.known || !b.known || a.index != b.index) return false;
    if (a.volume_known && b.volume_known) return a.volume == b.volume;
    return a.size == b.size && a.written == b.written && a.changed == b.changed;
  }
};

// Whether two files may be one. A disk file whose identity cannot be read
// may be any other disk file: it is never taken for another file.
inline bool MayBeSameFile(const FileId& a, const FileId& b) {
  return a == b || (a.regular && b.regular && (!a.known || !b.known));
}

// What a removal did: its fault, and where it left a file it could not put
// back under its name (a NUL-terminated path; empty when it left none).
struct Removal {
  Fault fault = Fault::kNone;
  std::array<char, 512> left_at{};
};

// The devices a file name can stand for.
enum class Device {
  kStandardOutput,
  kStandardError,
  kPrinter,  // POSIX: descriptor 4, inherited from the caller
  kNull,
  kSerial,  // the first serial port
};

enum class Stream { kInput, kOutput, kError };

class System {
 public:
  virtual ~System() = default;

  // Opens an existing file to be read only. Directories are refused.
  virtual Opened OpenForReading(const char* name) = 0;
  // Opens an existing file read-write, falling back to read-only and then to
  // write-only. Directories are refused.
  virtual Opened OpenExisting(const char* name) = 0;
  // Creates a new, empty regular file; fails with kAlreadyExists when the
  // name is taken.
  virtual Opened CreateNew(const char* name) = 0;
  // Opens an existing file that is not a regular file of its own (a device,
  // a FIFO, a symbolic link) to be written in place, without changing it yet:
  // the caller checks what it has opened, then truncates it. Directories are
  // refused (kAccessDenied). When it is the regular file that standard
  // output writes, standard output's own handle is copied, so that both
  // write at one position.
  virtual Opened OpenInPlace(const char* name) = 0;
  // Cuts a regular file opened in place to length 0; other files are left
  // as they are. A regular file that nobody may write is refused
  // (kAccessDenied), whoever runs the program.
  virtual Fault Truncate(Handle handle) = 0;
  // Opens a device. The standard streams come back as they are; they are
  // never closed.
  virtual Opened OpenDevice(Device device) = 0;
  virtual bool IsStandardStream(Handle handle) = 0;

  // Whether a file or directory of this name exists.
  virtual bool Exists(const char* name) = 0;
  // Whether the name is a regular file of its own (not a link, device, FIFO,
  // or directory): the only kind of file ZENTO ever removes.
  virtual bool IsRegularFile(const char* name) = 0;
  virtual FileId Identify(Handle handle) = 0;

  virtual Transfer Read(Handle handle, void* buffer, std::size_t size) = 0;
  // Writes all of the bytes or reports how many were stored.
  virtual Transfer Write(Handle handle, const void* bytes, std::size_t size) = 0;
  virtual void Close(Handle handle) = 0;
  // Removes a regular file, checking the file itself, not its name: what is
  // removed is the file that was checked, even while another program renames
  // or exchanges names in its directory. One of the `spared` files (or one
  // whose identity cannot be read) is not removed (kInUse). A file without
  // any write permission is protected (kAccessDenied); anything that is not
  // a regular file is refused (kInvalid); a name that stands for nothing
  // gives kNotFound. Any other fault is the step of the removal that failed.
  // A refused file is put back under its name; where another file took that
  // name meanwhile, it stays where the removal had moved it, and
  // `Removal::left_at` names that place. No rename flag is needed: every
  // file system the user can write on will do. A system whose deletions go
  // by name whatever is asked (Windows under Wine) empties the file through
  // one handle instead, and the CreateNew of the same name that follows
  // hands that file back, to be written in place.
  virtual Removal Remove(const char* name, std::span<const FileId> spared) = 0;

  virtual Handle StandardHandle(Stream stream) = 0;
  virtual bool IsTerminal(Handle handle) = 0;

  // Sets room aside on the disk for the `length` bytes of a file the run
  // created, being written from `offset` on, without changing its size, so
  // that the writes to come need not find it block by block. Only speed
  // depends on it: the room is set aside only where the disk has plenty to
  // spare for others, a system that cannot does nothing, and nothing is
  // reported. Should a signal end the run, the system gives the room back.
  virtual void Reserve(Handle handle, std::uint64_t offset, std::uint64_t length) = 0;
  // Gives back the room Reserve set aside past the first `size` bytes of
  // the file, which holds that many: its size and position stay. Nothing is
  // reported; a file with nothing set aside stays as it is.
  virtual void GiveBackRoom(Handle handle, std::uint64_t size) = 0;

  // Ends the process with the exit status.
  [[noreturn]] void Exit(int status) {
    EndProcess(status);
    std::abort();  // an implementation that returned would be a fault of its own
  }

 protected:
  virtual void EndProcess(int status) = 0;
};

// The implementation for the system the program was built for.
System& HostSystem();

}  // namespace zento::platform

#endif  // ZENTO_PLATFORM_SYSTEM_H_
