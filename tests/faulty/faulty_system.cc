/*
 * Passes system calls on to an inner platform::System while making one picked call fail, and swaps
 * the steps of a file's removal for ones that fail or meddle on request. Option text becomes an
 * Injection or a StepFailure in the two parsers. Opens, reads, writes and removals go through
 * Strikes before the inner system is asked, and Log gathers the lines that EndProcess writes out.
 * The removal steps work apart from that object: ChangeRemovalSteps saves the host's table in
 * `host_steps` and fills it with lambdas that capture nothing and find their settings in
 * `changes`. It has to run before the first removal.
 */
#include "faulty/faulty_system.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <vector>

#include "platform/posix_removal.h"

namespace zento::testing {
namespace {

struct Named {
  std::string_view name;
  platform::Fault fault;
};

// The words allowed as the third part of an injection; a fault without an entry here cannot be
// asked for by text.
constexpr Named kFaults[] = {
    {"read-error", platform::Fault::kReadError},
    {"disk-full", platform::Fault::kDiskFull},
    {"write-refused", platform::Fault::kWriteRefused},
    {"too-many-open", platform::Fault::kTooManyOpen},
    {"invalid", platform::Fault::kInvalid},
    {"access-denied", platform::Fault::kAccessDenied},
    {"not-found", platform::Fault::kNotFound},
};

constexpr std::pair<std::string_view, Call> kCalls[] = {
    {"open", Call::kOpen},
    {"read", Call::kRead},
    {"write", Call::kWrite},
    {"remove", Call::kRemove},
};

// Cuts at every colon and keeps empty parts: "read:3:read-error" gives three, "a:" gives "a" and
// "", and empty text gives one empty part. The parts point into `text`, which must outlive them.
std::vector<std::string_view> Split(std::string_view text) {
  std::vector<std::string_view> parts;
  while (true) {
    std::size_t colon = text.find(':');
    // Without a colon the length is npos, so the last part takes all that is left.
    parts.push_back(text.substr(0, colon));
    if (colon == std::string_view::npos) {
      return parts;
    }
    text.remove_prefix(colon + 1);
  }
}

template <typename Number>
bool ParseNumber(std::string_view text, Number& number) {
  // from_chars stops at the first character that is no digit, so the end is checked too: "3x"
  // would otherwise pass as 3. A number too large for the type is refused through `error`.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size();
}

constexpr std::pair<std::string_view, int> kErrors[] = {
    {"EINVAL", EINVAL}, {"EEXIST", EEXIST},   {"EIO", EIO},
    {"EACCES", EACCES}, {"EPERM", EPERM},     {"ENOENT", ENOENT},
    {"ENOSPC", ENOSPC}, {"ENOTDIR", ENOTDIR}, {"ENOTTY", ENOTTY},
};

// Each name must match the string its wrapper in ChangeRemovalSteps hands to Fails; otherwise the
// option would be accepted and never strike. The keeps_owners step is absent because `no_owners`
// governs it.
constexpr std::string_view kSteps[] = {
    "look",  "make-directory", "open-directory", "check-directory", "directory-flags",  "move-in",
    "check", "unlink",         "move-back",      "link-back",       "remove-directory",
};

// What the wrapped steps do; set once, before the run begins.
platform::RemovalSteps host_steps;
// Read by all the wrapped steps and also written by them: Fails counts here, and FillMadeDirectory
// clears the name it has used.
RemovalChanges changes;

// -1 with errno set when the step is the one made to fail.
bool Fails(std::string_view step) {
  // Entries for the same step are used up in order. With make-directory:EEXIST:1 and then
  // make-directory:EIO:1, the first call gets EEXIST, the second EIO, and the third reaches the
  // host. An entry whose `times` is 0 never runs out, so it hides later ones for its step.
  for (StepFailure& failure : changes.failures) {
    if (failure.step == step && (failure.times == 0 || failure.failed < failure.times)) {
      ++failure.failed;
      errno = failure.error;
      return true;
    }
  }
  return false;
}

// What another user who owns the directory `at` can do between the making
// of the run's directory and its opening: take it away and put an empty
// directory of its own under its name.
void ReplaceMadeDirectory(int at, const char* name) {
  struct stat parent {};
  // The tests run from left to right, so nothing is made unless the old directory is gone.
  // unlinkat removes only an empty directory.
  if (::fstat(at, &parent) != 0 || ::unlinkat(at, name, AT_REMOVEDIR) != 0 ||
      ::mkdirat(at, name, 0777) != 0) {
    return;
  }
  // Giving the directory to another user needs privilege. The result is ignored, so without it the
  // new directory simply stays with the process's own user.
  uid_t owner = changes.replacing_owner.value_or(parent.st_uid);
  (void)::fchownat(at, name, owner, parent.st_gid, AT_SYMLINK_NOFOLLOW);
}

// What another program of the run's user can do then: put a file in it.
void FillMadeDirectory(int at, const char* name) {
  int own = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (own < 0) return;
  // O_EXCL keeps a file that is already there from being opened in its place.
  int fd = ::openat(own, changes.name_in_made_directory->c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
  ::close(own);
  // Clearing the name limits this to one directory, even if the file could not be made. A
  // directory that could not be opened returns earlier and leaves the name for the next one.
  changes.name_in_made_directory.reset();
}

}  // namespace

std::optional<StepFailure> ParseStepFailure(std::string_view text) {
  std::vector<std::string_view> parts = Split(text);
  if (parts.size() != 2 && parts.size() != 3) return std::nullopt;
  StepFailure failure;
  // A written count must be at least 1. Zero means "every time" inside StepFailure, and the text
  // asks for that by leaving the third part out.
  if (parts.size() == 3 && (!ParseNumber(parts[2], failure.times) || failure.times <= 0)) {
    return std::nullopt;
  }
  for (std::string_view step : kSteps) {
    if (parts[0] == step) failure.step = step;
  }
  for (const auto& [name, error] : kErrors) {
    if (parts[1] == name) failure.error = error;
  }
  // An empty step or a zero error shows that the word was in neither table; none of the listed
  // errno values is 0.
  if (failure.step.empty() || failure.error == 0) return std::nullopt;
  return failure;
}

void ChangeRemovalSteps(const RemovalChanges& wanted) {
  changes = wanted;
  platform::RemovalSteps& steps = platform::HostRemovalSteps();
  // The host's steps must be copied before any is replaced, since the wrappers call them through
  // this copy. A second call would save the wrappers themselves, and each would then call itself
  // without end.
  host_steps = steps;
  steps.look = [](int at, const char* name, struct stat* st) {
    return Fails("look") ? -1 : host_steps.look(at, name, st);
  };
  steps.make_directory = [](int at, const char* name) {
    if (Fails("make-directory")) return -1;
    int made = host_steps.make_directory(at, name);
    // The replacing comes before the filling, so that with both asked for the file lands in the
    // new directory and not in the one taken away.
    if (made == 0 && changes.replace_made_directory) ReplaceMadeDirectory(at, name);
    if (made == 0 && changes.name_in_made_directory) FillMadeDirectory(at, name);
    return made;
  };
  steps.open_directory = [](int at, const char* name) {
    return Fails("open-directory") ? -1 : host_steps.open_directory(at, name);
  };
  steps.check_directory = [](int own, struct stat* made, struct stat* parent) {
    return Fails("check-directory") ? -1 : host_steps.check_directory(own, made, parent);
  };
  // Answers 0 instead of -1: the step itself works and reports that no owners are kept.
  steps.keeps_owners = [](int at) { return changes.no_owners ? 0 : host_steps.keeps_owners(at); };
  steps.directory_flags = [](int at, int* flags) {
    return Fails("directory-flags") ? -1 : host_steps.directory_flags(at, flags);
  };
  steps.move_in = [](int at, const char* name, int own, const char* to) {
    if (Fails("move-in")) return -1;
    int moved = host_steps.move_in(at, name, own, to);
    if (moved != 0) return moved;
    if (changes.taken_when_away) {
      int fd = ::openat(at, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd >= 0) {
        (void)::write(fd, changes.taken_when_away->data(), changes.taken_when_away->size());
        ::close(fd);
      }
    }
    // Sent after the file above has been made, so a handler already finds the name taken again
    // when both changes are asked for.
    if (changes.signal_when_away != 0) ::kill(::getpid(), changes.signal_when_away);
    return 0;
  };
  steps.check = [](int own, const char* name, struct stat* st) {
    return Fails("check") ? -1 : host_steps.check(own, name, st);
  };
  steps.unlink = [](int own, const char* name) {
    return Fails("unlink") ? -1 : host_steps.unlink(own, name);
  };
  steps.move_back = [](int own, const char* name, int at, const char* to) {
    // Tested before Fails, so while rename flags are refused a "move-back" entry is neither used
    // nor counted.
    if (changes.no_rename_flags) {
      errno = EINVAL;
      return -1;
    }
    return Fails("move-back") ? -1 : host_steps.move_back(own, name, at, to);
  };
  steps.link_back = [](int own, const char* name, int at, const char* to) {
    return Fails("link-back") ? -1 : host_steps.link_back(own, name, at, to);
  };
  steps.remove_directory = [](int at, const char* name) {
    return Fails("remove-directory") ? -1 : host_steps.remove_directory(at, name);
  };
}

// Takes call:number:fault with an optional byte count. "write:2:disk-full:10" makes the second
// write fail with kDiskFull after 10 bytes of its block.
std::optional<Injection> ParseInjection(std::string_view text) {
  std::vector<std::string_view> parts = Split(text);
  if (parts.size() < 3 || parts.size() > 4) {
    return std::nullopt;
  }
  Injection injection;
  bool call_known = false;
  for (const auto& [name, call] : kCalls) {
    if (parts[0] == name) {
      injection.call = call;
      call_known = true;
    }
  }
  bool fault_known = false;
  for (const Named& entry : kFaults) {
    if (parts[2] == entry.name) {
      injection.fault = entry.fault;
      fault_known = true;
    }
  }
  // Counting starts at 1, so a number of 0 would never match a call and is refused.
  if (!call_known || !fault_known || !ParseNumber(parts[1], injection.at) || injection.at < 1) {
    return std::nullopt;
  }
  // The byte count is accepted after any call, but only Write looks at it.
  if (parts.size() == 4 && !ParseNumber(parts[3], injection.store)) {
    return std::nullopt;
  }
  return injection;
}

FaultySystem::FaultySystem(platform::System& inner, std::optional<Injection> injection)
    : inner_(inner), injection_(injection) {
  names_[inner.StandardHandle(platform::Stream::kInput).value] = "<stdin>";
  names_[inner.StandardHandle(platform::Stream::kOutput).value] = "<stdout>";
  names_[inner.StandardHandle(platform::Stream::kError).value] = "<stderr>";
}

// Counts even when there is no injection. The match is exact: with `at` 3, calls 1 and 2 pass, the
// third fails and the fourth passes again, so a caller that tries once more gets through.
bool FaultySystem::Strikes(Call call) {
  int n = ++counts_[call];
  return injection_ && injection_->call == call && injection_->at == n;
}

// Builds one line such as "write a.lst 512 10 !", where the sizes and the mark appear only when
// they apply.
void FaultySystem::Log(std::string_view call, std::string_view name, bool failed,
                       std::string_view sizes) {
  log_.append(call).append(" ").append(name);
  if (!sizes.empty()) {
    log_.append(" ").append(sizes);
  }
  if (failed) {
    log_.append(" !");
  }
  log_.append("\n");
}

std::string FaultySystem::NameOf(platform::Handle handle) const {
  auto it = names_.find(handle.value);
  return it == names_.end() ? "<unknown>" : it->second;
}

// Each open is counted before it is passed on; the one made to fail never
// reaches the system, so nothing is opened or created by it.
template <typename OpenCall>
platform::Opened FaultySystem::Open(std::string_view kind, const std::string& name, OpenCall open) {
  if (Strikes(Call::kOpen)) {
    Log(kind, name, true);
    return platform::Opened{platform::Handle{}, injection_->fault};
  }
  platform::Opened opened = open();
  // Only a handle that was really opened gets a name. A failure of the inner system's own is
  // logged without "!", which is kept for the injected one.
  if (opened.fault == platform::Fault::kNone) {
    names_[opened.handle.value] = name;
  }
  Log(kind, name, false);
  return opened;
}

platform::Opened FaultySystem::OpenForReading(const char* name) {
  return Open("open-read", name, [&] { return inner_.OpenForReading(name); });
}

platform::Opened FaultySystem::OpenExisting(const char* name) {
  return Open("open-existing", name, [&] { return inner_.OpenExisting(name); });
}

platform::Opened FaultySystem::CreateNew(const char* name) {
  return Open("create", name, [&] { return inner_.CreateNew(name); });
}

platform::Opened FaultySystem::OpenInPlace(const char* name) {
  return Open("open-in-place", name, [&] { return inner_.OpenInPlace(name); });
}

// Neither counted nor logged, so it does not shift the number of any injected call.
platform::Fault FaultySystem::Truncate(platform::Handle handle) {
  return inner_.Truncate(handle);
}

platform::Opened FaultySystem::OpenDevice(platform::Device device) {
  return Open("open-device", "<device>", [&] { return inner_.OpenDevice(device); });
}

bool FaultySystem::IsStandardStream(platform::Handle handle) {
  return inner_.IsStandardStream(handle);
}

bool FaultySystem::Exists(const char* name) {
  return inner_.Exists(name);
}

bool FaultySystem::IsRegularFile(const char* name) {
  return inner_.IsRegularFile(name);
}

platform::FileId FaultySystem::Identify(platform::Handle handle) {
  return inner_.Identify(handle);
}

platform::Transfer FaultySystem::Read(platform::Handle handle, void* buffer, std::size_t size) {
  bool fails = Strikes(Call::kRead);
  // An injected failure leaves the buffer and the file's position alone, as the inner system is
  // not asked.
  platform::Transfer got =
      fails ? platform::Transfer{0, injection_->fault} : inner_.Read(handle, buffer, size);
  Log("read", NameOf(handle), fails, std::to_string(size) + " " + std::to_string(got.count));
  return got;
}

platform::Transfer FaultySystem::Write(platform::Handle handle, const void* bytes,
                                       std::size_t size) {
  bool fails = Strikes(Call::kWrite);
  platform::Transfer done;
  if (!fails) {
    done = inner_.Write(handle, bytes, size);
  } else {
    // The system may have stored part of the block before it found no room.
    std::size_t stored = std::min(injection_->store, size);
    // With nothing to store the inner system is not called at all. A `store` larger than the block
    // was cut to the block's size above.
    if (stored > 0) {
      done = inner_.Write(handle, bytes, stored);
    }
    // Set last, so the injected fault replaces whatever the partial write reported while its count
    // is kept.
    done.fault = injection_->fault;
  }
  Log("write", NameOf(handle), fails, std::to_string(size) + " " + std::to_string(done.count));
  return done;
}

void FaultySystem::Close(platform::Handle handle) {
  // The system may give the same handle value to a later open, so the old name must not linger.
  names_.erase(handle.value);
  inner_.Close(handle);
}

platform::Removal FaultySystem::Remove(const char* name, std::span<const platform::FileId> spared) {
  bool fails = Strikes(Call::kRemove);
  // Logged before the removal is tried, so "!" tells of the injected failure and not of a refusal
  // by the inner system.
  Log("remove", name, fails);
  if (fails) {
    return {injection_->fault};
  }
  auto exchange = [&] {
    if (!exchanged_.empty()) {
      (void)::renameat2(AT_FDCWD, name, AT_FDCWD, exchanged_.c_str(), RENAME_EXCHANGE);
    }
  };
  exchange();
  platform::Removal removal = inner_.Remove(name, spared);
  // RENAME_EXCHANGE needs both names to exist. If the removal took `name` away, this swap fails
  // and is ignored, and the file first found under `name` stays under `exchanged_`.
  exchange();
  return removal;
}

platform::Handle FaultySystem::StandardHandle(platform::Stream stream) {
  return inner_.StandardHandle(stream);
}

bool FaultySystem::IsTerminal(platform::Handle handle) {
  return inner_.IsTerminal(handle);
}

void FaultySystem::GiveBackRoom(platform::Handle handle, std::uint64_t size) {
  Log("give-back", NameOf(handle), false, std::to_string(size));
  inner_.GiveBackRoom(handle, size);
}

void FaultySystem::Reserve(platform::Handle handle, std::uint64_t offset, std::uint64_t length) {
  if (reserving_refused_) return;
  inner_.Reserve(handle, offset, length);
}

void FaultySystem::EndProcess(int status) {
  // The log is written before the inner system is told to exit, and straight through ::open, so
  // writing it adds no count and no line. If it cannot be opened, the process still ends with the
  // same status.
  if (!log_path_.empty()) {
    int fd = ::open(log_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
      (void)::write(fd, log_.data(), log_.size());
      ::close(fd);
    }
  }
  inner_.Exit(status);
}

}  // namespace zento::testing
