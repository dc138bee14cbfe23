#include "textio/text_file.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "textio/console.h"
#include "textio/io.h"
#include "textio/line_kernel.h"
#include "textio/run_end.h"

namespace zento::textio {
namespace {

struct DeviceName {
  std::string_view base;
  platform::Device device;
};

constexpr DeviceName kDeviceNames[] = {
    {"CON", platform::Device::kStandardOutput}, {"USER", platform::Device::kStandardOutput},
    {"ERR", platform::Device::kStandardError},  {"PRN", platform::Device::kPrinter},
    {"LPT1", platform::Device::kPrinter},       {"NUL", platform::Device::kNull},
    {"AUX", platform::Device::kSerial},         {"COM1", platform::Device::kSerial},
    {"LINE", platform::Device::kSerial},
};

constexpr std::string_view kSerialPortName = "COM1";

// What separates the components of a path: on Windows a backslash as well.
#ifdef _WIN32
constexpr std::string_view kPathSeparators = "/\\";
#else
constexpr std::string_view kPathSeparators = "/";
#endif

char UpperCase(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Ctrl-Z ended a text file under DOS, and NUL bytes pad files that were
// preallocated; a run of them that reaches the end of the file is not content.
bool IsEndFiller(char c) {
  return c == '\x1a' || c == '\0';
}

void Enter(Io& io, TextFile& file) {
  io.open_files[io.open_count++] = &file;
}

void Leave(Io& io, TextFile& file) {
  auto* end = io.open_files.begin() + io.open_count;
  auto* it = std::find(io.open_files.begin(), end, &file);
  if (it == end) return;
  std::copy(it + 1, end, it);
  --io.open_count;
}

// Reading a device means reading what the user types: CON is read from
// standard input.
platform::Opened OpenDeviceFor(Io& io, platform::Device device, OpenMode mode) {
  if (mode == OpenMode::kRead && device == platform::Device::kStandardOutput) {
    return platform::Opened{io.system.StandardHandle(platform::Stream::kInput)};
  }
  return io.system.OpenDevice(device);
}

platform::Opened OpenOnSystem(Io& io, const FileName& name, OpenMode mode) {
  switch (mode) {
    case OpenMode::kRead:
      return io.system.OpenForReading(name.c_str());
    case OpenMode::kExisting:
      return io.system.OpenExisting(name.c_str());
    case OpenMode::kCreate:
      return io.system.CreateNew(name.c_str());
    case OpenMode::kInPlace:
      return io.system.OpenInPlace(name.c_str());
  }
  return platform::Opened{platform::Handle{}, platform::Fault::kInvalid};
}

// Reads the next block; false at the end of the file.
bool ReadBlock(Io& io, TextFile& file, Position position) {
  // Reading a device is reading what the user types: what the console
  // shows comes first.
  if (file.device) io.console.WriteOut(io);
  platform::Transfer got = io.system.Read(file.handle, file.buffer.data(), file.block_size);
  if (got.fault != platform::Fault::kNone) {
    FailOperation(io, got.fault, Operation::kRead, file.name.view(), position);
  }
  file.position = 0;
  file.filled = got.count;
  if (got.count == 0) file.at_end = true;
  return got.count > 0;
}

// Stores a line's bytes up to the field's length or to the first CR, which
// ends the text that reaches the field.
std::size_t StoreText(char* field, std::size_t stored, const char* bytes, std::size_t count) {
  std::size_t n = std::min(count, kLineFieldLength - stored);
  const void* cr = std::memchr(bytes, '\r', n);
  if (cr != nullptr) n = static_cast<std::size_t>(static_cast<const char*>(cr) - bytes);
  std::memcpy(field + stored, bytes, n);
  return n;
}

// One line of a file being read, put together from the pieces of it that the
// blocks hold (most lines are one piece), so that the caller's field stays as
// it was if the file ends before the line turns out to exist. Between pieces:
//
// - text[0, stored) is the line's text so far: its bytes from the start of the
//   line, stopped at the first CR or after 80 characters.
// - storing: neither has happened yet, so the next piece's bytes go on with
//   the text.
// - has_content: the line so far holds a byte other than Ctrl-Z or NUL.
// - length_at_file_end: the length the text would have if the file ended
//   now, where the
//   content of the file stops before the run of Ctrl-Z and NUL bytes that
//   reaches its end: the stored characters up to and including the line's last
//   byte that is neither (stored itself when that byte lies past the text).
struct LineAssembly {
  LineField text;
  std::size_t stored = 0;
  bool storing = true;
  bool has_content = false;
  std::size_t length_at_file_end = 0;

  void Add(const char* bytes, std::size_t count) {
    std::size_t before = stored;
    std::size_t taken = 0;
    if (storing) {
      taken = StoreText(text.data(), stored, bytes, count);
      stored += taken;
      storing = taken == count && stored < kLineFieldLength;
    }
    const char* last = bytes + count;
    while (last > bytes && IsEndFiller(last[-1])) --last;
    if (last == bytes) return;
    has_content = true;
    std::size_t through = static_cast<std::size_t>(last - bytes);
    length_at_file_end = through <= taken ? before + through : stored;
  }

  // The field by the line rules: the text, then blanks.
  void Fill(LineField& field, std::size_t length) const {
    std::memcpy(field.data(), text.data(), length);
    std::memset(field.data() + length, ' ', kLineFieldLength - length);
  }
};

// Every line the fast reading does not take (near a block's end, a lone CR,
// a long line), by the line rules: put together from the blocks it spans,
// most often just one.
bool AssembleLine(Io& io, TextFile& file, LineField& field, Position position) {
  LineAssembly line;
  while (file.position < file.filled || ReadBlock(io, file, position)) {
    const char* begin = file.buffer.data() + file.position;
    std::size_t available = file.filled - file.position;
    if (const void* lf = std::memchr(begin, '\n', available); lf != nullptr) {
      std::size_t length = static_cast<std::size_t>(static_cast<const char*>(lf) - begin);
      line.Add(begin, length);
      file.position += length + 1;
      line.Fill(field, line.stored);
      return true;
    }
    line.Add(begin, available);
    file.position = file.filled;
  }
  // The file has ended inside this line: its content ends before the run of
  // Ctrl-Z and NUL bytes that reaches the end of the file.
  if (!line.has_content) return false;
  line.Fill(field, line.length_at_file_end);
  return true;
}

// Writes out the file's block. The console's collected records were shown
// before any of it, and go first.
void WriteOutBlock(Io& io, TextFile& file, Operation operation, Position position) {
  io.console.WriteOut(io);
  if (file.writer.used() == 0) return;
  platform::Transfer done = io.system.Write(file.handle, file.writer.data(), file.writer.used());
  file.writer.Clear();
  if (done.fault != platform::Fault::kNone) {
    FailOperation(io, done.fault, operation, file.name.view(), position);
  }
}

// Adds the bytes to the file's block, writing out every block that fills up.
void PutBytes(Io& io, TextFile& file, std::string_view bytes, Position position) {
  while (!bytes.empty()) {
    bytes.remove_prefix(file.writer.PutSome(bytes));
    if (file.writer.full()) WriteOutBlock(io, file, Operation::kWrite, position);
  }
}

// A line written to a device is one record, handed on as soon as it is
// complete; one that names the console is one of the console's records.
void WriteRecord(Io& io, TextFile& file, std::string_view record, Position position) {
  if (file.device == platform::Device::kStandardOutput) {
    io.console.PutRecord(io, file, file.line_open, record, position);
    return;
  }
  char control = record.empty() ? ' ' : record.front();
  PutBytes(io, file, LineMovement(control, file.line_open), position);
  if (!record.empty()) PutBytes(io, file, record.substr(1), position);
  file.line_open = true;
  WriteOutBlock(io, file, Operation::kWrite, position);
}

}  // namespace

FileName::FileName(std::string_view text) {
  length_ = FirstCharacters(text, kMaxCharacters).size();
  std::memcpy(text_.data(), text.data(), length_);
  text_[length_] = '\0';
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperCase(a[i]) != UpperCase(b[i])) return false;
  }
  return true;
}

