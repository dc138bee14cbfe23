// The Windows implementation of the system layer, on the Win32 API directly:
// no C runtime stream stands between the program and its handles, so no CR LF
// is added or taken away and every byte goes out as the listing has it.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>
#include <ntsecapi.h>

#include <algorithm>
#include <array>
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
// The name goes at once, where the system can (Windows 10 on NTFS), so that
// the run's directory is empty even while another program keeps the file
// open; elsewhere (Wine, FAT) when the last handle of the file is closed.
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

// Whether the file of this name may be removed, as far as its name tells
// before anything is moved; the file itself is checked again once it is
// where nobody else can reach it.
Fault RemovalFaultByName(const std::wstring& name, std::span<const FileId> spared) {
  HANDLE handle = OpenEntry(name, FILE_READ_ATTRIBUTES);
  if (handle == INVALID_HANDLE_VALUE) {
    return OpenFault(GetLastError());
  }
  Fault fault = RemovalFault(name, handle, spared);
  CloseHandle(handle);
  return fault;
}

// The directory part of `name` ("" for a name in the current directory; a
// drive's current directory, "C:name", keeps its drive) and its last part.
std::size_t BaseNameAt(const std::wstring& name) {
  std::size_t separator = name.find_last_of(L"\\/");
  if (separator != std::wstring::npos) return separator + 1;
  return name.size() >= 2 && name[1] == L':' ? 2 : 0;
}

// A stream of a file ("a.for:x" on NTFS) cannot move away from its file.
bool NamesAStream(const std::wstring& name) {
  return name.find(L':', BaseNameAt(name)) != std::wstring::npos;
}

std::wstring RandomName() {
  std::uint64_t bits = 0;
  if (!RtlGenRandom(&bits, sizeof bits)) {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    bits = (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) ^
           static_cast<std::uint64_t>(counter.QuadPart);
  }
  wchar_t text[17];
  for (int digit = 0; digit < 16; ++digit) {
    text[digit] = L"0123456789abcdef"[(bits >> (60 - 4 * digit)) & 0xF];
  }
  text[16] = L'\0';
  return std::wstring(L".zento-") + text;
}

// The user the program runs as, from its token.
class User {
 public:
  User() {
    HANDLE token = nullptr;
    DWORD size = 0;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
      if (GetTokenInformation(token, TokenUser, token_user_.data(),
                              static_cast<DWORD>(token_user_.size()), &size)) {
        sid_ = reinterpret_cast<TOKEN_USER*>(token_user_.data())->User.Sid;
      }
      CloseHandle(token);
    }
  }
  User(const User&) = delete;
  User& operator=(const User&) = delete;

  PSID sid() const { return sid_; }
  // Whether the file that `handle` (opened with READ_CONTROL) is owned by
  // this user. Wine shows the owner of a file of another Unix user as
  // someone else.
  bool Owns(HANDLE handle) const {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    bool owns = sid_ != nullptr &&
                GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                nullptr, nullptr, &descriptor) == ERROR_SUCCESS &&
                owner != nullptr && EqualSid(owner, sid_);
    LocalFree(descriptor);
    return owns;
  }

 private:
  alignas(TOKEN_USER) std::array<BYTE, sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE> token_user_{};
  PSID sid_ = nullptr;
};

// Owned by the user, with access for that user and nobody else: on Windows
// a protected list of one entry. Wine makes of it mode 0770 less its umask
// (0750 under the usual 022): others of the user's group may look in, but
// only the user may change a name there (unless the umask lets the group
// write).
class OwnerOnly {
 public:
  explicit OwnerOnly(const User& user) {
    auto* acl = reinterpret_cast<ACL*>(acl_.data());
    if (user.sid() != nullptr && InitializeAcl(acl, acl_.size(), ACL_REVISION) &&
        AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                              FILE_ALL_ACCESS, user.sid()) &&
        InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
        SetSecurityDescriptorOwner(&descriptor_, user.sid(), FALSE) &&
        SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) &&
        SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
      attributes_.lpSecurityDescriptor = &descriptor_;
    }
  }
  OwnerOnly(const OwnerOnly&) = delete;
  OwnerOnly& operator=(const OwnerOnly&) = delete;

  SECURITY_ATTRIBUTES* attributes() {
    return attributes_.lpSecurityDescriptor != nullptr ? &attributes_ : nullptr;
  }

 private:
  alignas(ACL) std::array<BYTE, 256> acl_{};
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
};

