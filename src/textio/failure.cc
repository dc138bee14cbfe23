#include "textio/failure.h"

namespace zento::textio {

std::string_view FailureMessage(Failure failure) {
  for (const FailureText& entry : kFailureTexts) {
    if (entry.failure == failure) return entry.message;
  }
  return "run-time failure";
}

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
    default:
      return Failure::kOpenRejected;
  }
}

Failure WriteFailure(platform::Fault fault) {
  return fault == platform::Fault::kDiskFull ? Failure::kDiskFull : Failure::kWriteRefused;
}

}  // namespace zento::textio
