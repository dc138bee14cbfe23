// The hot pieces of a listing run, one at a time, on text held in memory: the
// reading of lines, the line number, the listing line and the console echo.
// Each has a plain peer measured beside it (memchr, snprintf, memcpy), so that
// a change can be judged by the ratio rather than by a noisy absolute time.
//
//   cmake -S . -B build-micro -DZENTO_MICROBENCH=ON && cmake --build build-micro -j
//   ./build-micro/bench/zento_microbench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "listing/listing.h"
#include "listing/listing_merge.h"
#include "listing/message_scanner.h"
#include "platform/system.h"
#include "support/memory_system.h"
#include "textio/console.h"
#include "textio/io.h"
#include "textio/line_kernel.h"
#include "textio/text_field.h"
#include "textio/text_file.h"

// The loop variable of `for (auto _ : state)` is never read, by design.
// NOLINTBEGIN(clang-analyzer-deadcode.DeadStores)
namespace {

using zento::testing::MemorySystem;

// Fortran lines like those of bench/generate.py: statements of 20 to 60
// columns, some comments and blank lines, and now and then one past column
// 72; CR LF ends. Chosen by a fixed sequence, so every run sees the same text.
std::string SourceText() {
  static constexpr std::string_view kLines[] = {
      "      X = Y + 1",
      "      CALL REPORT(ALPHA, BETA, TOTAL, 17, 'ALPHA AND BETA OUT OF RANGE')",
      "C     LOOP OVER ALL ENTRIES UP TO 787 AND ADD THEM INTO Y",
      "",
      "  310 RATE = ISQ * 286.0 + I * ISQ - RATE / 8.5",
      "         IF (I .GT. 903 .AND. SUM .LT. Z) GOTO 20",
      "\tTEMP = BETA * 358.0 + BETA * BETA - TEMP / 7.5",
      "     &    SUM = SQRT(AVG**2 + AVG**2) + ABS(AVG - 536.0)",
      "      REAL N(587), TEMP(7), Z(587, 7)  + DELTA * DELTA - K / 633.0 + DEBIG00029",
      "            RETURN",
      "      DO 60 K = 1, 271, 6",
      "               WRITE (*, 700) SUM, SUM, Y, SUM + SUM",
  };
  std::string text;
  unsigned pick = 1;
  while (text.size() < (1U << 20)) {
    pick = pick * 1103515245U + 12345U;
    text.append(kLines[(pick >> 16) % std::size(kLines)]).append("\r\n");
  }
  return text;
}

const std::string& Source() {
  static const std::string text = SourceText();
  return text;
}

// The text holds about 20,000 lines, so this is never 0.
std::size_t LineCountOf(const std::string& text) {
  return std::max<std::size_t>(1, std::count(text.begin(), text.end(), '\n'));
}

// One run's console and files, on the memory system: a fortran file whose
// text repeats without end, and every output thrown away, so that the loop
// measures zento, not the kernel.
struct Bench {
  explicit Bench(const std::string& text) : io(system) {
    system.AddEndlessFile("BIG.FOR", text);
    system.keep_written = false;
    zento::textio::OpenText(io, source, "BIG.FOR", zento::textio::OpenMode::kRead,
                            zento::textio::Position::kOpenFortranFile);
    zento::textio::OpenText(io, list, "BIG.LST", zento::textio::OpenMode::kCreate,
                            zento::textio::Position::kCreateListFile);
  }
  MemorySystem system;
  zento::textio::TextIo io;
  zento::textio::TextFile source;
  zento::textio::TextFile unused_error_file;
  zento::textio::TextFile list;
};

void ReadLine(benchmark::State& state) {
  Bench bench(Source());
  zento::textio::LineField field;
  for (auto _ : state) {
    zento::textio::ReadLine(bench.source, field, zento::textio::Position::kReadSourceLine);
    benchmark::DoNotOptimize(field);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(Source().size() / LineCountOf(Source())));
}
BENCHMARK(ReadLine);

// The peer: finding each line end with memchr, and nothing else.
void MemchrLines(benchmark::State& state) {
  const std::string& text = Source();
  std::size_t at = 0;
  for (auto _ : state) {
    at = std::string_view(text).find('\n', at) + 1;  // string_view::find is memchr
    if (at == text.size()) at = 0;
    benchmark::DoNotOptimize(at);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(MemchrLines);

// One pass over an error-file line: its written length, marker and ")".
void ScanErrorLine(benchmark::State& state) {
  zento::textio::LineField line;
  zento::textio::FillField(line, "BIG.FOR(1234) : error F2115: text of the message");
  for (auto _ : state) {
    benchmark::DoNotOptimize(line);
    benchmark::DoNotOptimize(zento::listing::ScanErrorLine(line));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ScanErrorLine);

void LineNumberAdvance(benchmark::State& state) {
  zento::listing::LineNumberField number;
  std::int64_t count = 0;
  for (auto _ : state) {
    if (++count == 999999) {
      number = zento::listing::LineNumberField();  // stay in the six-digit range
      count = 0;
    }
    number.Advance();
    benchmark::DoNotOptimize(number.columns());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LineNumberAdvance);

// The peer: the same six columns by snprintf.
void SnprintfNumber(benchmark::State& state) {
  std::array<char, 12> columns;
  int count = 0;
  for (auto _ : state) {
    count = count == 999999 ? 1 : count + 1;
    std::snprintf(columns.data(), columns.size(), "%6d", count);
    benchmark::DoNotOptimize(columns);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SnprintfNumber);

// Source lines as ReadLine leaves them: 80 columns, padded with blanks.
std::vector<zento::textio::LineField> SourceFields() {
  std::vector<zento::textio::LineField> fields;
  std::string_view text = Source();
  while (!text.empty() && fields.size() < 4096) {
    std::size_t end = text.find('\r');
    zento::textio::LineField field;
    zento::textio::FillField(field, text.substr(0, end));
    fields.push_back(field);
    text.remove_prefix(end + 2);
  }
  return fields;
}

void WriteListingLine(benchmark::State& state) {
  Bench bench(Source());
  zento::listing::Listing listing(bench.io, bench.source, bench.unused_error_file, bench.list);
  std::vector<zento::textio::LineField> fields = SourceFields();
  std::size_t i = 0;
  for (auto _ : state) {
    listing.SourceLine = fields[i];
    i = (i + 1) % fields.size();
    listing.number.Advance();
    zento::listing::WriteListingLine(listing);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(WriteListingLine);

// The peer: copying the same fields' 72 columns into a buffer.
void CopyListedColumns(benchmark::State& state) {
  std::vector<zento::textio::LineField> fields = SourceFields();
  std::vector<char> out(1 << 16);
  std::size_t i = 0;
  std::size_t used = 0;
  for (auto _ : state) {
    if (used + 74 > out.size()) used = 0;
    std::memcpy(out.data() + used, fields[i].data(), 72);
    used += 74;
    i = (i + 1) % fields.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CopyListedColumns);

void TrimmedLength(benchmark::State& state) {
  std::vector<zento::textio::LineField> fields = SourceFields();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(zento::textio::TrimmedLength(fields[i].data(), 72));
    i = (i + 1) % fields.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(TrimmedLength);

// A whole listing of the source, read and written, per iteration of 4096
// lines: what ReadLine, the line number and WriteListingLine cost together.
void ListingLines(benchmark::State& state) {
  constexpr int kLines = 4096;
  Bench bench(Source());
  zento::listing::Listing listing(bench.io, bench.source, bench.unused_error_file, bench.list);
  for (auto _ : state) {
    for (int i = 0; i < kLines; ++i) {
      zento::textio::ReadLine(bench.source, listing.SourceLine,
                              zento::textio::Position::kReadSourceLine);
      if (++listing.LineCount == 999999) {  // stay in the six-digit range
        listing.LineCount = 1;
        listing.number = zento::listing::LineNumberField();
      }
      listing.number.Advance();
      zento::listing::WriteListingLine(listing);
    }
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(ListingLines);

// The kernel's layout of the common lines of a read block (256 KiB) into
// the list file's, `most` lines a call, as a message every `most` lines asks:
// the source's lines (width 0), or lines of `width` bytes as
// bench/generate.py --width writes them. The pieces and thresholds of the
// two-pass layout (textio/line_kernel.h, textio/kernels/vector_kernel.h)
// are measured with it.
void LayOutLines(benchmark::State& state) {
  const auto most = static_cast<std::size_t>(state.range(0));
  const auto width = static_cast<std::size_t>(state.range(1));
  std::string text = Source().substr(0, zento::textio::kBlockSize);
  if (width != 0) {
    std::string line = Source().substr(0, Source().find('\r'));
    line.resize(width - 2, '-');
    text.clear();
    while (text.size() < zento::textio::kBlockSize) text.append(line).append("\r\n");
  }
  std::vector<char> out(zento::textio::kBlockSize * 2);
  std::array<std::uint64_t, 64> prefixes;
  prefixes.fill(0x2031202020202020);
  const zento::textio::LineKernel& kernel = zento::textio::ActiveLineKernel();
  std::size_t lines = 0;
  for (auto _ : state) {
    zento::textio::LinePieces pieces;
    zento::textio::LineLayout layout{
        text.data(), text.data() + text.size(), out.data(), out.data() + out.size(), 72,
        7,           prefixes.data(),           most};
    layout.pieces = &pieces;
    for (std::size_t found = most; found == most; lines += found) {
      layout.out = out.data();
      found = kernel.lay_out_lines(layout);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(lines));
}
BENCHMARK(LayOutLines)
    ->ArgNames({"most", "width"})
    ->Args({50, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({3, 0})
    ->Args({50, 100})
    ->Args({50, 150})
    ->Args({50, 200})
    ->Args({50, 300});

// The console echo of an error-file line.
void ShowText(benchmark::State& state) {
  Bench bench(Source());
  constexpr std::string_view kMessage = " BIG.FOR(250) : error F2110: missing right parenthesis";
  for (auto _ : state) {
    bench.io.console().ShowText(kMessage, zento::textio::Position::kShowErrorLine);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ShowText);

}  // namespace
// NOLINTEND(clang-analyzer-deadcode.DeadStores)

BENCHMARK_MAIN();