// Another program that may write the directory beside the run's own can
// exchange that directory's name with another file's, and back, as often as
// it likes; the few steps that must find the directory under its name try
// again while they find something else there, at most this many times.
//
//   tries a step needed, Wine 8, 100 runs    most   median
//   no other program                           2        1
//   names exchanged while they stand         156        4
//
// (Without another program only the directory's removal takes a second try,
// which finds it gone.)
//
// The second row is the Wine race test's exchanger going back and forth as
// fast as it can (tests/wine/removal_race_test.cc, AsLongAsTheNameStands);
// count the tries of each loop there to measure again.
constexpr int kNameTries = 1000;

// A directory of the run's own, made beside a file to be removed and held
// open from the moment it is made to its removal. Its name is random, so no
// other program can know it before it is there; it belongs to the run's
// user, who alone may change a name in it; and while it is held, no other
// Windows program may rename or remove it (it is not shared for deletion).
class OwnDirectory {
 public:
  OwnDirectory() = default;
  OwnDirectory(const OwnDirectory&) = delete;
  OwnDirectory& operator=(const OwnDirectory&) = delete;
  // Removed again unless a file was left in it.
  ~OwnDirectory() {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    CloseHandle(handle_);
    if (!keep_) RemoveItself();
  }

  // Makes it in the directory of `beside`.
  Fault Make(const std::wstring& beside) {
    OwnerOnly access(user_);
    constexpr int kAttempts = 4;  // a random name is taken only by one planted there
    DWORD error = ERROR_ALREADY_EXISTS;
    for (int attempt = 0; attempt < kAttempts && error == ERROR_ALREADY_EXISTS; ++attempt) {
      path_ = beside.substr(0, BaseNameAt(beside)) + RandomName();
      error = CreateDirectoryW(path_.c_str(), access.attributes()) ? ERROR_SUCCESS : GetLastError();
    }
    if (error != ERROR_SUCCESS) return OpenFault(error);
    for (int attempt = 0; attempt < kNameTries && handle_ == INVALID_HANDLE_VALUE; ++attempt) {
      HANDLE handle =
          OpenEntry(path_, FILE_READ_ATTRIBUTES | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE);
      if (handle == INVALID_HANDLE_VALUE) return OpenFault(GetLastError());
      if (IsDirectoryOfTheUser(handle)) {
        handle_ = handle;
      } else {
        CloseHandle(handle);
        SwitchToThread();
      }
    }
    if (handle_ == INVALID_HANDLE_VALUE) return Fault::kInvalid;
    id_ = IdOf(handle_);
    return Fault::kNone;
  }

