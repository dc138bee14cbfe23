// A system held entirely in memory: files are strings, the standard streams
// are strings, and the end of the process is an exception the caller catches.
// It lets a whole run of ZENTO go through the program many thousand times a
// second, with no file touched: the fuzz targets, the microbenchmarks and the
// unit tests that need a system all use this one.
#ifndef ZENTO_TESTS_SUPPORT_MEMORY_SYSTEM_H_
#define ZENTO_TESTS_SUPPORT_MEMORY_SYSTEM_H_

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/system.h"

namespace zento::testing {

class MemorySystem final : public platform::System {
 public:
  // Thrown by the end of the process; the caller catches it where the run
  // was started.
  struct Ended {
    int status;
  };

  void AddFile(const std::string& name, std::string_view bytes);
  // A file whose reads never end: they go round its bytes again and again.
  void AddEndlessFile(const std::string& name, std::string_view bytes);
  // The bytes of the file, or nullptr when there is none of that name.
  const std::string* File(const std::string& name) const;
  std::size_t FileCount() const { return files_.size(); }

  std::string out;             // what was written to standard output
  std::string err;             // what was written to standard error
  bool terminal = false;       // whether standard output counts as a terminal
  std::size_t read_chunk = 0;  // when not 0, no read delivers more than this
  bool keep_written = true;    // false: what is written anywhere is thrown away
  // When set, standard output takes this many more bytes and then refuses
  // the rest of a write as a full disk.
  std::optional<std::size_t> out_room;

  platform::Opened OpenForReading(const char* name) override;
  platform::Opened OpenExisting(const char* name) override;
  platform::Opened CreateNew(const char* name) override;
  platform::Opened OpenInPlace(const char* name) override;
  platform::Fault Truncate(platform::Handle handle) override;
  platform::Opened OpenDevice(platform::Device device) override;
  bool IsStandardStream(platform::Handle handle) override;
  bool Exists(const char* name) override;
  bool IsRegularFile(const char* name) override;
  platform::FileId Identify(platform::Handle handle) override;
  platform::Transfer Read(platform::Handle handle, void* buffer, std::size_t size) override;
  platform::Transfer Write(platform::Handle handle, const void* bytes, std::size_t size) override;
  void Close(platform::Handle handle) override;
  platform::Removal Remove(const char* name, std::span<const platform::FileId> spared) override;
  platform::Handle StandardHandle(platform::Stream stream) override;
  bool IsTerminal(platform::Handle handle) override;
  void GiveBackRoom(platform::Handle handle, std::uint64_t size) override;
  void Reserve(platform::Handle handle, std::uint64_t offset, std::uint64_t length) override;

 protected:
  void EndProcess(int status) override;

 private:
  struct Stored {
    std::string bytes;
    std::uint64_t index;
    bool endless = false;
  };
  struct OpenFile {
    std::string name;  // empty for the null device
    std::size_t position = 0;
  };

  platform::Opened Open(const std::string& name);

  std::map<std::string, Stored> files_;
  std::map<std::intptr_t, OpenFile> open_;
  std::intptr_t next_handle_ = 10;
  std::uint64_t next_index_ = 1;
};

}  // namespace zento::testing

#endif  // ZENTO_TESTS_SUPPORT_MEMORY_SYSTEM_H_
