/*
 * Cuts the program's name off a command line and splits the rest in one pass: a single index moves
 * from left to right, and the text needs no terminator.
 */
#include "platform/command_line.h"

namespace zento::platform {
namespace {

bool IsSeparator(char c) {
  return c == ' ' || c == '\t';
}
bool EndsLine(char c) {
  return c == '\r' || c == '\0';
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> arguments;
  std::size_t i = 0;
  // Tested before each read of line[i]; a CR or NUL ends the line even inside quotes.
  auto at_end = [&] { return i >= line.size() || EndsLine(line[i]); };
  while (true) {
    while (!at_end() && IsSeparator(line[i])) ++i;
    if (at_end()) break;
    std::string argument;
    bool quoted = false;
    while (!at_end() && (quoted || !IsSeparator(line[i]))) {
      if (line[i] == '\\') {
        std::size_t run = 0;
        while (!at_end() && line[i] == '\\') ++run, ++i;
        // Three backslashes and a quote give one backslash and a literal quote; after two, the
        // quote stays unread and switches quoting on the next turn.
        if (!at_end() && line[i] == '"') {
          argument.append(run / 2, '\\');
          if (run % 2 == 1) {
            argument += '"';
            ++i;
          }
        } else {
          argument.append(run, '\\');
        }
        continue;
      }
      if (line[i] == '"') {
        quoted = !quoted;
      } else {
        argument += line[i];
      }
      ++i;
    }
    // Reached for a bare "" too, which gives an empty argument.
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

std::string_view SkipProgramName(std::string_view command_line) {
  std::size_t end;
  if (!command_line.empty() && command_line.front() == '"') {
    end = command_line.find('"', 1);
    // Without a closing quote nothing is left; npos + 1 would wrap to 0 and return the whole line.
    end = end == std::string_view::npos ? command_line.size() : end + 1;
  } else {
    end = command_line.find_first_of(" \t");
    if (end == std::string_view::npos) {
      end = command_line.size();
    }
  }
  return command_line.substr(end);
}

}  // namespace zento::platform