  // Does `step` (a call that fails with the system's last error) on a name
  // in the directory, again while it fails for want of the directory, as
  // when another file stands under its name for a moment, unless `final`
  // (given the error) says the failure is the step's own; the fault of its
  // last failure.
  template <typename Step, typename Final>
  static Fault Retry(Step step, Final final) {
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
      if (step()) return Fault::kNone;
      error = GetLastError();
      bool for_want_of_it = error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND ||
                            error == ERROR_DIRECTORY;
      if (!for_want_of_it || final(error)) break;
      SwitchToThread();
    }
    return error == ERROR_DIRECTORY ? Fault::kNotFound : OpenFault(error);
  }

  // Whether its name stands for the directory made and held, now.
  bool IsUnderItsName() const {
    HANDLE now = OpenEntry(path_, FILE_READ_ATTRIBUTES);
    if (now == INVALID_HANDLE_VALUE) return false;
    bool same = IdOf(now) == id_;
    CloseHandle(now);
    return same;
  }
  std::wstring PathOf(const std::wstring& base) const { return path_ + L"\\" + base; }
  // A file stays in it: so does the directory.
  void Keep() { keep_ = true; }

 private:
  // A directory, no link or junction, of the run's user: the one made, as
  // no other program can have put one of the run's user there.
  bool IsDirectoryOfTheUser(HANDLE handle) const {
    FILE_BASIC_INFO basic{};
    return GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) &&
           (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && user_.Owns(handle);
  }

  // Removed through a handle checked to be on it: Wine removes a directory
  // by its name when that handle is closed, and leaves it when the name
  // stands for another file at that moment; it is then tried again.
  void RemoveItself() const {
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
      HANDLE handle = OpenEntry(path_, DELETE | FILE_READ_ATTRIBUTES);
      if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_SHARING_VIOLATION) return;
      if (handle != INVALID_HANDLE_VALUE && IdOf(handle) == id_) {
        FILE_DISPOSITION_INFO disposition{TRUE};
        bool asked = SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                                sizeof disposition);
        CloseHandle(handle);
        if (!asked) return;  // not empty, or not to be removed
      } else if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
      }
      SwitchToThread();
    }
  }

  User user_;
  std::wstring path_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  FileId id_;
  bool keep_ = false;
};

