// Bytes collected in a fixed block until their owner writes them out: the
// disk files, the devices and the console all write through one. The block
// itself never speaks to the system; its owner writes it out and reports a
// write that fails.
#ifndef ZENTO_TEXTIO_BLOCK_WRITER_H_
#define ZENTO_TEXTIO_BLOCK_WRITER_H_

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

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
    // pieces of 64 from the front, and a last 64 ending at the last byte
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
  // The block is storage of the caller's, at least `capacity` bytes, which
  // outlives the writer's use of it.
  void Attach(char* storage, std::size_t capacity) {
    block_ = storage;
    capacity_ = capacity;
    used_ = 0;
  }

  const char* data() const { return block_; }
  std::size_t used() const { return used_; }
  bool full() const { return used_ == capacity_; }

  // Adds as much of the bytes as there is room for; tells how many.
  std::size_t PutSome(std::string_view bytes) {
    std::size_t n = std::min(bytes.size(), capacity_ - used_);
    std::memcpy(block_ + used_, bytes.data(), n);
    used_ += n;
    return n;
  }

  // Adds the bytes followed by CR LF, the line end of a disk file, when they
  // fit in the block; false, and nothing added, when they do not.
  bool TryPutLine(std::string_view bytes) {
    if (bytes.size() + 2 > capacity_ - used_) return false;
    char* end = block_ + used_;
    CopyShort(end, bytes.data(), bytes.size());
    end[bytes.size()] = '\r';
    end[bytes.size() + 1] = '\n';
    used_ += bytes.size() + 2;
    return true;
  }

  // The block has been written out, or its bytes are given up.
  void Clear() { used_ = 0; }
  // Forgets what was added after the first `used` bytes.
  void CutBack(std::size_t used) { used_ = std::min(used_, used); }

  // The free part of the block, for a caller that puts a run of lines there
  // itself and then counts them in with Filled.
  std::span<char> Free() { return {block_ + used_, capacity_ - used_}; }
  void Filled(std::size_t count) { used_ += count; }

 private:
  char* block_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
};

}  // namespace zento::textio

#endif  // ZENTO_TEXTIO_BLOCK_WRITER_H_
