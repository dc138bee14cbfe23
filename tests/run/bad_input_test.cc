// Bad input tried on purpose: binary files, huge lines, no line ends, a flood
// of messages, every number field the scanner refuses, inputs that are empty
// pipes or unreadable, and file names of every awkward kind. Each run must
// end with a listing or with a clear failure report, never with a crash or a
// hang, and never with a changed input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "support/program.h"
#include "support/temp_dir.h"
#include "support/text.h"

namespace zento::testing {
namespace {

// A run that hangs is ended after this many seconds and fails its test.
constexpr unsigned kTimeLimit = 60;  // long enough for a slow machine under valgrind

Outcome RunLimited(const std::vector<std::string>& arguments, const std::string& directory) {
  Invocation invocation;
  invocation.arguments = arguments;
  invocation.directory = directory;
  invocation.time_limit = kTimeLimit;
  Outcome outcome = RunCommand(invocation);
  EXPECT_TRUE(outcome.started) << outcome.err;
  return outcome;
}

// zento run by bash, for the process substitutions of a user's shell.
Outcome RunInShell(const std::string& command, const std::string& directory) {
  Invocation invocation;
  invocation.program = "/bin/bash";
  invocation.arguments = {"-c", std::string("exec ") + ZENTO_BINARY + " " + command};
  invocation.directory = directory;
  invocation.time_limit = kTimeLimit;
  Outcome outcome = RunCommand(invocation);
  EXPECT_TRUE(outcome.started) << outcome.err;
  return outcome;
}

std::vector<std::string> CrlfLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "a line without CR LF at the end of the listing";
      break;
    }
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// A listing without messages: lines of 8 to 79 characters numbered 1, 2, 3...
void ExpectNumberedLines(const std::string& listing) {
  std::vector<std::string> lines = CrlfLines(listing);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE("listing line " + std::to_string(i + 1));
    EXPECT_GE(lines[i].size(), 8U);
    EXPECT_LE(lines[i].size(), 79U);
    EXPECT_EQ(lines[i].substr(0, 7), NumberColumns(static_cast<int>(i + 1)));
  }
}

// A run over inputs no compiler wrote: a listing, or a report that a number
// field could not be read.
void ExpectListingOrNumberReport(const Outcome& run) {
  if (run.status == 0) {
    EXPECT_EQ(run.err, "");
    return;
  }
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.starts_with("\r\nzento(85) : run-time error F") ||
              run.err.starts_with("\r\nzento(113) : run-time error F"))
      << run.err;
  EXPECT_NE(run.err.find(": READ(internal)\r\n- "), std::string::npos) << run.err;
}

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    c = static_cast<char>(generator() & 0xff);
  }
  return bytes;
}

constexpr std::string_view kFortran = "      PROGRAM T\r\n      END\r\n";
constexpr std::string_view kListing = "     1       PROGRAM T\r\n     2       END\r\n";
constexpr std::string_view kErrors = "compiling\r\n";

TEST(BadInput, BinaryFilesAsFortranFileAndErrorFile) {
  TempDir dir;
  std::filesystem::copy_file("/bin/true", dir / "true.bin");
  const std::string executable = ReadFile(dir / "true.bin");
  dir.Write("random.bin", RandomBytes(std::size_t{64} * 1024, 7));
  dir.Write("a.for", kFortran);
  dir.Write("a.err", kErrors);
  for (const std::string binary : {"true.bin", "random.bin"}) {
    SCOPED_TRACE(binary);
    const std::string bytes = ReadFile(dir / binary);

    Outcome as_fortran = RunLimited({binary, "a.err", "a.lst"}, dir.path().string());
    EXPECT_EQ(as_fortran.status, 0) << as_fortran.err;
    EXPECT_EQ(as_fortran.err, "");
    ExpectNumberedLines(ReadFile(dir / "a.lst"));

    Outcome as_errors = RunLimited({"a.for", binary, "b.lst"}, dir.path().string());
    ExpectListingOrNumberReport(as_errors);
    EXPECT_EQ(ReadFile(dir / binary), bytes);
  }
  EXPECT_EQ(ReadFile(dir / "true.bin"), executable);
}

