/*
 * Turns a system fault into the numbered failure a report shows, and a failure into its message.
 * The operation is looked at first, because the same fault gives different failures when opening,
 * closing or writing.
 */
#include "textio/failure.h"

namespace zento::textio {

std::string_view FailureMessage(Failure failure) {
  for (const FailureText& entry : kFailureTexts) {
    if (entry.failure == failure) return entry.message;
  }
  // Every enumerator has a table entry, so this serves only a failure added without one.
  return "run-time failure";
}

namespace {

Failure OpenFailure(platform::Fault fault) {
  switch (fault) {
    case platform::Fault::kNotFound:
      return Failure::kNotFound;
    case platform::Fault::kAccessDenied:
      return Failure::kAccessDenied;
    case platform::Fault::kAlreadyExists:
      return Failure::kAlreadyExists;
    case platform::Fault::kTooManyOpen:
      return Failure::kTooManyOpenFiles;
    case platform::Fault::kDiskFull:
      return Failure::kDiskFull;
    // Faults without a case, kNone included, end up here, so callers check for a fault first.
    default:
      return Failure::kOpenRejected;
  }
}

// Only a full disk keeps its own number, 6422; access denied becomes 6421 here, not 6414.
Failure WriteFailure(platform::Fault fault) {
  return fault == platform::Fault::kDiskFull ? Failure::kDiskFull : Failure::kWriteRefused;
}

}  // namespace

Failure FailureOf(platform::Fault fault, Operation operation) {
  switch (operation) {
    case Operation::kOpen:
      return OpenFailure(fault);
    case Operation::kRead:
      return Failure::kReadError;
    case Operation::kClose:
      // A close fails when its last block cannot be written, or when the
      // file to be deleted is protected.
      if (fault == platform::Fault::kAccessDenied) return Failure::kProtectedAgainstDeletion;
      return WriteFailure(fault);
    case Operation::kWrite:
      return WriteFailure(fault);
  }
  return Failure::kOpenRejected;
}

}  // namespace zento::textio
