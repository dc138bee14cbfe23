// The Windows implementation of the system layer, on the Win32 API directly:
// no C runtime stream stands between the program and its handles, so no CR LF
// is added or taken away and every byte goes out as the listing has it.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "platform/system.h"
#include "platform/wide_text.h"

namespace zento::platform {
namespace {

// The names under which the system opens the devices that are not standard
// streams.
constexpr const wchar_t* kPrinterDevice = L"PRN";
constexpr const wchar_t* kNullDevice = L"NUL";
constexpr const wchar_t* kSerialDevice = L"COM1";

// Nothing is locked: another program may read, write or remove a file while
// the run has it open, as under the compatibility sharing of DOS.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// One read or write is at most this large: WriteFile and ReadFile count in
// DWORDs, and no buffer of the program comes near it.
constexpr std::size_t kLargestTransfer = 1u << 30;

struct FaultOf {
  DWORD error;
  Fault fault;
};

constexpr FaultOf kOpenFaults[] = {
    {ERROR_FILE_NOT_FOUND, Fault::kNotFound},
    {ERROR_PATH_NOT_FOUND, Fault::kNotFound},
    {ERROR_INVALID_DRIVE, Fault::kNotFound},
    {ERROR_BAD_NETPATH, Fault::kNotFound},
    {ERROR_BAD_NET_NAME, Fault::kNotFound},
    {ERROR_DEV_NOT_EXIST, Fault::kNotFound},
    {ERROR_NOT_READY, Fault::kNotFound},
    // A Unix symbolic link, under Wine, that leads round in a loop.
    {ERROR_CANT_RESOLVE_FILENAME, Fault::kNotFound},
    {ERROR_ACCESS_DENIED, Fault::kAccessDenied},
    {ERROR_SHARING_VIOLATION, Fault::kAccessDenied},
    {ERROR_LOCK_VIOLATION, Fault::kAccessDenied},
    {ERROR_WRITE_PROTECT, Fault::kAccessDenied},
    {ERROR_NETWORK_ACCESS_DENIED, Fault::kAccessDenied},
    {ERROR_CANNOT_MAKE, Fault::kAccessDenied},
    {ERROR_FILE_EXISTS, Fault::kAlreadyExists},
    {ERROR_ALREADY_EXISTS, Fault::kAlreadyExists},
    {ERROR_TOO_MANY_OPEN_FILES, Fault::kTooManyOpen},
    {ERROR_DISK_FULL, Fault::kDiskFull},
    {ERROR_HANDLE_DISK_FULL, Fault::kDiskFull},
};

// Everything else (ERROR_INVALID_NAME for a name with a wildcard in it, for
// example) is an open the system rejects as invalid.
Fault OpenFault(DWORD error) {
  for (const FaultOf& entry : kOpenFaults) {
    if (entry.error == error) {
      return entry.fault;
    }
  }
  return Fault::kInvalid;
}

Fault WriteFault(DWORD error) {
  return (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) ? Fault::kDiskFull
                                                                       : Fault::kWriteRefused;
}

Handle HandleOf(HANDLE handle) {
  return Handle{reinterpret_cast<std::intptr_t>(handle)};
}
HANDLE NativeOf(Handle handle) {
  // A HANDLE is a pointer-sized value the system gave out; it comes back as
  // it went.
  return reinterpret_cast<HANDLE>(handle.value);  // NOLINT(performance-no-int-to-ptr)
}

Opened Failed(DWORD error) {
  return Opened{Handle{}, OpenFault(error)};
}

// A name the program holds as UTF-8, as the system wants it. Names that are
// not UTF-8 can only come from a reply typed at the file-name prompt; they
// are taken in the code page of the console they were typed at.
std::wstring WideName(const char* name) {
  std::string_view text(name);
  if (std::optional<std::u16string> wide = Utf8ToWide(text)) {
    return std::wstring(wide->begin(), wide->end());
  }
  UINT code_page = GetConsoleCP();
  if (code_page == 0) {
    code_page = CP_ACP;
  }
  int size = static_cast<int>(text.size());
  int length = MultiByteToWideChar(code_page, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), size, wide.data(), length);
  return wide;
}

HANDLE OpenWide(const std::wstring& name, DWORD access, DWORD disposition) {
  return CreateFileW(name.c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

// Read-write, then read-only, then write-only, as a DOS open asked for an
// existing file. The first refusal is the one reported, unless the system is
// out of handles, which says more.
Opened OpenExistingWide(const std::wstring& name) {
  DWORD first_error = ERROR_SUCCESS;
  constexpr DWORD kAccessModes[] = {GENERIC_READ | GENERIC_WRITE, GENERIC_READ, GENERIC_WRITE};
  for (DWORD access : kAccessModes) {
    HANDLE handle = OpenWide(name, access, OPEN_EXISTING);
    if (handle != INVALID_HANDLE_VALUE) {
      return Opened{HandleOf(handle)};
    }
    DWORD error = GetLastError();
    Fault fault = OpenFault(error);
    if (first_error == ERROR_SUCCESS || fault == Fault::kTooManyOpen) {
      first_error = error;
    }
    if (fault == Fault::kNotFound || fault == Fault::kTooManyOpen) {
      break;
    }
  }
  return Failed(first_error);
}

// Wine shows a Unix symbolic link as the file it leads to, with no reparse
// point; Windows itself never does that.
bool UnderWine() {
  static const bool wine = [] {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }();
  return wine;
}

// The path of the file that a handle reached, after every link on the way;
// empty when the system cannot tell.
std::wstring FinalPathOf(HANDLE handle) {
  DWORD size = GetFinalPathNameByHandleW(handle, nullptr, 0, FILE_NAME_NORMALIZED);
  if (size == 0) {
    return {};
  }
  std::wstring path(size, L'\0');
  DWORD length = GetFinalPathNameByHandleW(handle, path.data(), size, FILE_NAME_NORMALIZED);
  if (length == 0 || length >= size) {
    return {};
  }
  path.resize(length);
  return path;
}

// Whether the last component of `name`, which `handle` was opened on, is a
// link that the system followed without saying so: the file reached is not
// the entry of that name in its directory. Links in the directories on the
// way do not count, as they do not on Linux.
bool IsFollowedLink(const std::wstring& name, HANDLE handle) {
  DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (size == 0) {
    return false;
  }
  std::wstring full(size, L'\0');
  DWORD length = GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) {
    return false;
  }
  full.resize(length);
  std::size_t separator = full.find_last_of(L"\\/");
  if (separator == std::wstring::npos) {
    return false;
  }
  // The entry's own name, as the directory holds it, in its own letter case.
  WIN32_FIND_DATAW entry{};
  HANDLE find = FindFirstFileW(full.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) {
    return false;
  }
  FindClose(find);
  std::wstring directory_name = full.substr(0, separator + 1);
  HANDLE directory = CreateFileW(directory_name.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (directory == INVALID_HANDLE_VALUE) {
    return false;
  }
  std::wstring expected = FinalPathOf(directory);
  CloseHandle(directory);
  std::wstring reached = FinalPathOf(handle);
  if (expected.empty() || reached.empty()) {
    return false;
  }
  if (expected.back() != L'\\') {
    expected += L'\\';
  }
  expected += entry.cFileName;
  return CompareStringOrdinal(expected.c_str(), -1, reached.c_str(), -1, TRUE) != CSTR_EQUAL;
}

// What a name is, without following a link or opening a device for use.
struct Kind {
  bool exists = false;
  bool regular = false;  // a file of its own: no directory, link or device
  bool read_only = false;
  DWORD error = ERROR_SUCCESS;
};

// What the file that `handle` was opened on, under `name`, is.
void ReadKind(const std::wstring& name, HANDLE handle, Kind& kind) {
  kind.exists = true;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info)) {
    constexpr DWORD kNotRegular =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    kind.regular = (info.dwFileAttributes & kNotRegular) == 0;
    kind.read_only = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    // A Unix link under Wine is written in place, as on Linux; removing it
    // would remove the file it leads to instead.
    if (kind.regular && UnderWine() && IsFollowedLink(name, handle)) {
      kind.regular = false;
    }
  }
}

// Opened on the name itself: a link or junction is not followed, and a
// directory can be opened as well.
HANDLE OpenEntry(const std::wstring& name, DWORD access, DWORD sharing = kShareAll) {
  return CreateFileW(name.c_str(), access, sharing, nullptr, OPEN_EXISTING,
                     FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

Kind KindOf(const std::wstring& name) {
  Kind kind;
  HANDLE handle = OpenEntry(name, FILE_READ_ATTRIBUTES);
  if (handle == INVALID_HANDLE_VALUE) {
    kind.error = GetLastError();
    return kind;
  }
  ReadKind(name, handle, kind);
  CloseHandle(handle);
  return kind;
}

// The size and times that tell two files of one index apart where the
// volume is not known.
void ReadStamp(HANDLE handle, FileId& id) {
  FILE_STANDARD_INFO standard{};
  if (GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard)) {
    id.size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
  }
  FILE_BASIC_INFO basic{};
  if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
    id.written = basic.LastWriteTime.QuadPart;
    id.changed = basic.ChangeTime.QuadPart;
  }
}

FileId IdOf(HANDLE handle) {
  bool disk = GetFileType(handle) == FILE_TYPE_DISK;
  FileId id;
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_ID_INFO wide_id{};
  if (GetFileInformationByHandle(handle, &info)) {
    std::uint64_t index =
        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    bool regular = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && disk;
    id = FileId{info.dwVolumeSerialNumber, index, true, regular};
  } else if (GetFileInformationByHandleEx(handle, FileIdInfo, &wide_id, sizeof wide_id)) {
    // Wine cannot tell the volume of a file that a Unix shell opened for the
    // program (`zento ... >>e.err`), and GetFileInformationByHandle fails on
    // it; the file's own id is still there, with a volume serial of 0.
    std::uint64_t index = 0;
    static_assert(sizeof wide_id.FileId.Identifier >= sizeof index);
    std::memcpy(&index, wide_id.FileId.Identifier, sizeof index);
    FILE_BASIC_INFO basic{};
    bool directory = GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) &&
                     (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    id = FileId{wide_id.VolumeSerialNumber, index, true, disk && !directory,
                wide_id.VolumeSerialNumber != 0};
  } else {
    // Not known, and so never taken for another disk file.
    return FileId{0, 0, false, disk};
  }
  ReadStamp(handle, id);
  return id;
}

// Why the file that `handle` was opened on may not be removed, if it may
// not: it is no regular file, it is one of the `spared` files or its id
// cannot be read, or it is read-only.
Fault RemovalFault(const std::wstring& name, HANDLE handle, std::span<const FileId> spared) {
  Kind kind;
  ReadKind(name, handle, kind);
  if (!kind.regular) {
    return Fault::kInvalid;
  }
  FileId id = IdOf(handle);
  for (const FileId& kept : spared) {
    if (!id.known || MayBeSameFile(id, kept)) {
      return Fault::kInUse;
    }
  }
  return kind.read_only ? Fault::kAccessDenied : Fault::kNone;
}

// Deletes the file that `handle` was opened on (with the right to delete
// it), after checking on that handle that it may be removed.
// The name goes at once, where the system can (Windows 10 on NTFS), even
// while another program keeps the file open; elsewhere (Wine, FAT) when the
// last handle of the file is closed.
Fault DeleteThrough(const std::wstring& name, HANDLE handle, std::span<const FileId> spared) {
  Fault fault = RemovalFault(name, handle, spared);
  if (fault != Fault::kNone) return fault;
  // FileDispositionInfoEx, which the headers name only for newer targets.
  constexpr auto kDispositionEx =
      static_cast<FILE_INFO_BY_HANDLE_CLASS>(FileIdExtdDirectoryRestartInfo + 1);
  DWORD flags = FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS;
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (!SetFileInformationByHandle(handle, kDispositionEx, &flags, sizeof flags) &&
      !SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition)) {
    return OpenFault(GetLastError());
  }
  return Fault::kNone;
}

