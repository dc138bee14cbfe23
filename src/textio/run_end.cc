#include "textio/run_end.h"

#include <new>

namespace zento::textio {
namespace {

// The run a failed allocation ends. A new-handler is called with no argument,
// so this one pointer is the only state of the run kept outside its record.
TextIo* memory_failure_io = nullptr;

void FailForMemory() {
  // Nothing of the run's own is allocated once it has started, so this is
  // the start of the run; the report itself needs no memory.
  std::set_new_handler(nullptr);
  FailRun(*memory_failure_io, Failure::kNoMemory, Position::kStartOfRun, Operation::kOpen,
          "memory");
}

}  // namespace

void ReportMemoryFailures(TextIo& io) {
  memory_failure_io = &io;
  std::set_new_handler(FailForMemory);
}

}  // namespace zento::textio