std::optional<platform::Device> DeviceNamed(std::string_view name) {
  std::size_t dot = name.rfind('.');
  std::size_t separator = name.find_last_of(kPathSeparators);
  if (separator != std::string_view::npos && dot != std::string_view::npos && dot < separator) {
    dot = std::string_view::npos;
  }
  std::string_view base = name.substr(0, dot);
  if (base.size() != 3 && base.size() != 4) return std::nullopt;
  for (const DeviceName& entry : kDeviceNames) {
    if (SameName(base, entry.base)) return entry.device;
  }
  return std::nullopt;
}

void OpenText(Io& io, TextFile& file, std::string_view name, OpenMode mode, Position position) {
  FileName opened(name);
  for (std::size_t i = 0; i < io.open_count; ++i) {
    if (SameName(io.open_files[i]->name.view(), opened.view())) {
      FailRun(io, Failure::kAlreadyOpen, position, Operation::kOpen, opened.view());
    }
  }
  // A NUL cannot stand in a name the system is given: the name would open
  // some other file than the one named.
  if (opened.view().find('\0') != std::string_view::npos) {
    FailRun(io, Failure::kOpenRejected, position, Operation::kOpen, opened.view());
  }
  std::optional<platform::Device> device = DeviceNamed(opened.view());
  // Every name of the serial port opens it as COM1, and reports name it so.
  if (device == platform::Device::kSerial) opened = FileName(kSerialPortName);
  platform::Opened got = device ? OpenDeviceFor(io, *device, mode) : OpenOnSystem(io, opened, mode);
  if (got.fault != platform::Fault::kNone) {
    FailOperation(io, got.fault, Operation::kOpen, opened.view(), position);
  }
  file.name = opened;
  file.handle = got.handle;
  file.id = io.system.Identify(got.handle);
  file.opened_at = position;
  file.open = true;
  file.device = device;
  file.writing = mode == OpenMode::kCreate || mode == OpenMode::kInPlace;
  file.line_open = false;
  file.at_end = false;
  file.position = 0;
  file.filled = 0;
  file.block_size = std::min(io.block_size, kBlockSize);
  if (file.writing && file.device != platform::Device::kStandardOutput) {
    file.writer.Attach(file.buffer.data(), device ? kRecordBufferSize : file.block_size);
    if (!device) io.written = &file;
  }
  Enter(io, file);
}