// Deletes the file of this name through one handle where it is.
Fault RemoveThrough(const std::wstring& name, std::span<const FileId> spared) {
  HANDLE handle = OpenEntry(name, DELETE | FILE_READ_ATTRIBUTES);
  if (handle == INVALID_HANDLE_VALUE) {
    return OpenFault(GetLastError());
  }
  Fault fault = DeleteThrough(name, handle, spared);
  CloseHandle(handle);
  return fault;
}

// Where the last part of `name` begins: past its last separator, or past
// the drive of "C:name", a drive's current directory.
std::size_t BaseNameAt(const std::wstring& name) {
  std::size_t separator = name.find_last_of(L"\\/");
  if (separator != std::wstring::npos) return separator + 1;
  return name.size() >= 2 && name[1] == L':' ? 2 : 0;
}

// A stream of a file ("a.for:x" on NTFS), which has no name of its own.
bool NamesAStream(const std::wstring& name) {
  return name.find(L':', BaseNameAt(name)) != std::wstring::npos;
}

// What keeps the old file from being emptied in place, as the removal
// reports it: gone already, an input, a full disk or no handle left, as
// they are; anything else (no write or delete access, a holder that shares
// no deletion, a directory or link where the file was) means that it cannot
// be removed, and it stays as it was.
Fault EmptyingFault(Fault fault) {
  switch (fault) {
    case Fault::kNone:
    case Fault::kNotFound:
    case Fault::kInUse:
    case Fault::kDiskFull:
    case Fault::kTooManyOpen:
      return fault;
    default:
      return Fault::kAccessDenied;
  }
}

