// A whole run of ZENTO in memory over an arbitrary fortran file and error
// file. The output list file, standard output, standard error and the exit
// status are compared with a plain model of the run, built from the tests'
// own rules and failure texts (tests/support), and the listing is
// checked for what a user relies on: listing lines of 8 to 79 characters
// numbered 1, 2, 3, ..., every compiler message exactly once, the error file
// echoed whole, the inputs unchanged. Every line kernel the processor runs
// makes the same run.
//
// Input: one byte of options (block size, read size, terminal or not), two
// bytes giving the length of the fortran file (little-endian), the fortran
// file, then the error file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "expect.h"
#include "run/driver.h"
#include "run/run.h"
#include "support/memory_system.h"
#include "support/reference.h"
#include "support/text.h"
#include "textio/line_kernel.h"
#include "textio/text_file.h"

namespace {

using zento::testing::MemorySystem;
namespace reference = zento::reference;
namespace textio = zento::textio;

constexpr std::size_t kBlockSizes[] = {1, 3, 16, 100, 1024, textio::kBlockSize};
constexpr std::size_t kReadChunks[] = {0, 7};
constexpr std::string_view kNames[] = {"a.for", "a.err", "a.lst"};

// One line of the output list file and where it came from.
struct ListLine {
  std::string text;
  bool message;
  std::size_t number;  // listing lines: the line number; messages: the index
};

// What a run must give, worked out from the rules alone.
struct Model {
  std::vector<ListLine> lines;
  std::vector<std::string> console;  // console lines, in order
  std::size_t messages = 0;          // compiler message lines in the error file
  std::size_t error_lines_read = 0;
  std::size_t error_lines = 0;
  std::string report;  // the failure report, if the run fails
};

// The echo of one error-file line: a blank and the line at its written
// length, in console lines of at most 79 characters; a text that fills its
// last line exactly is followed by an empty line.
void Echo(Model& model, const std::string& line) {
  std::string text = " " + std::string(reference::Written(line));
  for (std::size_t i = 0;; i += 79) {
    model.console.push_back(text.substr(i, 79));
    if (text.size() - i < 79) {
      break;
    }
  }
}

Model Predict(std::string_view fortran, std::string_view error) {
  Model model;
  std::vector<std::string> source = reference::Lines(fortran);
  std::vector<std::string> errors = reference::Lines(error);
  model.error_lines = errors.size();
  std::size_t next = 0;  // the next error-file line to read
  bool first = true;
  // A message waits to be written once the listing has reached its line.
  std::optional<std::int32_t> pending;
  auto fetch = [&]() -> bool {
    int position = first ? 85 : 113;
    first = false;
    pending.reset();
    while (next < errors.size()) {
      const std::string& line = errors[next++];
      model.error_lines_read = next;
      Echo(model, line);
      std::optional<reference::Field> field = reference::FindField(line);
      if (!field) {
        continue;
      }
      ++model.messages;
      reference::Number number = reference::ReadNumber(line.substr(field->start, field->width));
      if (number.failure != 0) {
        model.report = zento::testing::Report(position, number.failure, "READ", "internal");
        return false;
      }
      pending = number.value;
      return true;
    }
    return true;
  };
  std::size_t written_messages = 0;
  auto write_message = [&]() {
    model.lines.push_back(
        {std::string(reference::Written(errors[next - 1])), true, written_messages++});
  };
  if (!fetch()) {
    return model;
  }
  std::int64_t count = 0;
  auto write_due = [&]() -> bool {
    while (pending && *pending <= count) {
      write_message();
      if (!fetch()) {
        return false;
      }
    }
    return true;
  };
  if (!write_due()) {
    return model;
  }
  for (const std::string& line : source) {
    ++count;
    std::string text = reference::ListingLine(count, line);
    model.lines.push_back({text, false, static_cast<std::size_t>(count)});
    if (!write_due()) {
      return model;
    }
  }
  while (pending) {
    write_message();
    if (!fetch()) {
      return model;
    }
  }
  return model;
}

std::string Join(const std::vector<std::string>& lines, std::string_view between) {
  std::string bytes;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) {
      bytes.append(between);
    }
    bytes.append(lines[i]);
  }
  return bytes;
}

