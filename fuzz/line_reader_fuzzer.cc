// ReadLine over arbitrary bytes, read in blocks of many sizes and with reads
// that deliver fewer bytes than asked, after a UTF-16 or UTF-8 mark or none,
// and after each mark in a small block whose edges the text crosses often:
// every line comes out as the line rules say of the text, in fields of
// exactly 80 characters, and the end of the file is found once and stays
// found. UTF-16 decoded in pieces gives the text decoded whole. Every line
// kernel agrees with the rules, and so do the listing's fast path (ListLines) and the error-file
// scan on every kernel.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "expect.h"
#include "listing/listing_line.h"
#include "listing/message_scanner.h"
#include "support/memory_system.h"
#include "support/reference.h"
#include "textio/io.h"
#include "textio/line_kernel.h"
#include "textio/text_file.h"
#include "textio/utf16.h"

namespace {

using zento::testing::MemorySystem;
namespace textio = zento::textio;

constexpr std::size_t kBlockSizes[] = {1, 2, 3, 7, 64, 1023, 1024, textio::kBlockSize};
constexpr std::size_t kReadChunks[] = {0, 1, 5, 1000};

// The byte-order marks a file may begin with: none, a UTF-16 one in either
// order, whose text the line rules read once it is turned into UTF-8, or a
// UTF-8 one, which stays part of the first line.
constexpr std::string_view kMarks[] = {"", "\xff\xfe", "\xfe\xff", "\xef\xbb\xbf"};

// The bytes after the mark `mark`, read in blocks of `block_size` with reads
// of at most `read_chunk` bytes (0: as many as asked).
void CheckLinesRead(std::size_t mark, std::size_t block_size, std::size_t read_chunk,
                    std::string_view given) {
  const std::string bytes = std::string(kMarks[mark]).append(given);
  MemorySystem system;
  system.AddFile("in.txt", bytes);
  system.read_chunk = read_chunk;
  system.terminal = true;  // spares the collecting buffer of standard output
  textio::TextIo io(system, block_size);
  textio::TextFile file;
  textio::OpenText(io, file, "in.txt", textio::OpenMode::kRead, textio::Position::kOpenFortranFile);
  textio::LineField field;
  for (const std::string& expected : zento::reference::Lines(zento::reference::AsRead(bytes))) {
    field.fill('\x7f');
    ZENTO_EXPECT(textio::ReadLine(file, field, textio::Position::kReadSourceLine));
    ZENTO_EXPECT(std::string_view(field.data(), field.size()) == expected);
  }
  // At the end the field is left as it was, however often it is asked.
  field.fill('\x7f');
  for (int i = 0; i < 2; ++i) {
    ZENTO_EXPECT(!textio::ReadLine(file, field, textio::Position::kReadSourceLine));
    ZENTO_EXPECT(std::string_view(field.data(), field.size()) == std::string(field.size(), '\x7f'));
  }
  textio::CloseText(io, file, textio::Disposal::kKeep, textio::Position::kCloseListFile);
  ZENTO_EXPECT(*system.File("in.txt") == bytes);
}

// The mark, the block size and the reads the options choose.
void CheckLines(std::uint8_t options, std::string_view given) {
  CheckLinesRead(options >> 6, kBlockSizes[options % std::size(kBlockSizes)],
                 kReadChunks[(options >> 3) % std::size(kReadChunks)], given);
}

// The same bytes under every mark, in a small block of a size the options
// choose (2 to 98 bytes), so that even a short input crosses many block
// edges: inside a UTF-16 code unit or surrogate pair and inside a UTF-8
// sequence, as the file's large blocks meet them only past 256 KiB.
void CheckLinesAcrossBlockEdges(std::uint8_t options, std::string_view given) {
  std::size_t block_size = 2 + (std::size_t{options} * 37) % 97;
  for (std::size_t mark = 0; mark < std::size(kMarks); ++mark) {
    CheckLinesRead(mark, block_size, kReadChunks[(options >> 3) % std::size(kReadChunks)], given);
  }
}

// The bytes as UTF-16 in either byte order, decoded in input and output
// pieces of sizes the options choose: the same text as the plain reading of
// the whole.
void CheckUtf16Pieces(std::uint8_t options, std::string_view bytes) {
  for (textio::ByteOrder order :
       {textio::ByteOrder::kLittleEndian, textio::ByteOrder::kBigEndian}) {
    textio::Utf16Decoder decoder(order);
    std::size_t in_piece = 1 + options % 16;
    std::vector<char> out(1 + (options >> 4));
    std::string text;
    std::size_t at = 0;
    while (at < bytes.size()) {
      textio::Utf16Decoder::Progress done =
          decoder.Decode(bytes.substr(at, in_piece), std::span<char>(out));
      ZENTO_EXPECT(done.taken > 0 || done.made > 0);
      if (done.taken == 0 && done.made == 0) return;
      at += done.taken;
      text.append(out.data(), done.made);
    }
    while (std::size_t made = decoder.Finish(out)) text.append(out.data(), made);
    ZENTO_EXPECT(text ==
                 zento::reference::FromUtf16(bytes, order == textio::ByteOrder::kLittleEndian));
  }
}

// ListLines on the bytes as one block, from a line count near where the
// number columns turn to asterisks, into an output block of a size the
// options choose: what it lists is the listing of the lines the rules read,
// and it stops at a line's start.
void CheckFastPath(std::uint8_t options, std::string_view bytes) {
  std::vector<char> block(bytes.begin(), bytes.end());  // exactly: ASan sees any overrun
  std::vector<char> out(64 + std::size_t{options} * 8);
  std::int32_t start = (options & 1) != 0 ? 999990 : 0;
  static const zento::listing::LineNumberField kNearTheAsterisks = [] {
    zento::listing::LineNumberField number;
    for (int i = 0; i < 999990; ++i) number.Advance();
    return number;
  }();
  zento::listing::LineNumberField number =
      start == 0 ? zento::listing::LineNumberField() : kNearTheAsterisks;
  zento::listing::ListingRun run{
      block.data(), block.data() + block.size(), out.data(), out.data() + out.size(),
      start,        start + 1 + options % 64,    number};
  bool listed = zento::listing::ListLines(run);
  std::int32_t taken = run.count - start;
  ZENTO_EXPECT(listed == (taken > 0));
  ZENTO_EXPECT(taken <= 1 + options % 64);
  if (!listed) return;
  // Every line it took ends with an LF in the bytes, so the rules' lines and
  // their ends are the same here as in the whole file.
  std::vector<std::string> lines = zento::reference::Lines(bytes);
  ZENTO_EXPECT(static_cast<std::size_t>(taken) <= lines.size());
  std::string expected;
  std::size_t consumed = 0;
  for (std::int32_t i = 0; i < taken; ++i) {
    consumed = bytes.find('\n', consumed) + 1;
    std::string_view text = zento::reference::Written(
        std::string_view(lines[static_cast<std::size_t>(i)]).substr(0, 72));
    expected += zento::reference::NumberColumns(start + i + 1) + std::string(text) + "\r\n";
  }
  ZENTO_EXPECT(std::string_view(out.data(), static_cast<std::size_t>(run.out - out.data())) ==
               expected);
  ZENTO_EXPECT(static_cast<std::size_t>(run.in - block.data()) == consumed);
  ZENTO_EXPECT(std::string(run.number.columns().data(), 6) + " " ==
               zento::reference::NumberColumns(run.count));
}

// The error-file scan of every line, on every path, as the plain reading of
// the marker and the ")" after it.
void CheckErrorLineScan(std::string_view bytes) {
  for (const std::string& line : zento::reference::Lines(bytes)) {
    textio::LineField field;
    std::copy(line.begin(), line.end(), field.begin());
    zento::listing::ErrorLineParts parts = zento::listing::ScanErrorLine(field);
    ZENTO_EXPECT(parts.written == zento::reference::Written(line).size());
    std::size_t marker = std::min(line.find(".FOR("), line.size());
    ZENTO_EXPECT(parts.marker == marker);
    if (marker < line.size()) {
      ZENTO_EXPECT(parts.close == std::min(line.find(')', marker), line.size()));
    }
  }
}

// Every kernel this processor runs, on the bytes as one block: ReadLine's
// fast path and the error file's (with its scan of the line) take exactly
// the common lines, each as the rules read it, and laying out the lines
// gives the listing lines of the common lines the bytes begin with, their
// count and where the last one begins.
void CheckKernels(std::string_view bytes) {
  std::vector<char> block(bytes.begin(), bytes.end());  // exactly: ASan sees any overrun
  std::vector<std::string> lines = zento::reference::Lines(bytes);
  auto common_length = [&](std::size_t at) {
    return zento::reference::CommonLineLength(bytes.substr(at), textio::kLineWindow,
                                              textio::kLineReach);
  };
  std::string expected_out;
  std::size_t expected_found = 0;
  const char* expected_last = nullptr;
  for (std::size_t at = 0; expected_found < 64 && common_length(at) > 0;
       at += common_length(at), ++expected_found) {
    expected_last = block.data() + at;
    expected_out += std::string(7, 'N') +
                    std::string(zento::reference::Written(
                        std::string_view(lines[expected_found]).substr(0, 72))) +
                    "\r\n";
  }
  auto lay_out = [&](const textio::LineKernel& kernel, std::size_t& found, const char*& last) {
    std::vector<char> out(64 * textio::kLayoutRoom);
    std::vector<std::uint64_t> prefixes(64, 0x4e4e4e4e4e4e4e4e);
    textio::LineLayout layout{block.data(),
                              block.data() + block.size(),
                              out.data(),
                              out.data() + out.size(),
                              72,
                              7,
                              prefixes.data(),
                              64};
    found = kernel.lay_out_lines(layout);
    last = layout.last;
    return std::string(out.data(), static_cast<std::size_t>(layout.out - out.data()));
  };
  // Room for an echo of every line the bytes hold.
  const std::size_t echo_room =
      85 * (static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
  for (const textio::BuiltKernel& built : textio::BuiltLineKernels()) {
    if (!built.runs_here()) continue;
    textio::LineField field;
    std::size_t taken =
        built.kernel->take_line(block.data(), block.data() + block.size(), field.data());
    ZENTO_EXPECT(taken == common_length(0));
    if (taken > 0) {
      ZENTO_EXPECT(std::string_view(field.data(), field.size()) == lines[0]);
    }
    // The error file's reading of the same line, with its scan.
    textio::FieldParts parts{};
    taken = built.kernel->take_error_line(block.data(), block.data() + block.size(), field.data(),
                                          parts);
    ZENTO_EXPECT(taken == common_length(0));
    if (taken > 0) {
      const std::string& line = lines[0];
      ZENTO_EXPECT(std::string_view(field.data(), field.size()) == line);
      ZENTO_EXPECT(parts.written == zento::reference::Written(line).size());
      std::size_t marker = std::min(line.find(".FOR("), line.size());
      ZENTO_EXPECT(parts.text == marker);
      ZENTO_EXPECT(marker == line.size() ||
                   parts.after == std::min(line.find(')', marker), line.size()));
    }
    // A run of echoes of plain lines, with as much room as the first byte
    // gives and with ample room.
    std::uint64_t start = 0;
    std::memcpy(&start, "\r\n ", 3);
    for (std::size_t room : {std::size_t{80} + (bytes.empty() ? 0 : bytes[0] & 0x7f), echo_room}) {
      zento::reference::EchoRun expected =
          zento::reference::PlainEchoes(bytes, room, textio::kLineWindow, textio::kLineReach);
      std::vector<char> out(room);  // exactly: ASan sees any overrun
      textio::EchoLayout echoes{block.data(), block.data() + block.size(),
                                out.data(),   out.data() + out.size(),
                                start,        3,
                                78,           field.data()};
      bool left = built.kernel->echo_lines(echoes);
      ZENTO_EXPECT(std::string_view(out.data(), static_cast<std::size_t>(
                                                    echoes.out - out.data())) == expected.echoed);
      ZENTO_EXPECT(static_cast<std::size_t>(echoes.in - block.data()) == expected.taken);
      ZENTO_EXPECT(left == expected.left.has_value());
      if (left) {
        const std::string& line = *expected.left;
        ZENTO_EXPECT(std::string_view(field.data(), field.size()) == line);
        ZENTO_EXPECT(echoes.parts.written == zento::reference::Written(line).size());
        std::size_t marker = std::min(line.find(".FOR("), line.size());
        ZENTO_EXPECT(echoes.parts.text == marker);
        ZENTO_EXPECT(echoes.parts.after == std::min(line.find(')', marker), line.size()));
      }
    }
    std::size_t found = 0;
    const char* last = nullptr;
    ZENTO_EXPECT(lay_out(*built.kernel, found, last) == expected_out);
    ZENTO_EXPECT(found == expected_found);
    ZENTO_EXPECT(last == expected_last);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    CheckKernels(bytes);
    CheckUtf16Pieces(data[0], bytes);
    for (const textio::BuiltKernel& built : textio::BuiltLineKernels()) {
      if (!textio::UseLineKernel(built.kernel->name)) continue;
      CheckLines(data[0], bytes);
      CheckLinesAcrossBlockEdges(data[0], bytes);
      CheckFastPath(data[0], bytes);
      CheckErrorLineScan(bytes);
    }
  } catch (const MemorySystem::Ended&) {
    ZENTO_EXPECT(!"reading a file in memory ended the run");
  }
  return 0;
}