class WindowsSystem final : public System {
 public:
  Opened OpenForReading(const char* name) override {
    // A directory cannot be opened this way: the system denies access.
    HANDLE handle = OpenWide(WideName(name), GENERIC_READ, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) {
      return Failed(GetLastError());
    }
    return Opened{HandleOf(handle)};
  }

  Opened OpenExisting(const char* name) override { return OpenExistingWide(WideName(name)); }

  // The old file of this name that Remove emptied is the new one.
  Opened CreateNew(const char* name) override {
    std::wstring wide = WideName(name);
    if (emptied_ != INVALID_HANDLE_VALUE && wide == emptied_name_) {
      HANDLE emptied = emptied_;
      emptied_ = INVALID_HANDLE_VALUE;
      emptied_name_.clear();
      return Opened{HandleOf(emptied)};
    }
    ForgetEmptied();
    HANDLE handle = OpenWide(wide, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
    if (handle == INVALID_HANDLE_VALUE) {
      return Failed(GetLastError());
    }
    return Opened{HandleOf(handle)};
  }

  Opened OpenInPlace(const char* name) override {
    std::wstring wide = WideName(name);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return Failed(ERROR_ACCESS_DENIED);
    }
    HANDLE handle = OpenWide(wide, GENERIC_WRITE, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) {
      return Failed(GetLastError());
    }
    // A listing sent back into our own standard output shares its position,
    // so the console echo and the listing follow each other instead of
    // writing over each other.
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (IdOf(handle) == IdOf(out)) {
      CloseHandle(handle);
      HANDLE copy = INVALID_HANDLE_VALUE;
      if (!DuplicateHandle(GetCurrentProcess(), out, GetCurrentProcess(), &copy, 0, FALSE,
                           DUPLICATE_SAME_ACCESS)) {
        return Failed(GetLastError());
      }
      return Opened{HandleOf(copy)};
    }
    return Opened{HandleOf(handle)};
  }

