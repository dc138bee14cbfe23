#include "run/file_setup.h"

#include <array>
#include <string>

#include "run/driver.h"
#include "textio/console.h"
#include "textio/run_end.h"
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

std::string_view FieldText(const FileNameField& field) {
  return {field.data(), field.size()};
}

// One reply from standard input: the bytes up to a line end, without it.
// Reading stops at the LF, so replies piped in one per line are taken one at
// a time. False when standard input has ended or failed before any byte.
bool ReadReply(Run& run, std::string& reply, Position position) {
  platform::System& system = run.io.system;
  platform::Handle input = system.StandardHandle(platform::Stream::kInput);
  reply.clear();
  while (true) {
    char c;
    platform::Transfer got = system.Read(input, &c, 1);
    if (got.fault != platform::Fault::kNone) {
      textio::FailRun(run.io, textio::Failure::kReadError, position, textio::Operation::kRead,
                      "CON");
    }
    if (got.count == 0) return !reply.empty();
    if (c == '\n') break;
    reply += c;
  }
  if (!reply.empty() && reply.back() == '\r') reply.pop_back();
  return true;
}

FileName AskForName(Run& run, int unit, Position position) {
  std::string reply;
  while (true) {
    std::string prompt(kPrompt);
    prompt.append("UNIT ").append(std::to_string(unit)).append("? ");
    textio::WriteDirect(run.io, prompt, position);
    textio::FlushStandardOutput(run.io, position);
    // Standard input that has ended can never give a name: asking again
    // would ask forever.
    if (!ReadReply(run, reply, position)) {
      textio::FailRun(run.io, textio::Failure::kInputExhausted, position, textio::Operation::kRead,
                      "CON");
    }
    std::string_view name = textio::TrimBlanks(textio::FirstCharacters(reply, kReplyNameLength));
    if (!name.empty()) return FileName(name);
  }
}

bool ListFileExists(Run& run, std::string_view name) {
  if (name.empty()) return false;
  for (const textio::TextFile* file : {&run.fortran_file, &run.error_file}) {
    if (textio::SameName(file->name.view(), name)) return true;
  }
  return textio::DeviceNamed(name) || run.io.system.Exists(FileName(name).c_str());
}

// Removes the old output list file. Another name for the fortran file or the
// error file (a path spelled otherwise, a hard or symbolic link) is refused
// as if it were the same name, before anything is deleted. Tells whether the
// name stays in place to be written where it is: a device, a FIFO or a link
// is never removed.
bool RemoveOldListFile(Run& run, std::string_view name) {
  textio::TextFile& old = run.list_file;
  textio::OpenText(run.io, old, name, OpenMode::kExisting, Position::kOpenOldListFile);
  if (old.id == run.fortran_file.id || old.id == run.error_file.id) {
    textio::FailRun(run.io, textio::Failure::kAlreadyOpen, Position::kOpenOldListFile,
                    textio::Operation::kOpen, old.name.view());
  }
  bool in_place = !old.device && !run.io.system.IsRegularFile(old.name.c_str());
  textio::CloseText(run.io, old, Disposal::kDelete, Position::kDeleteOldListFile);
  return in_place;
}

}  // namespace

FileName NameToOpen(Run& run, const FileNameField& field, int unit, Position position) {
  std::string_view name = textio::TrimBlanks(FieldText(field));
  if (!name.empty()) return FileName(name);
  std::size_t next = static_cast<std::size_t>(run.NextArgument++);
  if (next <= run.arguments.size()) {
    name =
        textio::TrimBlanks(textio::FirstCharacters(run.arguments[next - 1], kArgumentNameLength));
    if (!name.empty()) return FileName(name);
  }
  return AskForName(run, unit, position);
}

void OpenFiles(Run& run) {
  FileName fortran = NameToOpen(run, run.FortranFileName, kFortranUnit, Position::kOpenFortranFile);
  textio::OpenText(run.io, run.fortran_file, fortran.view(), OpenMode::kRead,
                   Position::kOpenFortranFile);
  FileName error = NameToOpen(run, run.ErrorFileName, kErrorUnit, Position::kOpenErrorFile);
  textio::OpenText(run.io, run.error_file, error.view(), OpenMode::kRead, Position::kOpenErrorFile);
  std::string_view old_name = textio::TrimBlanks(FieldText(run.ListFileName));
  bool in_place = ListFileExists(run, old_name) && RemoveOldListFile(run, old_name);
  FileName list = NameToOpen(run, run.ListFileName, kListUnit, Position::kCreateListFile);
  textio::OpenText(run.io, run.list_file, list.view(),
                   in_place ? OpenMode::kInPlace : OpenMode::kCreate, Position::kCreateListFile);
}

void EndRun(Run& run) {
  textio::CloseText(run.io, run.fortran_file, Disposal::kKeep, Position::kCloseListFile);
  textio::CloseText(run.io, run.error_file, Disposal::kKeep, Position::kCloseListFile);
  textio::CloseText(run.io, run.list_file, Disposal::kKeep, Position::kCloseListFile);
  StopRun(run);
}

}  // namespace zento::run