TEST(BadInput, LinesOfOneMegabyte) {
  TempDir dir;
  const std::string huge(1 << 20, 'x');
  dir.Write("a.for", huge + "\r\n      END\r\n");
  const std::string message = "A.FOR(1) : " + huge;
  dir.Write("a.err", message + "\r\n" + huge + " A.FOR(2) : beyond column 80\r\n");

  Outcome run = RunLimited({"a.for", "a.err", "a.lst"}, dir.path().string());

  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "a.lst"), NumberColumns(1) + std::string(72, 'x') + "\r\n" +
                                         message.substr(0, 80) + "\r\n" + NumberColumns(2) +
                                         "      END\r\n");
  // Each echo is a blank and 80 characters: 79 on one console line, 2 on
  // the next.
  const std::string message_echo = " " + message.substr(0, 80);
  const std::string plain_echo = " " + huge.substr(0, 80);
  EXPECT_EQ(run.out, message_echo.substr(0, 79) + "\r\n" + message_echo.substr(79) + "\r\n" +
                         plain_echo.substr(0, 79) + "\r\n" + plain_echo.substr(79) +
                         "\r\n \r\n\r\n");
}

TEST(BadInput, FilesWithoutAnyLineEnd) {
  TempDir dir;
  dir.Write("a.for", "      END");
  dir.Write("a.err", "A.FOR(1) : the last line");

  Outcome run = RunLimited({"a.for", "a.err", "a.lst"}, dir.path().string());

  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "a.lst"),
            NumberColumns(1) + "      END\r\nA.FOR(1) : the last line\r\n");
  EXPECT_EQ(run.out, " A.FOR(1) : the last line\r\n \r\n\r\n");
}

// Ten thousand messages for one line, the first of two or the middle one of
// three: all of them follow it, in order, and every one is shown.
TEST(BadInput, TenThousandMessagesForOneLine) {
  struct Case {
    int lines;  // of the fortran file
    int named;  // the line every message names
  };
  for (const Case c : {Case{2, 1}, Case{3, 2}}) {
    SCOPED_TRACE("line " + std::to_string(c.named) + " of " + std::to_string(c.lines));
    TempDir dir;
    std::string fortran;
    for (int n = 1; n <= c.lines; ++n) fortran += "      X = " + std::to_string(n) + "\r\n";
    dir.Write("a.for", fortran);
    std::string errors;
    std::string echo;
    for (int i = 1; i <= 10000; ++i) {
      std::string line =
          "A.FOR(" + std::to_string(c.named) + ") : error F2000: message " + std::to_string(i);
      errors += line + "\r\n";
      echo += " " + line + "\r\n";
    }
    dir.Write("a.err", errors);
    std::string listing;
    for (int n = 1; n <= c.lines; ++n) {
      listing += NumberColumns(n) + "      X = " + std::to_string(n) + "\r\n";
      if (n == c.named) listing += errors;
    }

    Outcome run = RunLimited({"a.for", "a.err", "a.lst"}, dir.path().string());

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(dir / "a.lst"), listing);
    EXPECT_EQ(run.out, echo + " \r\n\r\n");
    EXPECT_EQ(ReadFile(dir / "a.for"), fortran);
    EXPECT_EQ(ReadFile(dir / "a.err"), errors);
  }
}

struct RefusedField {
  std::string field;
  int failure;
};