  // A regular file reached through a link loses its old content. A
  // read-only one stays as it is, even for a user whom the system would let
  // write it (root, under Wine).
  Fault Truncate(Handle handle) override {
    HANDLE native = NativeOf(handle);
    if (GetFileType(native) != FILE_TYPE_DISK) {
      return Fault::kNone;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(native, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
      return Fault::kAccessDenied;
    }
    return SetEndOfFile(native) ? Fault::kNone : OpenFault(GetLastError());
  }

  Opened OpenDevice(Device device) override {
    switch (device) {
      case Device::kStandardOutput:
        return Opened{HandleOf(GetStdHandle(STD_OUTPUT_HANDLE))};
      case Device::kStandardError:
        return Opened{HandleOf(GetStdHandle(STD_ERROR_HANDLE))};
      case Device::kPrinter:
        return OpenExistingWide(kPrinterDevice);
      case Device::kNull:
        return OpenExistingWide(kNullDevice);
      case Device::kSerial:
        return OpenExistingWide(kSerialDevice);
    }
    return Failed(ERROR_INVALID_PARAMETER);
  }

  bool IsStandardStream(Handle handle) override {
    HANDLE native = NativeOf(handle);
    return native == GetStdHandle(STD_INPUT_HANDLE) || native == GetStdHandle(STD_OUTPUT_HANDLE) ||
           native == GetStdHandle(STD_ERROR_HANDLE);
  }

  bool Exists(const char* name) override {
    return GetFileAttributesW(WideName(name).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  bool IsRegularFile(const char* name) override { return KindOf(WideName(name)).regular; }

  FileId Identify(Handle handle) override { return IdOf(NativeOf(handle)); }

  Transfer Read(Handle handle, void* buffer, std::size_t size) override {
    DWORD got = 0;
    if (!ReadFile(NativeOf(handle), buffer, static_cast<DWORD>(std::min(size, kLargestTransfer)),
                  &got, nullptr)) {
      DWORD error = GetLastError();
      // The writer of a pipe has gone: that is the end of what it sent.
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
        return Transfer{};
      }
      return Transfer{0, Fault::kReadError};
    }
    return Transfer{got};
  }

  Transfer Write(Handle handle, const void* bytes, std::size_t size) override {
    const char* p = static_cast<const char*>(bytes);
    std::size_t done = 0;
    while (done < size) {
      DWORD put = 0;
      DWORD chunk = static_cast<DWORD>(std::min(size - done, kLargestTransfer));
      if (!WriteFile(NativeOf(handle), p + done, chunk, &put, nullptr)) {
        return Transfer{done + put, WriteFault(GetLastError())};
      }
      if (put == 0) {
        return Transfer{done, Fault::kDiskFull};
      }
      done += put;
    }
    return Transfer{done};
  }

  void Close(Handle handle) override { CloseHandle(NativeOf(handle)); }

  // Removing by name what was checked through a handle would remove
  // whatever the name stands for at that moment, and Wine carries out even a
  // deletion asked for on a handle by the file's Unix path when the handle
  // is closed, resolving every step of it anew; Windows share modes do not
  // bind Unix programs, so another user who may write a directory on that
  // path can exchange names there and have a file of the run's user, or an
  // input, removed or moved instead. So a regular old file is not removed at
  // all. It is opened once, with the right to delete it, and everything else
  // goes through that handle: its kind, its identity against the inputs and
  // its protection are checked on it, and it is cut to length 0 there. The
  // CreateNew of the same name that follows hands that handle back, and the
  // new listing is written in place, as into a link's or a device's list
  // file. No name is resolved after the one open, and no name changes.
  //
  // What a user sees is what a removal gives: no byte of the old listing is
  // left under the name, a protected file (read-only, held by a program that
  // does not share its deletion) stays as it was, and an input under
  // another name is refused. A file of several names (a hard link) is one
  // file: every name of it shows the new listing, as a symbolic link's file
  // does, and none keeps the old one.
  //
  // With nothing to spare, nothing can be removed by mistake: the file is
  // deleted through its handle where it is. That is also the one way to
  // remove a stream of a file (a.for:x on NTFS), which cannot be a name of
  // its own.
  Removal Remove(const char* name, std::span<const FileId> spared) override {
    std::wstring wide = WideName(name);
    if (spared.empty() || NamesAStream(wide)) {
      return Removal{RemoveThrough(wide, spared)};
    }
    ForgetEmptied();
    HANDLE handle = OpenEntry(wide, GENERIC_READ | GENERIC_WRITE | DELETE);
    if (handle == INVALID_HANDLE_VALUE) return Removal{EmptyingFault(OpenFault(GetLastError()))};
    Fault fault = RemovalFault(wide, handle, spared);
    LARGE_INTEGER start{};
    if (fault == Fault::kNone &&
        (!SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !SetEndOfFile(handle))) {
      fault = OpenFault(GetLastError());
    }
    if (fault != Fault::kNone) {
      CloseHandle(handle);
      return Removal{EmptyingFault(fault)};
    }
    emptied_ = handle;
    emptied_name_ = std::move(wide);
    return Removal{};
  }
  // A standard stream that the caller did not give is a null or invalid
  // handle here, and stays so: Windows hands out handles of its own choosing,
  // never the lowest free number, so no file the run opens can become a
  // standard stream. Writing such a stream fails, and is reported like any
  // other failed write. Nothing like the POSIX build's opening of the null
  // device is needed.
  Handle StandardHandle(Stream stream) override {
    switch (stream) {
      case Stream::kInput:
        return HandleOf(GetStdHandle(STD_INPUT_HANDLE));
      case Stream::kOutput:
        return HandleOf(GetStdHandle(STD_OUTPUT_HANDLE));
      case Stream::kError:
        return HandleOf(GetStdHandle(STD_ERROR_HANDLE));
    }
    return Handle{};
  }

  // A console, not the NUL device or a serial port, which are character
  // devices as well.
  bool IsTerminal(Handle handle) override {
    DWORD mode = 0;
    HANDLE native = NativeOf(handle);
    return GetFileType(native) == FILE_TYPE_CHAR && GetConsoleMode(native, &mode) != 0;
  }

  // NTFS allocates a file's clusters as it grows; nothing is set aside ahead,
  // and nothing is given back.
  void Reserve(Handle /*handle*/, std::uint64_t /*offset*/, std::uint64_t /*length*/) override {}
  void GiveBackRoom(Handle /*handle*/, std::uint64_t /*size*/) override {}

  void EndProcess(int status) override { ExitProcess(static_cast<UINT>(status)); }

 private:
  // The old file Remove emptied, for the CreateNew of its name; closed when
  // any other name is created.
  void ForgetEmptied() {
    if (emptied_ != INVALID_HANDLE_VALUE) CloseHandle(emptied_);
    emptied_ = INVALID_HANDLE_VALUE;
    emptied_name_.clear();
  }
  HANDLE emptied_ = INVALID_HANDLE_VALUE;
  std::wstring emptied_name_;
};

}  // namespace

System& HostSystem() {
  static WindowsSystem system;
  return system;
}

}  // namespace zento::platform