// The full path of a name, in UTF-8, where it is short enough.
void WritePath(const std::wstring& name, std::array<char, 512>& path) {
  std::wstring full(MAX_PATH * 4, L'\0');
  DWORD length =
      GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  full.resize(length > 0 && length < full.size() ? length : 0);
  std::string text = WideToUtf8(std::u16string(full.begin(), full.end()));
  if (full.empty()) text = WideToUtf8(std::u16string(name.begin(), name.end()));
  std::size_t count = std::min(text.size(), path.size() - 1);
  std::memcpy(path.data(), text.data(), count);
  path[count] = '\0';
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

  Opened CreateNew(const char* name) override {
    HANDLE handle = OpenWide(WideName(name), GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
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

  // Removing by name what was checked through another handle would remove
  // whatever the name stands for at that moment: another program renaming
  // or exchanging names could put an input there just before. On Windows a
  // file deleted through a handle is the file that handle was opened on;
  // Wine carries the deletion out by name when the handle is closed. So the
  // old file is first moved into a directory of the run's own, made beside
  // it (OwnDirectory: a random name, only the run's user may change a name
  // in it), and opened there once, with the right to delete it: its kind
  // and id are checked on that handle and the deletion is asked for on it.
  // No other user can exchange a name in that directory, so whatever Wine
  // deletes by name there is the file checked; an input that another
  // program exchanged with the old file's name before the move is what the
  // check finds, and it is not deleted. Then the directory is removed.
  // Another user who may write the directory beside it can still exchange
  // the run's directory's own name, back and forth: Wine then finds another
  // file under it now and then, and the steps that go through it try again
  // (kNameTries); a directory it cannot remove in the end stays, with the
  // old file in it when that could not be deleted either.
  //
  // A refused file goes back under its name, never over a file that took
  // the name meanwhile: it then stays in the run's directory, whole, and
  // `left_at` says where. A run killed in between can leave that directory,
  // ".zento-" and 16 hexadecimal digits beside the old file, empty or with
  // the old file in it under its own name.
  //
  // With nothing to spare, nothing can be removed by mistake: the file is
  // deleted through its handle where it is. That is also the one way to
  // remove a stream of a file (a.for:x on NTFS), which cannot move to a
  // name of its own.
  Removal Remove(const char* name, std::span<const FileId> spared) override {
    std::wstring wide = WideName(name);
    if (spared.empty() || NamesAStream(wide)) {
      return Removal{RemoveThrough(wide, spared)};
    }
    // What the name tells is refused before anything is moved.
    if (Fault fault = RemovalFaultByName(wide, spared); fault != Fault::kNone) {
      return Removal{fault};
    }
    OwnDirectory own;
    if (Fault fault = own.Make(wide); fault != Fault::kNone) {
      return Removal{fault};
    }
    std::wstring inside = own.PathOf(wide.substr(BaseNameAt(wide)));
    if (Fault fault = MoveInto(own, wide, inside); fault != Fault::kNone) {
      return Removal{fault};
    }
    Removal removal;
    removal.fault = DeleteInside(own, inside, spared);
    auto never = [](DWORD /*error*/) { return false; };
    if (removal.fault != Fault::kNone &&
        own.Retry([&] { return MoveFileExW(inside.c_str(), wide.c_str(), 0) != 0; }, never) !=
            Fault::kNone) {
      own.Keep();
      WritePath(inside, removal.left_at);
    }
    return removal;
  }

  // Deletes the old file in the run's directory through one handle, after
  // checking it on that handle. Wine unlinks it by name when that handle is
  // closed, and keeps it where the name does not reach it at that moment
  // (another file under the directory's name); the file of that id is then
  // asked for again. Nobody else can take it out of the directory or put
  // another file there.
  static Fault DeleteInside(const OwnDirectory& own, const std::wstring& inside,
                            std::span<const FileId> spared) {
    HANDLE handle = INVALID_HANDLE_VALUE;
    auto open = [&] {
      handle = OpenEntry(inside, DELETE | FILE_READ_ATTRIBUTES);
      return handle != INVALID_HANDLE_VALUE;
    };
    auto never = [](DWORD /*error*/) { return false; };
    if (Fault fault = own.Retry(open, never); fault != Fault::kNone) return fault;
    FileId checked = IdOf(handle);
    Fault fault = DeleteThrough(inside, handle, spared);
    CloseHandle(handle);
    // Not in the directory: gone (with another file under the directory's
    // name the path is not found instead). On its way: Windows keeps the
    // name of a file another program holds open until it is closed, and
    // refuses to open it meanwhile.
    auto gone = [](DWORD error) { return error == ERROR_FILE_NOT_FOUND; };
    for (int attempt = 0; fault == Fault::kNone && attempt < kNameTries; ++attempt) {
      if (own.Retry(open, gone) != Fault::kNone) break;
      FILE_DISPOSITION_INFO disposition{TRUE};
      bool same =
          IdOf(handle) == checked &&
          SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
      CloseHandle(handle);
      if (!same) break;
      SwitchToThread();
    }
    return fault;
  }

  // Moves the old file into the run's directory, without replacing
  // anything: nothing else can have taken the name there.
  static Fault MoveInto(const OwnDirectory& own, const std::wstring& name,
                        const std::wstring& inside) {
    auto gone = [&](DWORD /*error*/) {
      return GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES;
    };
    Fault fault =
        own.Retry([&] { return MoveFileExW(name.c_str(), inside.c_str(), 0) != 0; }, gone);
    // Not found: the old file has gone, unless it is still there, or Wine
    // moved it and then lost the directory's name as it followed it there
    // (another file stood under that name at that moment). A file held by
    // a program that does not share it for deletion, or in a directory the
    // user may not change, is protected (kAccessDenied).
    if (fault == Fault::kNotFound) {
      if (!gone(ERROR_SUCCESS)) return Fault::kInvalid;
      auto there = [&] { return GetFileAttributesW(inside.c_str()) != INVALID_FILE_ATTRIBUTES; };
      auto absent = [](DWORD error) { return error == ERROR_FILE_NOT_FOUND; };
      if (own.Retry(there, absent) == Fault::kNone) return Fault::kNone;
    }
    return fault == Fault::kAlreadyExists ? Fault::kInvalid : fault;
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
};

}  // namespace

System& HostSystem() {
  static WindowsSystem system;
  return system;
}

}  // namespace zento::platform
