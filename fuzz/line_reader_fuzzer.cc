// ReadLine over arbitrary bytes, read in blocks of many sizes and with reads
// that deliver fewer bytes than asked: every line comes out as the line rules
// say, in fields of exactly 80 characters, and the end of the file is found
// once and stays found.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "memory_system.h"
#include "reference.h"
#include "textio/io.h"
#include "textio/text_file.h"

namespace {

using zento::fuzzing::MemorySystem;
namespace textio = zento::textio;

constexpr std::size_t kBlockSizes[] = {1, 2, 3, 7, 64, 1023, 1024, textio::kBlockSize};
constexpr std::size_t kReadChunks[] = {0, 1, 5, 1000};

void CheckLines(std::uint8_t options, std::string_view bytes) {
  MemorySystem system;
  system.AddFile("in.txt", bytes);
  system.read_chunk = kReadChunks[(options >> 3) % std::size(kReadChunks)];
  system.terminal = true;  // spares the collecting buffer of standard output
  textio::Io io(system);
  io.block_size = kBlockSizes[options % std::size(kBlockSizes)];
  textio::TextFile file;
  textio::OpenText(io, file, "in.txt", textio::OpenMode::kRead, textio::Position::kOpenFortranFile);
  textio::LineField field;
  for (const std::string& expected : zento::reference::Lines(bytes)) {
    field.fill('\x7f');
    ZENTO_EXPECT(textio::ReadLine(io, file, field, textio::Position::kReadSourceLine));
    ZENTO_EXPECT(std::string_view(field.data(), field.size()) == expected);
  }
  // At the end the field is left as it was, however often it is asked.
  field.fill('\x7f');
  for (int i = 0; i < 2; ++i) {
    ZENTO_EXPECT(!textio::ReadLine(io, file, field, textio::Position::kReadSourceLine));
    ZENTO_EXPECT(std::string_view(field.data(), field.size()) == std::string(field.size(), '\x7f'));
  }
  textio::CloseText(io, file, textio::Disposal::kKeep, textio::Position::kCloseListFile);
  ZENTO_EXPECT(*system.File("in.txt") == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    CheckLines(data[0], bytes);
  } catch (const MemorySystem::Ended&) {
    ZENTO_EXPECT(!"reading a file in memory ended the run");
  }
  return 0;
}