// Every form of number field the scanner refuses, in the first fetch and in
// a later one: the line is shown, the run ends with the report for the
// number before any later line is read, and the output list file keeps what
// was written before.
TEST(BadInput, EveryRefusedNumberField) {
  const std::vector<RefusedField> fields = {
      {"1.5", 6101},   {"12A", 6101},   {"x", 6101},   {"+-1", 6101},  {"1-", 6101},
      {"1 +", 6101},   {"#G", 6101},    {"2#2", 6101}, {"8#9", 6101},  {"Z", 6101},
      {"1\x1a", 6101}, {"16#1#", 6302}, {"##", 6302},  {"#1#2", 6302}, {"1#1", 6303},
      {"37#1", 6303},  {"-99#0", 6303}, {"40#", 6303}, {"40#1", 6303},
  };
  TempDir dir;
  dir.Write("a.for", "      X = 1\r\n      END\r\n");
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const RefusedField& f = fields[i];
    SCOPED_TRACE(f.field);
    const std::string bad = "A.FOR(" + f.field + ") : refused";
    const std::string good = "A.FOR(1) : read";

    // The first fetch, whether the line is the error file's first or
    // follows a plain line.
    for (const std::string plain : {"", "plain\r\n"}) {
      dir.Write("first.err", plain + Crlf({bad, good}));
      Outcome first = RunLimited({"a.for", "first.err", "a.lst"}, dir.path().string());
      EXPECT_EQ(first.status, 1);
      EXPECT_EQ(first.err, Report(85, f.failure, "READ", "internal"));
      EXPECT_EQ(first.out, (plain.empty() ? "" : " plain\r\n") + Crlf({" " + bad}));
      EXPECT_EQ(ReadFile(dir / "a.lst"), "");
    }

    // Each failure number once more in a later fetch.
    if (i > 0 && fields[i - 1].failure == f.failure) {
      continue;
    }
    dir.Write("later.err", Crlf({good, bad, "after"}));
    Outcome later = RunLimited({"a.for", "later.err", "a.lst"}, dir.path().string());
    EXPECT_EQ(later.status, 1);
    EXPECT_EQ(later.err, Report(113, f.failure, "READ", "internal"));
    EXPECT_EQ(later.out, Crlf({" " + good, " " + bad}));
    EXPECT_EQ(ReadFile(dir / "a.lst"), Crlf({NumberColumns(1) + "      X = 1", good}));
  }
}

// `zento a.for <(true) a.lst`: the shell hands over a pipe whose writer has
// closed without writing. That is an empty input, not a wait for ever.
TEST(BadInput, ProcessSubstitutionThatWritesNothing) {
  TempDir dir;
  dir.Write("a.for", kFortran);
  dir.Write("a.err", kErrors);

  Outcome errors = RunInShell("a.for <(true) a.lst", dir.path().string());
  EXPECT_EQ(errors.status, 0) << errors.err;
  EXPECT_EQ(errors.err, "");
  EXPECT_EQ(errors.out, " \r\n");
  EXPECT_EQ(ReadFile(dir / "a.lst"), kListing);

  Outcome fortran = RunInShell("<(true) a.err b.lst", dir.path().string());
  EXPECT_EQ(fortran.status, 0) << fortran.err;
  EXPECT_EQ(fortran.out, " compiling\r\n \r\n\r\n");
  EXPECT_EQ(ReadFile(dir / "b.lst"), "");
}

// A FIFO whose writer opens it and closes it again without writing.
TEST(BadInput, FifoWhoseWriterClosesWithoutWriting) {
  TempDir dir;
  dir.Write("a.for", kFortran);
  dir.Write("a.err", kErrors);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"a.for", "fifo", "a.lst"},
        std::vector<std::string>{"fifo", "a.err", "b.lst"}}) {
    SCOPED_TRACE(arguments[0]);
    std::filesystem::remove(dir / "fifo");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      alarm(30);  // should the program never open the FIFO
      int fd = ::open((dir / "fifo").c_str(), O_WRONLY);
      _exit(fd < 0 ? 1 : (::close(fd), 0));
    }
    Outcome run = RunLimited(arguments, dir.path().string());
    int status = 0;
    waitpid(writer, &status, 0);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo"));
  }
  EXPECT_EQ(ReadFile(dir / "a.lst"), kListing);
  EXPECT_EQ(ReadFile(dir / "b.lst"), "");
}

