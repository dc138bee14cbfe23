#include "textio/text_file.h"

#include <algorithm>
#include <cstring>

#include "textio/console.h"
#include "textio/io.h"
#include "textio/line_scan.h"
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

// The writer that a file's bytes go through: a listing sent to the console
// shares the console's, so that the two stay in order.
BlockWriter& WriterOf(Io& io, TextFile& file) {
  if (file.device == platform::Device::kStandardOutput) return io.standard_output;
  return file.writer;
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
  platform::Transfer got = io.system.Read(file.handle, file.buffer.get(), file.block_size);
  if (got.fault != platform::Fault::kNone) {
    FailRun(io, Failure::kReadError, position, Operation::kRead, file.name.view());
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
// - content: the line so far holds a byte other than Ctrl-Z or NUL.
// - solid: the length the text would have if the file ended now, where the
//   content of the file stops before the run of Ctrl-Z and NUL bytes that
//   reaches its end: the stored characters up to and including the line's last
//   byte that is neither (stored itself when that byte lies past the text).
struct LineAssembly {
  LineField text;
  std::size_t stored = 0;
  bool storing = true;
  bool content = false;
  std::size_t solid = 0;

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
    content = true;
    std::size_t through = static_cast<std::size_t>(last - bytes);
    solid = through <= taken ? before + through : stored;
  }

  // The field by the line rules: the text, then blanks.
  void Fill(LineField& field, std::size_t length) const {
    std::memcpy(field.data(), text.data(), length);
    std::memset(field.data() + length, ' ', kLineFieldLength - length);
  }
};

// A line that runs past the end of the block, put together from the blocks
// it spans.
bool ReadLongLine(Io& io, TextFile& file, LineField& field, Position position) {
  LineAssembly line;
  while (file.position < file.filled || ReadBlock(io, file, position)) {
    const char* begin = file.buffer.get() + file.position;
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
  if (!line.content) return false;
  line.Fill(field, line.solid);
  return true;
}

// A line written to a device is one record, handed on as soon as it is
// complete.
platform::Fault WriteRecord(Io& io, TextFile& file, std::string_view text, Position position) {
  BlockWriter& out = WriterOf(io, file);
  if (file.device == platform::Device::kStandardError) FlushStandardOutput(io, position);
  platform::Fault fault = PutRecord(io.system, out, file.line_open, text);
  if (fault == platform::Fault::kNone) {
    fault = (&out == &io.standard_output) ? EndStandardRecord(io) : out.Flush(io.system);
  }
  if (fault != platform::Fault::kNone && &out == &io.standard_output) io.output_failed = true;
  return fault;
}

}  // namespace

FileName::FileName(std::string_view text) {
  length_ = std::min(text.size(), kCapacity);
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
  std::string_view base = name.substr(0, name.rfind('.'));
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
  if (io.open_count == kMaxOpenFiles) {
    FailRun(io, Failure::kTooManyOpenFiles, position, Operation::kOpen, opened.view());
  }
  std::optional<platform::Device> device = DeviceNamed(opened.view());
  platform::Opened got = device ? OpenDeviceFor(io, *device, mode) : OpenOnSystem(io, opened, mode);
  if (got.fault != platform::Fault::kNone) {
    FailRun(io, OpenFailure(got.fault), position, Operation::kOpen, opened.view());
  }
  file.name = opened;
  file.handle = got.handle;
  file.id = device ? platform::FileId{} : io.system.Identify(got.handle);
  file.open = true;
  file.device = device;
  file.writing = mode == OpenMode::kCreate || mode == OpenMode::kInPlace;
  file.line_open = false;
  file.at_end = false;
  file.position = 0;
  file.filled = 0;
  file.block_size = io.block_size;
  if (mode == OpenMode::kRead) {
    file.buffer = std::make_unique<char[]>(file.block_size);
  } else if (file.writing && file.device != platform::Device::kStandardOutput) {
    file.writer.Attach(got.handle, device ? kDeviceBufferSize : file.block_size);
  }
  Enter(io, file);
}

bool ReadLine(Io& io, TextFile& file, LineField& field, Position position) {
  if (file.at_end) return false;
  if (file.position == file.filled && !ReadBlock(io, file, position)) return false;
  const char* begin = file.buffer.get() + file.position;
  std::size_t available = file.filled - file.position;
  if (available >= kListingWindow) {
    if (std::size_t taken = TakeLine(begin, field); taken > 0) {
      file.position += taken;
      return true;
    }
  }
  // A line that lies whole in the block: its text goes straight into the
  // field, by the same rule as a line put together from pieces.
  if (const void* lf = std::memchr(begin, '\n', available); lf != nullptr) {
    std::size_t length = static_cast<std::size_t>(static_cast<const char*>(lf) - begin);
    std::size_t stored = StoreText(field.data(), 0, begin, length);
    std::memset(field.data() + stored, ' ', kLineFieldLength - stored);
    file.position += length + 1;
    return true;
  }
  return ReadLongLine(io, file, field, position);
}

void WriteLineSlowly(Io& io, TextFile& file, std::string_view text, Position position) {
  platform::Fault fault =
      file.device ? WriteRecord(io, file, text, position) : file.writer.PutLine(io.system, text);
  if (fault != platform::Fault::kNone) {
    FailRun(io, WriteFailure(fault), position, Operation::kWrite, file.name.view());
  }
}

std::optional<Failure> CloseFile(Io& io, TextFile& file, Disposal disposal) {
  if (!file.open) return std::nullopt;
  std::optional<Failure> failure;
  // Leave the list first: a failure reported from here must not close this
  // file a second time.
  Leave(io, file);
  file.open = false;
  if (file.writing) {
    BlockWriter& out = WriterOf(io, file);
    platform::Fault fault = platform::Fault::kNone;
    if (file.device && file.line_open) fault = out.Put(io.system, "\r\n");
    bool shared = &out == &io.standard_output;
    if (fault == platform::Fault::kNone && (disposal == Disposal::kKeep || file.device)) {
      fault = shared ? EndStandardRecord(io) : out.Flush(io.system);
    }
    if (fault != platform::Fault::kNone) {
      if (shared) io.output_failed = true;
      failure = WriteFailure(fault);
    }
  }
  if (!io.system.IsStandardStream(file.handle)) io.system.Close(file.handle);
  // Devices stay where they are; the system removes nothing but a regular
  // file, and a refusal other than protection is no failure.
  if (disposal == Disposal::kDelete && !file.device &&
      io.system.Remove(file.name.c_str()) == platform::Fault::kAccessDenied && !failure) {
    failure = Failure::kProtectedAgainstDeletion;
  }
  file.buffer.reset();
  return failure;
}

void CloseText(Io& io, TextFile& file, Disposal disposal, Position position) {
  if (std::optional<Failure> failure = CloseFile(io, file, disposal)) {
    FailRun(io, *failure, position, Operation::kClose, file.name.view());
  }
}

}  // namespace zento::textio