void TruncateText(Io& io, TextFile& file, Position position) {
  if (platform::Fault fault = io.system.Truncate(file.handle); fault != platform::Fault::kNone) {
    FailOperation(io, fault, Operation::kOpen, file.name.view(), position);
  }
}

bool ReadLine(Io& io, TextFile& file, LineField& field, Position position) {
  if (file.at_end) return false;
  if (file.position == file.filled && !ReadBlock(io, file, position)) return false;
  const char* begin = file.buffer.data() + file.position;
  std::size_t available = file.filled - file.position;
  // The common line, as a kernel finds it; every other one by the rules.
  if (std::size_t taken = ActiveLineKernel().take_line(begin, begin + available, field.data());
      taken > 0) {
    file.position += taken;
    return true;
  }
  return AssembleLine(io, file, field, position);
}

void WriteLineThroughBlock(Io& io, TextFile& file, std::string_view text, Position position) {
  if (file.device) {
    WriteRecord(io, file, text, position);
    return;
  }
  PutBytes(io, file, text, position);
  PutBytes(io, file, "\r\n", position);
}

void CloseText(Io& io, TextFile& file, Disposal disposal, Position position) {
  if (!file.open) return;
  // The console goes first while the file is still listed: should its write
  // fail, the end of the run still writes out this file's block.
  io.console.WriteOut(io);
  // Leave the list first: a failure reported from here must not close this
  // file a second time.
  Leave(io, file);
  file.open = false;
  if (io.written == &file) io.written = nullptr;
  if (file.writing && file.line_open) {
    if (file.device == platform::Device::kStandardOutput) {
      io.console.EndRecordLine(io, file, position);
    } else {
      PutBytes(io, file, "\r\n", position);
    }
  }
  bool write_out = file.writing && file.device != platform::Device::kStandardOutput &&
                   (disposal == Disposal::kKeep || file.device);
  if (write_out) WriteOutBlock(io, file, Operation::kClose, position);
  if (!io.system.IsStandardStream(file.handle)) io.system.Close(file.handle);
  // Devices stay where they are; the system removes nothing but a regular
  // file, and a refusal other than protection is no failure.
  if (disposal == Disposal::kDelete && !file.device) {
    std::array<platform::FileId, kMaxOpenFiles> open_ids;
    std::size_t count = std::min(io.open_count, open_ids.size());
    for (std::size_t i = 0; i < count; ++i) open_ids[i] = io.open_files[i]->id;
    platform::Fault fault = io.system.Remove(file.name.c_str(), std::span(open_ids.data(), count));
    if (fault == platform::Fault::kInUse) {
      FailRun(io, Failure::kAlreadyOpen, file.opened_at, Operation::kOpen, file.name.view());
    }
    if (fault == platform::Fault::kAccessDenied) {
      FailOperation(io, platform::Fault::kAccessDenied, Operation::kClose, file.name.view(),
                    position);
    }
  }
}

}  // namespace zento::textio
