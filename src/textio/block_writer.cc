/*
 * Gathers bytes in a block and hands them to the system each time it fills; Attach comes first,
 * and a last Flush must send a partly filled block.
 */
#include "textio/block_writer.h"

namespace zento::textio {

void BlockWriter::Attach(platform::Handle handle, std::size_t capacity) {
  handle_ = handle;
  buffer_ = std::make_unique<char[]>(capacity);
  capacity_ = capacity;
  used_ = 0;
}

platform::Fault BlockWriter::Flush(platform::System& system) {
  if (used_ == 0) return platform::Fault::kNone;
  platform::Transfer done = system.Write(handle_, buffer_.get(), used_);
  // Emptied even after a failed write, so a later Flush does not send these bytes again.
  used_ = 0;
  return done.fault;
}

platform::Fault BlockWriter::PutSlowly(platform::System& system, std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t n = std::min(bytes.size(), capacity_ - used_);
    std::memcpy(buffer_.get() + used_, bytes.data(), n);
    used_ += n;
    bytes.remove_prefix(n);
    if (used_ == capacity_) {
      platform::Fault fault = Flush(system);
      if (fault != platform::Fault::kNone) return fault;
    }
  }
  return platform::Fault::kNone;
}

}  // namespace zento::textio
