#include "run/file_setup.h"

#include <algorithm>
#include <array>
#include <optional>

#include "run/driver.h"
#include "textio/console.h"
#include "textio/io.h"
#include "textio/utf8.h"

namespace zento::run {
namespace {

using textio::Disposal;
using textio::FileName;
using textio::OpenMode;
using textio::Position;

constexpr int kFortranUnit = 10;
constexpr int kErrorUnit = 11;
constexpr int kListUnit = 12;

constexpr std::string_view kPrompt = "File name missing or blank - please enter file name\r\n";
// A blank name takes at most this many characters of an argument, and of a
// typed reply.
constexpr std::size_t kArgumentNameLength = 80;
constexpr std::size_t kReplyNameLength = 79;
// A reply is read whole but kept only in part, so a report shows a refused
// reply by its first characters, one more than a name may have, and a mark
// after them where anything but blanks followed.
constexpr std::size_t kReplyShown = kReplyNameLength + 1;
constexpr std::string_view kMoreFollowed = "...";

std::string_view FieldText(const FileNameField& field) {
  return {field.data(), field.size()};
}

// The prompt for a file's name, with the file's number: "UNIT 10? ".
std::string_view Prompt(std::array<char, kPrompt.size() + 16>& text, int unit) {
  std::size_t n = kPrompt.copy(text.data(), kPrompt.size());
  constexpr std::string_view kUnit = "UNIT ";
  n += kUnit.copy(text.data() + n, kUnit.size());
  text[n++] = static_cast<char>('0' + unit / 10);
  text[n++] = static_cast<char>('0' + unit % 10);
  text[n++] = '?';
  text[n++] = ' ';
  return {text.data(), n};
}

// A name and the most characters it could have where it was given, which
// a report of its refusal names.
struct GivenName {
  FileName name;
  std::size_t limit;
};

// What follows `taken`, the first characters of `text`. (Not substr, whose
// range check can throw: see "The Linux program's start" in
// doc/performance.md.)
std::string_view Rest(std::string_view text, std::string_view taken) {
  return {text.data() + taken.size(), text.size() - taken.size()};
}

// The name taken from `given` with at most `limit` characters: it is never
// cut into another name. Where the characters past those hold anything but
// blanks, the name is refused before anything is opened, deleted or written
// under it, and the report shows it as given.
std::string_view WholeName(Run& run, std::string_view given, std::size_t limit, Position refusal) {
  std::string_view taken = textio::FirstCharacters(given, limit);
  if (!textio::TrimBlanks(Rest(given, taken)).empty()) {
    textio::RefuseName(run.io, refusal, textio::TrimBlanks(given), limit);
  }
  return textio::TrimBlanks(taken);
}

// The name a reply gives, refused like an argument's where it is longer
// than a reply may be. The report shows the reply's first kReplyShown
// characters, without the blanks before them, and where anything but blanks
// came after those (kept or not), the blanks they end with and the mark.
std::string_view ReplyName(Run& run, const textio::Reply& reply, Position refusal) {
  std::string_view taken = textio::FirstCharacters(reply.kept, kReplyNameLength);
  if (!reply.longer && textio::TrimBlanks(Rest(reply.kept, taken)).empty()) {
    return textio::TrimBlanks(taken);
  }
  std::string_view shown = textio::FirstCharacters(reply.kept, kReplyShown);
  if (!reply.longer && textio::TrimBlanks(Rest(reply.kept, shown)).empty()) {
    textio::RefuseName(run.io, refusal, textio::TrimBlanks(shown), kReplyNameLength);
  }
  shown.remove_prefix(std::min(shown.find_first_not_of(' '), shown.size()));
  std::array<char, textio::kReplyCapacity + kMoreFollowed.size()> text;
  std::size_t n = shown.copy(text.data(), textio::kReplyCapacity);
  n += kMoreFollowed.copy(text.data() + n, kMoreFollowed.size());
  textio::RefuseName(run.io, refusal, {text.data(), n}, kReplyNameLength);
}

GivenName AskForName(Run& run, int unit, Position position, Position refusal) {
  std::array<char, kPrompt.size() + 16> prompt;
  while (true) {
    run.io.console().WriteDirect(Prompt(prompt, unit), position);
    // Standard input that has ended can never give a name: asking again
    // would ask forever.
    std::optional<textio::Reply> reply = run.io.console().ReadReply(position);
    if (!reply) {
      textio::FailRun(run.io, textio::Failure::kInputExhausted, position, textio::Operation::kRead,
                      "CON");
    }
    std::string_view name = ReplyName(run, *reply, refusal);
    if (!name.empty()) return {FileName(name), kReplyNameLength};
  }
}

// Whether the name is the same name as one of the open inputs.
bool IsOpenName(const Run& run, std::string_view name) {
  return textio::SameName(run.fortran_file.name().view(), name) ||
         textio::SameName(run.error_file.name().view(), name);
}

bool ListFileExists(Run& run, std::string_view name) {
  if (name.empty()) return false;
  return IsOpenName(run, name) || textio::DeviceNamed(name) ||
         run.io.system().Exists(FileName(name).c_str());
}

// The file that standard output writes.
platform::FileId StandardOutputFile(Run& run) {
  return run.io.system().Identify(run.io.system().StandardHandle(platform::Stream::kOutput));
}

// An input that is the file standard output writes would take in the run's
// own console output while it is read. A disk file whose identity cannot be
// read could be any file of the run, and is refused as if it were one.
void RefuseUnsafeInput(Run& run, const textio::TextFile& input, Position position) {
  bool unknown = input.id().regular && !input.id().known;
  if (unknown ||
      (input.id().regular && platform::MayBeSameFile(input.id(), StandardOutputFile(run)))) {
    textio::FailRun(run.io, textio::Failure::kAlreadyOpen, position, textio::Operation::kOpen,
                    input.name().view());
  }
}

// Whether the output list file, as opened, is one of the inputs under
// another name: a path spelled otherwise, a hard or symbolic link, or a
// device whose stream was redirected to it.
bool IsAnInput(const Run& run, const textio::TextFile& list) {
  if (list.device() && !list.id().regular) return false;
  return platform::MayBeSameFile(list.id(), run.fortran_file.id()) ||
         platform::MayBeSameFile(list.id(), run.error_file.id());
}

// Makes room for the output list file where a file of its name exists.
// Another name for the fortran file or the error file is refused as if it
// were the same name, before anything is deleted or written. A regular file
// of its own is deleted, to be created anew with an open that fails if any
// file has taken the name in between, so a swapped name cannot mislead it.
// Anything else (a device, a FIFO, a link) is never removed but written in
// place: it is opened once, checked and truncated through that one open, so
// a name swapped after the check cannot make the run write another file.
enum class OldListFile {
  kRemoved,      // the output list file is still to be created
  kOpenInPlace,  // the output list file is open, empty, where the old one was
};
OldListFile MakeRoomForListFile(Run& run, const GivenName& given) {
  textio::TextFile& list = run.list_file;
  std::string_view name = given.name.view();
  bool in_place = textio::DeviceNamed(name) || !run.io.system().IsRegularFile(given.name.c_str());
  textio::OpenText(run.io, list, name, in_place ? OpenMode::kInPlace : OpenMode::kExisting,
                   Position::kOpenOldListFile, given.limit);
  if (IsAnInput(run, list)) {
    textio::FailRun(run.io, textio::Failure::kAlreadyOpen, Position::kOpenOldListFile,
                    textio::Operation::kOpen, list.name().view());
  }
  if (!in_place) {
    textio::CloseText(run.io, list, Disposal::kDelete, Position::kDeleteOldListFile);
    return OldListFile::kRemoved;
  }
  // Standard output's own file keeps what the console wrote before the run.
  if (!list.device() && !(list.id() == StandardOutputFile(run))) {
    list.Truncate(Position::kCreateListFile);
  }
  return OldListFile::kOpenInPlace;
}

// The name a file is opened under: its argument (`number`) as the field
// holds it, without its leading and trailing blanks, or, when that is empty,
// the next argument, or else what the user types at the file-name prompt.
// A name that the field, the argument's 80 characters or the reply's 79
// would cut is refused at `refusal`.
GivenName NameToOpen(Run& run, const FileNameField& field, int number, int unit, Position position,
                     Position refusal) {
  if (!textio::TrimBlanks(FieldText(field)).empty()) {
    std::string_view given = run.arguments[static_cast<std::size_t>(number - 1)];
    return {FileName(WholeName(run, given, kFileNameFieldLength, refusal)), kFileNameFieldLength};
  }
  std::size_t next = static_cast<std::size_t>(run.NextArgument++);
  if (next <= run.arguments.size()) {
    std::string_view name = WholeName(run, run.arguments[next - 1], kArgumentNameLength, refusal);
    if (!name.empty()) return {FileName(name), kArgumentNameLength};
  }
  return AskForName(run, unit, position, refusal);
}

// A new file that is an input all the same (a stream of it, on NTFS) is
// removed again, before anything is written to it.
void RefuseCreatedInput(Run& run) {
  textio::TextFile& list = run.list_file;
  if (list.device() || !IsAnInput(run, list)) return;
  FileName name = list.name();
  textio::CloseText(run.io, list, Disposal::kKeep, Position::kCreateListFile);
  // Nothing is spared: the file just created has the input's identity
  // (that is how it was found), so sparing the inputs would keep it. Only a
  // stream of an input can be such a file (a new file of its own is never
  // an input), and Windows deletes it through one handle where it is: a
  // stream cannot be moved away from its file, nor anything else to its name.
  (void)run.io.system().Remove(name.c_str(), {});
  textio::FailRun(run.io, textio::Failure::kAlreadyOpen, Position::kCreateListFile,
                  textio::Operation::kOpen, name.view());
}

}  // namespace

void OpenFiles(Run& run) {
  GivenName fortran = NameToOpen(run, run.FortranFileName, 1, kFortranUnit,
                                 Position::kOpenFortranFile, Position::kOpenFortranFile);
  textio::OpenText(run.io, run.fortran_file, fortran.name.view(), OpenMode::kRead,
                   Position::kOpenFortranFile, fortran.limit);
  RefuseUnsafeInput(run, run.fortran_file, Position::kOpenFortranFile);
  GivenName error = NameToOpen(run, run.ErrorFileName, 2, kErrorUnit, Position::kOpenErrorFile,
                               Position::kOpenErrorFile);
  textio::OpenText(run.io, run.error_file, error.name.view(), OpenMode::kRead,
                   Position::kOpenErrorFile, error.limit);
  RefuseUnsafeInput(run, run.error_file, Position::kOpenErrorFile);
  // A name the blank-name rule supplies is replaced like one given on the
  // command line, unless it is an open file's name: then the creation
  // refuses it. However it was supplied, a name that would be cut is
  // refused where the old file would be opened.
  bool supplied = textio::TrimBlanks(FieldText(run.ListFileName)).empty();
  GivenName list = NameToOpen(run, run.ListFileName, 3, kListUnit, Position::kCreateListFile,
                              Position::kOpenOldListFile);
  bool replace =
      !(supplied && IsOpenName(run, list.name.view())) && ListFileExists(run, list.name.view());
  if (replace && MakeRoomForListFile(run, list) == OldListFile::kOpenInPlace) return;
  textio::OpenText(run.io, run.list_file, list.name.view(), OpenMode::kCreate,
                   Position::kCreateListFile, list.limit);
  RefuseCreatedInput(run);
}

void EndRun(Run& run) {
  textio::CloseText(run.io, run.fortran_file, Disposal::kKeep, Position::kCloseFortranFile);
  textio::CloseText(run.io, run.error_file, Disposal::kKeep, Position::kCloseErrorFile);
  textio::CloseText(run.io, run.list_file, Disposal::kKeep, Position::kCloseListFile);
  StopRun(run);
}

}  // namespace zento::run
