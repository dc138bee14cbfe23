#include "textio/io.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <span>

#include "textio/failure_report.h"

namespace zento::textio {
namespace {

constexpr std::string_view kSerialPortName = "COM1";

// Reading a device means reading what the user types: CON is read from
// standard input.
platform::Opened OpenDevice(platform::System& system, platform::Device device, OpenMode mode) {
  if (mode == OpenMode::kRead && device == platform::Device::kStandardOutput) {
    return platform::Opened{system.StandardHandle(platform::Stream::kInput)};
  }
  return system.OpenDevice(device);
}

platform::Opened OpenOnSystem(platform::System& system, const FileName& name, OpenMode mode) {
  switch (mode) {
    case OpenMode::kRead:
      return system.OpenForReading(name.c_str());
    case OpenMode::kExisting:
      return system.OpenExisting(name.c_str());
    case OpenMode::kCreate:
      return system.CreateNew(name.c_str());
    case OpenMode::kInPlace:
      return system.OpenInPlace(name.c_str());
  }
  return platform::Opened{platform::Handle{}, platform::Fault::kInvalid};
}

// Whether the file is the one standard output or standard error writes: the
// two streams someone can see the listing beside the console's records on.
bool IsAStandardStream(platform::System& system, const platform::FileId& id) {
  return id == system.Identify(system.StandardHandle(platform::Stream::kOutput)) ||
         id == system.Identify(system.StandardHandle(platform::Stream::kError));
}

// The run a failed allocation ends. A new-handler is called with no argument,
// so this one pointer is the only state of the run kept outside its record.
TextIo* memory_failure_io = nullptr;

void FailForMemory() {
  // Nothing of the run's own is allocated once it has started, so this is
  // the start of the run; the report itself needs no memory.
  std::set_new_handler(nullptr);
  FailRun(*memory_failure_io, Failure::kNoMemory, Position::kStartOfRun, Operation::kOpen,
          "memory");
}

}  // namespace

void TextIo::Open(TextFile& file, std::string_view name, OpenMode mode, Position position,
                  std::size_t name_limit) {
  FileName opened(name);
  for (std::size_t i = 0; i < open_count_; ++i) {
    if (SameName(open_files_[i]->name().view(), opened.view())) {
      Fail(Failure::kAlreadyOpen, position, Operation::kOpen, opened.view());
    }
  }
  // A NUL cannot stand in a name the system is given: the name would open
  // some other file than the one named.
  if (opened.view().find('\0') != std::string_view::npos) {
    RefuseName(position, opened.view(), name_limit);
  }
  std::optional<platform::Device> device = DeviceNamed(opened.view());
  // Every name of the serial port opens it as COM1, and reports name it so.
  if (device == platform::Device::kSerial) opened = FileName(kSerialPortName);
  platform::Opened got =
      device ? OpenDevice(system_, *device, mode) : OpenOnSystem(system_, opened, mode);
  if (got.fault != platform::Fault::kNone &&
      FailureOf(got.fault, Operation::kOpen) == Failure::kOpenRejected) {
    RefuseName(position, opened.view(), name_limit);
  }
  FailOn(got.fault, Operation::kOpen, opened.view(), position);
  TextFile::Opening opening{opened,   got.handle, system_.Identify(got.handle), device, mode,
                            position, block_size_};
  bool writing = mode == OpenMode::kCreate || mode == OpenMode::kInPlace;
  if (writing && !device && IsAStandardStream(system_, opening.id)) {
    opening.block_size = std::min(block_size_, kDescribedBlockSize);
  }
  file.Open(system_, console_, *this, opening);
  open_files_[open_count_++] = &file;
}

bool TextIo::IsOpen(const TextFile& file) const {
  auto* end = open_files_.begin() + open_count_;
  return std::find(open_files_.begin(), end, &file) != end;
}

void TextIo::Close(TextFile& file, Disposal disposal, Position position) {
  auto* end = open_files_.begin() + open_count_;
  auto* it = std::find(open_files_.begin(), end, &file);
  if (it == end) return;
  // The console goes first while the file is still open: should its write
  // fail, the end of the run still writes out this file's block.
  console_.WriteOut();
  // The file leaves the open files first: a failure reported from here must
  // not close it a second time.
  std::copy(it + 1, end, it);
  --open_count_;
  // The files still open are never removed by the deletion.
  std::array<platform::FileId, kMaxOpenFiles> spared;
  for (std::size_t i = 0; i < open_count_; ++i) spared[i] = open_files_[i]->id();
  file.Close(disposal, position, std::span(spared.data(), open_count_));
}

void TextIo::Exit(int status) {
  // What the console holds was shown before anything the closing writes.
  console_.WriteOut();
  while (open_count_ > 0) Close(*open_files_[0], Disposal::kKeep, Position::kCloseListFile);
  console_.Close();
  system_.Exit(status);
}

void TextIo::Fail(Failure failure, Position position, Operation operation, std::string_view name) {
  Report(FailureReport(failure, position, operation, name));
}

void TextIo::RefuseName(Position position, std::string_view name, std::size_t name_limit) {
  Report(FailureReport(Failure::kOpenRejected, position, Operation::kOpen, name, name_limit));
}

void TextIo::Report(const FailureReport& report) {
  // Whatever the console has collected comes first, as it would have on a
  // terminal; if that write fails, the run ended there and this report is
  // never reached. A report that cannot be written cannot be reported.
  console_.WriteOut();
  (void)system_.Write(system_.StandardHandle(platform::Stream::kError), report.view().data(),
                      report.view().size());
  Exit(1);
}

void TextIo::FailAtShown(std::uint64_t shown, Failure failure, Position position,
                         Operation operation, std::string_view name) {
  // The run ends at that record: what the files took in after it is undone.
  for (std::size_t i = 0; i < open_count_; ++i) open_files_[i]->TakeBackTo(shown);
  Fail(failure, position, operation, name);
}

void ReportMemoryFailures(TextIo& io) {
  memory_failure_io = &io;
  std::set_new_handler(FailForMemory);
}

}  // namespace zento::textio
