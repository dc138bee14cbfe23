// Bytes collected in a fixed buffer and handed to the system a block at a
// time: the disk files, the devices and the console all write through one.
#ifndef ZENTO_TEXTIO_BLOCK_WRITER_H_
#define ZENTO_TEXTIO_BLOCK_WRITER_H_

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/system.h"

namespace zento::textio {

class BlockWriter {
 public:
  void Attach(platform::Handle handle, std::size_t capacity);
  bool attached() const { return buffer_ != nullptr; }
  platform::Handle handle() const { return handle_; }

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

  // Adds the bytes followed by CR LF, the line end of a disk file.
  platform::Fault PutLine(platform::System& system, std::string_view bytes) {
    if (bytes.size() + 2 <= capacity_ - used_) {
      char* end = buffer_.get() + used_;
      std::memcpy(end, bytes.data(), bytes.size());
      end[bytes.size()] = '\r';
      end[bytes.size() + 1] = '\n';
      used_ += bytes.size() + 2;
      return platform::Fault::kNone;
    }
    platform::Fault fault = PutSlowly(system, bytes);
    return fault == platform::Fault::kNone ? PutSlowly(system, "\r\n") : fault;
  }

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