// As root, zento runs as the user nobody, so that the permission bits below
// mean what they say.
Outcome RunAsNobody(const std::vector<std::string>& arguments, const std::string& directory) {
  Invocation invocation;
  invocation.arguments = arguments;
  invocation.directory = directory;
  invocation.time_limit = kTimeLimit;
  invocation.unprivileged = true;
  return RunCommand(invocation);
}

TEST(BadInput, UnreadableInputForAnOrdinaryUser) {
  TempDir dir;
  // nobody must be able to reach the files, only not read them.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
  dir.Write("a.for", kFortran);
  dir.Write("a.err", kErrors);
  dir.Write("a.lst", "old listing\r\n");
  dir.Write("secret.for", kFortran);
  dir.Write("secret.err", kErrors);
  for (const char* name : {"secret.for", "secret.err"}) {
    ::chmod((dir / name).c_str(), 0);
  }
  for (const char* name : {"a.for", "a.err", "a.lst"}) {
    ::chmod((dir / name).c_str(), 0666);
  }
  struct stat st {};
  ASSERT_EQ(::stat((dir / "secret.for").c_str(), &st), 0);
  ASSERT_EQ(st.st_mode & 0777, 0U);  // no one but root may read it

  Outcome fortran = RunAsNobody({"secret.for", "a.err", "a.lst"}, dir / "");
  if (!fortran.started) {
    GTEST_SKIP() << "cannot run as an unprivileged user (nobody) here: " << fortran.err;
  }
  EXPECT_EQ(fortran.status, 1);
  EXPECT_EQ(fortran.err, Report(52, 6414, "OPEN", "secret.for"));

  Outcome errors = RunAsNobody({"a.for", "secret.err", "a.lst"}, dir / "");
  ASSERT_TRUE(errors.started) << errors.err;
  EXPECT_EQ(errors.status, 1);
  EXPECT_EQ(errors.err, Report(56, 6414, "OPEN", "secret.err"));

  EXPECT_EQ(ReadFile(dir / "a.lst"), "old listing\r\n");
  EXPECT_EQ(ReadFile(dir / "secret.for"), kFortran);
  EXPECT_EQ(ReadFile(dir / "secret.err"), kErrors);
}

struct Names {
  std::string label;
  std::string fortran;
  std::string errors;
  std::string list;
};

// File names are taken as given, byte for byte: no option, quoting or
// character set is read into them.
TEST(BadInput, AwkwardFileNames) {
  const std::string latin1 = "\xfc\xe9";
  const std::vector<Names> table = {
      {"blanks", "my source.for", "compiler output.err", "my listing.lst"},
      {"quotes", "it's.for", "\"quoted\".err", "a \"b\" 'c'.lst"},
      {"leading dashes", "-a.for", "--help", "-o"},
      {"utf-8",
       "pr\xc3\xbc"
       "fung.for",
       "\xe6\x97\xa5\xe6\x9c\xac.err", "\xc3\xa9t\xc3\xa9.lst"},
      {"not utf-8", latin1 + ".for", latin1 + ".err", latin1 + ".lst"},
      {"shell characters", "$HOME.for", "*.err", "a;b|c&.lst"},
  };
  for (const Names& n : table) {
    SCOPED_TRACE(n.label);
    TempDir dir;
    dir.Write(n.fortran, kFortran);
    dir.Write(n.errors, kErrors);

    Outcome run = RunLimited({n.fortran, n.errors, n.list}, dir.path().string());

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, " compiling\r\n \r\n\r\n");
    EXPECT_EQ(ReadFile(dir / n.list), kListing);
    EXPECT_EQ(ReadFile(dir / n.fortran), kFortran);
    EXPECT_EQ(ReadFile(dir / n.errors), kErrors);
  }
}

}  // namespace
}  // namespace zento::testing
