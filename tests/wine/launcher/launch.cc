// Starts a program with a command line given byte for byte, the way a shell
// on Windows does: the program receives the line exactly as written and
// splits it itself. The tests under Wine start zento.exe through this, so
// that what they check is zento's own reading of the line.
//
//   zento_launch.exe <program> <file holding the command line, UTF-8>
//                    [deny-write|deny-all <file to hold>]
//
// Standard input, output and error are passed on; the exit status is the
// program's. With a file to hold, the launcher keeps that file open while
// the program runs, as another program on Windows may: letting others only
// read it (deny-write) or not open it at all (deny-all).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

namespace {

constexpr int kLaunchFailed = 125;

std::wstring Wide(const std::string& text) {
  int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

bool ReadWhole(const char* name, std::string& bytes) {
  HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    bytes.append(buffer, got);
  }
  CloseHandle(file);
  return true;
}

// Opens the file to hold with the sharing that the mode names.
HANDLE Hold(const std::string& mode, const char* name) {
  DWORD share = mode == "deny-write" ? FILE_SHARE_READ : 0;
  return CreateFileA(name, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  std::string line;
  if ((argc != 3 && argc != 5) || !ReadWhole(argv[2], line)) {
    return kLaunchFailed;
  }
  HANDLE held = argc == 5 ? Hold(argv[3], argv[4]) : nullptr;
  if (held == INVALID_HANDLE_VALUE) {
    return kLaunchFailed;
  }
  std::wstring program = Wide(argv[1]);
  std::wstring command_line = Wide(line);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &startup, &process)) {
    return kLaunchFailed;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = kLaunchFailed;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (held != nullptr) {
    CloseHandle(held);
  }
  return static_cast<int>(status);
}
