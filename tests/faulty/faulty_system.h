// A system that passes every call on to another one, counts the calls, can
// make one chosen call fail, and keeps a log of what was asked. The fault
// injection tests run whole listings through it.
#ifndef ZENTO_TESTS_FAULTY_FAULTY_SYSTEM_H_
#define ZENTO_TESTS_FAULTY_FAULTY_SYSTEM_H_

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"

namespace zento::testing {

// The calls that can be made to fail, counted each on its own from 1.
enum class Call { kOpen, kRead, kWrite, kRemove };

struct Injection {
  Call call = Call::kRead;
  int at = 1;  // the n-th call of its kind fails
  platform::Fault fault = platform::Fault::kReadError;
  // A failing write stores this many bytes of its block before it fails.
  std::size_t store = 0;
};

// A step of the removal made to fail with `error` every time it is taken
// ("move-in:EIO"; the steps are those of platform::RemovalSteps), or only
// the first `times` times ("make-directory:EEXIST:1").
struct StepFailure {
  std::string step;
  int error = 0;
  int times = 0;   // 0: every time
  int failed = 0;  // the times it has failed so far
};
std::optional<StepFailure> ParseStepFailure(std::string_view text);

// How the removal's steps are changed, for the whole process.
struct RemovalChanges {
  std::vector<StepFailure> failures;
  // Every rename flag is refused (EINVAL), as NFS and 9p refuse them; the
  // system's room set aside ahead (fallocate) is refused too.
  bool no_rename_flags = false;
  // This signal is sent to the process just after the old file has been
  // moved away from its name; 0 sends none.
  int signal_when_away = 0;
  // Just after the old file has been moved away, a file of these bytes is
  // made under its name, as another program could make one then.
  std::optional<std::string> taken_when_away;
  // The file system is taken for one that keeps no owners (vfat, FUSE).
  bool no_owners = false;
  // Each directory the run makes is taken away at once and an empty one of
  // the parent directory's owner put under its name, as that owner could,
  // or of this user.
  bool replace_made_directory = false;
  std::optional<uid_t> replacing_owner;
  // The first directory the run makes holds a file of this name already, as
  // another program of the run's user could put there before it is opened.
  std::optional<std::string> name_in_made_directory;
};
// Puts the changes into the host system's table of removal steps.
void ChangeRemovalSteps(const RemovalChanges& changes);

// Reads "read:3:read-error", "write:2:disk-full:10", "open:1:too-many-open",
// "remove:1:access-denied"; nothing when the text is not of that form.
std::optional<Injection> ParseInjection(std::string_view text);

class FaultySystem final : public platform::System {
 public:
  FaultySystem(platform::System& inner, std::optional<Injection> injection);

  // One line per call, in order: the call, the file's name, and for reads
  // and writes the bytes asked for and the bytes moved; "!" marks the call
  // made to fail. Written when the process ends.
  void LogTo(std::string path) { log_path_ = std::move(path); }
  // Just before each removal the name to be removed and `name` are
  // exchanged, as another program could do at that moment, and just after
  // it they are exchanged back.
  void ExchangeBeforeRemoval(std::string name) { exchanged_ = std::move(name); }
  // Room set aside ahead is refused, as a file system without fallocate does.
  void RefuseReserving() { reserving_refused_ = true; }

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
  // Counts the call; true when it is the one to fail.
  bool Strikes(Call call);
  template <typename OpenCall>
  platform::Opened Open(std::string_view kind, const std::string& name, OpenCall open);
  void Log(std::string_view call, std::string_view name, bool failed, std::string_view sizes = {});
  std::string NameOf(platform::Handle handle) const;

  platform::System& inner_;
  std::optional<Injection> injection_;
  std::map<Call, int> counts_;
  std::map<std::intptr_t, std::string> names_;
  std::string log_;
  std::string log_path_;
  std::string exchanged_;
  bool reserving_refused_ = false;
};

}  // namespace zento::testing

#endif  // ZENTO_TESTS_FAULTY_FAULTY_SYSTEM_H_