// The invariants, checked on the bytes the program wrote.
void CheckListing(const std::string& list, const Model& model, bool complete) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find("\r\n", start);
    ZENTO_EXPECT(end != std::string::npos);  // every line ends with CR LF
    lines.push_back(list.substr(start, end - start));
    start = end + 2;
  }
  ZENTO_EXPECT(lines.size() == model.lines.size());
  std::size_t listed = 0;
  std::size_t messages = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    ZENTO_EXPECT(line.find_first_of("\r\n") == std::string::npos);
    if (model.lines[i].message) {
      ZENTO_EXPECT(model.lines[i].number == messages++);
      ZENTO_EXPECT(line.size() >= 1 && line.size() <= 80);
      ZENTO_EXPECT(reference::FindField(line + std::string(80 - line.size(), ' ')).has_value());
    } else {
      ZENTO_EXPECT(line.size() >= 8 && line.size() <= 79);
      ZENTO_EXPECT(line.substr(0, 7) == reference::NumberColumns(++listed));
    }
  }
  if (complete) {
    ZENTO_EXPECT(messages == model.messages);
  }
}

// Runs zento on the three names; gives its exit status.
int RunInMemory(MemorySystem& system, std::uint8_t options) {
  std::vector<std::string_view> arguments(std::begin(kNames), std::end(kNames));
  try {
    zento::run::Run run(system, arguments, kBlockSizes[options % std::size(kBlockSizes)]);
    zento::run::RunProgram(run);
  } catch (const MemorySystem::Ended& ended) {
    return ended.status;
  }
}

void CheckRun(std::uint8_t options, std::string_view fortran, std::string_view error) {
  // A file that begins with a UTF-16 mark is modelled by its UTF-8 text.
  Model model = Predict(reference::AsRead(fortran), reference::AsRead(error));

  MemorySystem system;
  system.AddFile("a.for", fortran);
  system.AddFile("a.err", error);
  system.terminal = (options & 0x80) != 0;
  system.read_chunk = kReadChunks[(options >> 4) % std::size(kReadChunks)];
  int status = RunInMemory(system, options);

  const bool complete = model.report.empty();
  ZENTO_EXPECT(status == (complete ? 0 : 1));
  ZENTO_EXPECT(*system.File("a.for") == fortran);
  ZENTO_EXPECT(*system.File("a.err") == error);
  ZENTO_EXPECT(system.FileCount() == 3);
  const std::string& list = *system.File("a.lst");
  std::vector<std::string> expected_lines;
  for (const ListLine& line : model.lines) {
    expected_lines.push_back(line.text);
  }
  ZENTO_EXPECT(list == Join(expected_lines, "\r\n") + (expected_lines.empty() ? "" : "\r\n"));
  CheckListing(list, model, complete);

  std::string console = Join(model.console, "\r\n");
  if (complete) {
    ZENTO_EXPECT(model.error_lines_read == model.error_lines);  // echoed whole
    console += model.console.empty() ? " \r\n" : "\r\n \r\n\r\n";
  } else if (!model.console.empty()) {
    console += "\r\n";
  }
  ZENTO_EXPECT(system.out == console);
  ZENTO_EXPECT(system.err == model.report);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) {
    return 0;
  }
  std::string_view bytes(reinterpret_cast<const char*>(data) + 3, size - 3);
  std::size_t fortran_length = std::min<std::size_t>(data[1] | (data[2] << 8), bytes.size());
  // On every line kernel this processor runs: each reads both files its own
  // way where their lines lie whole in a block.
  for (const textio::BuiltKernel& built : textio::BuiltLineKernels()) {
    if (!textio::UseLineKernel(built.kernel->name)) continue;
    CheckRun(data[0], bytes.substr(0, fortran_length), bytes.substr(fortran_length));
  }
  return 0;
}
