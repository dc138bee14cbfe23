// Bytes collected in a fixed buffer and handed to the system a block at a
// time: the disk files, the devices and the console all write through one.
#ifndef ZENTO_TEXTIO_BLOCK_WRITER_H_
#define ZENTO_TEXTIO_BLOCK_WRITER_H_

#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>

#include "platform/system.h"

namespace zento::textio {

// Copies a short run of bytes as two overlapping pieces of a fixed size (the
// first and the last bytes of the run), the way library memcpy does: a line
// is at most a few dozen bytes, where an inlined string move (rep movs) would
// cost more than the copy itself.
inline void CopyShort(char* to, const char* from, std::size_t n) {
  auto pieces = [&](auto size) {
    std::memcpy(to, from, size);
    std::memcpy(to + n - size, from + n - size, size);
  };
  // The branches differ in the piece size they instantiate, not in their code.
  if (n >= 64) {  // NOLINT(bugprone-branch-clone)
    // up to 128 bytes: 64 from the front and 64 ending at the last byte
    for (std::size_t i = 0; i + 64 <= n; i += 64) std::memcpy(to + i, from + i, 64);
    std::memcpy(to + n - 64, from + n - 64, 64);
  } else if (n >= 32) {
    pieces(std::integral_constant<std::size_t, 32>{});
  } else if (n >= 16) {
    pieces(std::integral_constant<std::size_t, 16>{});
  } else if (n >= 8) {
    pieces(std::integral_constant<std::size_t, 8>{});
  } else {
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

class BlockWriter {
 public:
  void Attach(platform::Handle handle, std::size_t capacity);

  // Adds the bytes, writing out every block that fills up. On a failed write
  // the bytes the system did not accept are lost, and so is the rest of
  // `bytes`; the buffer starts again empty.
  platform::Fault Put(platform::System& system, std::string_view bytes) {
    if (bytes.size() <= capacity_ - used_) {
      std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
      used_ += bytes.size();
      return platform::Fault::kNone;
    }
    return PutSlowly(system, bytes);
  }

  // Adds the bytes followed by CR LF, the line end of a disk file, when they
  // fit in the block; false, and nothing added, when they do not.
  bool TryPutLine(std::string_view bytes) {
    if (bytes.size() + 2 > capacity_ - used_) return false;
    char* end = buffer_.get() + used_;
    CopyShort(end, bytes.data(), bytes.size());
    end[bytes.size()] = '\r';
    end[bytes.size() + 1] = '\n';
    used_ += bytes.size() + 2;
    return true;
  }

  // Adds the bytes followed by CR LF, writing out every block that fills up.
  platform::Fault PutLine(platform::System& system, std::string_view bytes) {
    if (TryPutLine(bytes)) return platform::Fault::kNone;
    platform::Fault fault = PutSlowly(system, bytes);
    return fault == platform::Fault::kNone ? PutSlowly(system, "\r\n") : fault;
  }

  // The free part of the block, for a caller that puts a run of lines there
  // itself and then counts them in with Filled.
  std::span<char> Free() { return {buffer_.get() + used_, capacity_ - used_}; }
  void Filled(std::size_t count) { used_ += count; }

  // Writes out what the buffer holds.
  platform::Fault Flush(platform::System& system);
  bool empty() const { return used_ == 0; }

 private:
  platform::Fault PutSlowly(platform::System& system, std::string_view bytes);

  platform::Handle handle_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
};

}  // namespace zento::textio

#endif  // ZENTO_TEXTIO_BLOCK_WRITER_H_
