/*
 * Answers the platform calls from two maps: one holds each file's bytes under its name, the other
 * holds, for each open handle, a file name and a position. An open handle refers to its file by
 * name, so reading, writing, truncating and identifying go from handle to name to bytes, and two
 * handles on one file share the bytes but not the position. Standard output and error have fixed
 * numbers and no entry among the open handles, so Write picks them out before it searches there.
 */
#include "memory_system.h"

#include <algorithm>
#include <cstring>

namespace zento::testing {
namespace {

// These stay below the first value of next_handle_, which is 10 and only goes up, so an opened
// file cannot be taken for a standard stream.
constexpr std::intptr_t kInput = 0;
constexpr std::intptr_t kOutput = 1;
constexpr std::intptr_t kError = 2;

platform::Opened Refused(platform::Fault fault) {
  return platform::Opened{platform::Handle{}, fault};
}

}  // namespace

void MemorySystem::AddFile(const std::string& name, std::string_view bytes) {
  // Adding a name that exists replaces its bytes and gives it a new index, so Identify then
  // reports a different file.
  files_[name] = Stored{std::string(bytes), next_index_++};
}

void MemorySystem::AddEndlessFile(const std::string& name, std::string_view bytes) {
  files_[name] = Stored{std::string(bytes), next_index_++, true};
}

// The pointer survives the adding and removing of other files, because std::map does not move its
// elements; removing this file ends it.
const std::string* MemorySystem::File(const std::string& name) const {
  auto it = files_.find(name);
  return it == files_.end() ? nullptr : &it->second.bytes;
}

platform::Opened MemorySystem::Open(const std::string& name) {
  if (files_.count(name) == 0) {
    return Refused(platform::Fault::kNotFound);
  }
  std::intptr_t handle = next_handle_++;
  open_[handle] = OpenFile{name};
  return platform::Opened{platform::Handle{handle}};
}

platform::Opened MemorySystem::OpenForReading(const char* name) {
  return Open(name);
}

platform::Opened MemorySystem::OpenExisting(const char* name) {
  return Open(name);
}

// The check has to come first, since AddFile would overwrite a file of that name.
platform::Opened MemorySystem::CreateNew(const char* name) {
  if (files_.count(name) != 0) {
    return Refused(platform::Fault::kAlreadyExists);
  }
  AddFile(name, "");
  return Open(name);
}

platform::Opened MemorySystem::OpenInPlace(const char* name) {
  return Open(name);
}

// Empties the file for every handle open on it; their positions are left as they are.
platform::Fault MemorySystem::Truncate(platform::Handle handle) {
  auto it = open_.find(handle.value);
  if (it != open_.end() && !it->second.name.empty()) files_[it->second.name].bytes.clear();
  return platform::Fault::kNone;
}

platform::Opened MemorySystem::OpenDevice(platform::Device device) {
  switch (device) {
    case platform::Device::kStandardOutput:
      return platform::Opened{platform::Handle{kOutput}};
    case platform::Device::kStandardError:
      return platform::Opened{platform::Handle{kError}};
    case platform::Device::kNull: {
      std::intptr_t handle = next_handle_++;
      // The empty name marks the null device: Truncate, Identify, Read and Write test for it
      // before they touch files_.
      open_[handle] = OpenFile{};
      return platform::Opened{platform::Handle{handle}};
    }
    case platform::Device::kPrinter:
    case platform::Device::kSerial:
      break;
  }
  return Refused(platform::Fault::kNotFound);
}

bool MemorySystem::IsStandardStream(platform::Handle handle) {
  return handle.value == kInput || handle.value == kOutput || handle.value == kError;
}

bool MemorySystem::Exists(const char* name) {
  return files_.count(name) != 0;
}

bool MemorySystem::IsRegularFile(const char* name) {
  return files_.count(name) != 0;
}

platform::FileId MemorySystem::Identify(platform::Handle handle) {
  auto it = open_.find(handle.value);
  if (it == open_.end() || it->second.name.empty()) {
    return platform::FileId{};
  }
  // Remove builds the same four values from a file's index to compare with these, so the two
  // places must change together.
  return platform::FileId{1, files_[it->second.name].index, true, true};
}

platform::Transfer MemorySystem::Read(platform::Handle handle, void* buffer, std::size_t size) {
  auto it = open_.find(handle.value);
  if (it == open_.end() || it->second.name.empty()) {
    return platform::Transfer{};
  }
  const Stored& stored = files_[it->second.name];
  const std::string& bytes = stored.bytes;
  std::size_t& position = it->second.position;
  // Wrapping happens only at the start of a read. With 10 bytes and position 8, a read of 4
  // delivers 2 and the next one starts again at 0. The test for empty bytes avoids a division by
  // zero.
  if (stored.endless && !bytes.empty()) position %= bytes.size();
  // The inner minimum keeps the unsigned subtraction from wrapping when the position lies past the
  // end; n is then 0.
  std::size_t n = std::min(size, bytes.size() - std::min(position, bytes.size()));
  if (read_chunk != 0) {
    n = std::min(n, read_chunk);
  }
  std::memcpy(buffer, bytes.data() + position, n);
  position += n;
  return platform::Transfer{n};
}

platform::Transfer MemorySystem::Write(platform::Handle handle, const void* bytes,
                                       std::size_t size) {
  std::string_view text(static_cast<const char*>(bytes), size);
  // Leaving here also skips the limit of out_room and moves no file position.
  if (!keep_written) return platform::Transfer{size};
  // With room for 5 bytes, a write of 8 keeps the first 5, reports 5 together with the fault, and
  // leaves room 0, so a later write of one byte or more stores nothing.
  if (handle.value == kOutput && out_room && *out_room < size) {
    out.append(text.substr(0, *out_room));
    std::size_t stored = *out_room;
    *out_room = 0;
    return platform::Transfer{stored, platform::Fault::kDiskFull};
  }
  if (handle.value == kOutput) {
    if (out_room) *out_room -= size;
    out.append(text);
  } else if (handle.value == kError) {
    err.append(text);
  } else if (auto it = open_.find(handle.value); it != open_.end() && !it->second.name.empty()) {
    std::string& file = files_[it->second.name].bytes;
    // Overwrites from the position and grows the file where the text runs past its end: "XYZ"
    // written at position 4 of "abcdef" gives "abcdXYZ". The minimum is needed because replace
    // throws when its start lies beyond the end.
    file.replace(std::min(it->second.position, file.size()), size, text);
    it->second.position += size;
  }
  return platform::Transfer{size};
}

void MemorySystem::Close(platform::Handle handle) {
  open_.erase(handle.value);
}

platform::Removal MemorySystem::Remove(const char* name, std::span<const platform::FileId> spared) {
  auto it = files_.find(name);
  if (it == files_.end()) return {platform::Fault::kNotFound};
  for (const platform::FileId& kept : spared) {
    // Files are spared by identity, not by name, so the caller passes what Identify returned.
    if (kept == platform::FileId{1, it->second.index, true, true}) return {platform::Fault::kInUse};
  }
  return {files_.erase(name) != 0 ? platform::Fault::kNone : platform::Fault::kNotFound};
}

platform::Handle MemorySystem::StandardHandle(platform::Stream stream) {
  switch (stream) {
    case platform::Stream::kInput:
      return platform::Handle{kInput};
    case platform::Stream::kOutput:
      return platform::Handle{kOutput};
    case platform::Stream::kError:
      return platform::Handle{kError};
  }
  return platform::Handle{};
}

bool MemorySystem::IsTerminal(platform::Handle handle) {
  return terminal && handle.value == kOutput;
}

// Memory has no room to set aside.
void MemorySystem::Reserve(platform::Handle /*handle*/, std::uint64_t /*offset*/,
                           std::uint64_t /*length*/) {}
void MemorySystem::GiveBackRoom(platform::Handle /*handle*/, std::uint64_t /*size*/) {}

void MemorySystem::EndProcess(int status) {
  // The exception unwinds the stack, so destructors of local objects run on the way to the catch.
  throw Ended{status};
}

}  // namespace zento::testing
