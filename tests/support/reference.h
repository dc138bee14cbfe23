// Second readings of ZENTO's rules, written as plainly as possible and
// independently of the program's own code: the line rules, the listing line
// and its number columns, the number field of a compiler message. The unit
// tests, the long-input tests and the fuzz targets all compare the program
// with these; the fuzzers build without GoogleTest, so nothing here uses it.
// Speed does not matter here; being obviously right does.
#ifndef ZENTO_TESTS_SUPPORT_REFERENCE_H_
#define ZENTO_TESTS_SUPPORT_REFERENCE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zento::reference {

inline constexpr std::size_t kField = 80;

// The lines of a text file as 80-character fields. The content ends before
// the run of Ctrl-Z and NUL bytes that reaches the end of the file; every
// other such byte is an ordinary character. Only LF ends a line, and a last
// line without one is a line all the same. A CR ends the text of its line
// that is kept; characters beyond the 80th are dropped; the field is padded
// with blanks.
inline std::vector<std::string> Lines(std::string_view bytes) {
  std::size_t end = bytes.size();
  while (end > 0 && (bytes[end - 1] == '\x1a' || bytes[end - 1] == '\0')) {
    --end;
  }
  std::string_view content = bytes.substr(0, end);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t lf = content.find('\n', start);
    std::size_t stop = lf == std::string_view::npos ? content.size() : lf;
    std::string_view line = content.substr(start, stop - start);
    line = line.substr(0, line.find('\r'));
    std::string field(line.substr(0, kField));
    field.resize(kField, ' ');
    lines.push_back(field);
    start = stop + 1;
  }
  return lines;
}

// The bytes a line kernel takes for the line that `bytes` begin with, its LF
// included, or 0 when it leaves the line to the general reading. It takes a
// line only with `window` bytes in front of it, and only where the rules
// leave no choice: the line's first CR or LF stands within its first 80
// bytes and is an LF or the CR of a CR LF, or its first 80 bytes hold no CR
// or LF and its first LF stands within its first `reach` bytes.
inline std::size_t CommonLineLength(std::string_view bytes, std::size_t window, std::size_t reach) {
  if (bytes.size() < window) {
    return 0;
  }
  std::size_t first = bytes.find_first_of("\r\n");
  if (first < kField) {
    if (bytes[first] == '\n') {
      return first + 1;
    }
    return bytes.substr(first, 2) == "\r\n" ? first + 2 : 0;
  }
  std::size_t lf = bytes.find('\n');
  return lf < reach ? lf + 1 : 0;
}

// The UTF-8 form of a code point.
inline std::string Utf8(char32_t c) {
  auto byte = [](char32_t bits) { return static_cast<char>(bits); };
  if (c < 0x80) {
    return {byte(c)};
  }
  if (c < 0x800) {
    return {byte(0xC0 | (c >> 6)), byte(0x80 | (c & 0x3F))};
  }
  if (c < 0x10000) {
    return {byte(0xE0 | (c >> 12)), byte(0x80 | ((c >> 6) & 0x3F)), byte(0x80 | (c & 0x3F))};
  }
  return {byte(0xF0 | (c >> 18)), byte(0x80 | ((c >> 12) & 0x3F)), byte(0x80 | ((c >> 6) & 0x3F)),
          byte(0x80 | (c & 0x3F))};
}

// UTF-16 bytes (after the mark) as UTF-8: a high surrogate directly followed
// by a low one is one character; every other surrogate, and an odd last byte,
// is U+FFFD.
inline std::string FromUtf16(std::string_view bytes, bool little_endian) {
  std::vector<char32_t> units;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t first = static_cast<unsigned char>(bytes[i]);
    char32_t second = static_cast<unsigned char>(bytes[i + 1]);
    units.push_back(little_endian ? second * 256 + first : first * 256 + second);
  }
  auto high = [](char32_t u) { return u >= 0xD800 && u <= 0xDBFF; };
  auto low = [](char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; };
  std::string text;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t u = units[i];
    if (high(u) && i + 1 < units.size() && low(units[i + 1])) {
      text += Utf8(0x10000 + (u - 0xD800) * 1024 + (units[i + 1] - 0xDC00));
      ++i;
    } else if (high(u) || low(u)) {
      text += Utf8(0xFFFD);
    } else {
      text += Utf8(u);
    }
  }
  if (bytes.size() % 2 != 0) {
    text += Utf8(0xFFFD);
  }
  return text;
}

// The text the line rules apply to: a file that begins with a UTF-16 mark
// (FF FE little-endian, FE FF big-endian) is the UTF-8 of what follows it;
// any other file is its bytes.
inline std::string AsRead(std::string_view bytes) {
  if (bytes.substr(0, 2) == "\xff\xfe") {
    return FromUtf16(bytes.substr(2), true);
  }
  if (bytes.substr(0, 2) == "\xfe\xff") {
    return FromUtf16(bytes.substr(2), false);
  }
  return std::string(bytes);
}

// Up to the last character that is not a blank, but at least one character.
inline std::string_view Written(std::string_view field) {
  std::size_t n = field.size();
  while (n > 0 && field[n - 1] == ' ') {
    --n;
  }
  return field.substr(0, n == 0 ? 1 : n);
}

// The console lines that show an error-file line: a blank and the field up
// to its written length, 79 characters to a console line, and an empty line
// after a text that fills its last line exactly.
inline std::vector<std::string> EchoLines(std::string_view field) {
  std::string text = " " + std::string(Written(field));
  std::vector<std::string> lines;
  for (std::size_t at = 0;; at += 79) {
    lines.push_back(text.substr(at, 79));
    if (text.size() - at < 79) break;
  }
  return lines;
}

// A run of echoes of plain error-file lines straight into the console's
// block, as a line kernel makes it from the start of `bytes` with `room`
// bytes of the block free: each common line (CommonLineLength) whose field
// holds no ".FOR(" is echoed, each console line of it after CR LF, while
// 83 bytes are free before the line (85 for an echo of two console lines).
// The run stops before a line that is not a common one or without those 83
// bytes; a common line that it takes but does not echo, one with the marker
// or an echo of two console lines without its 85 bytes, is `left`.
struct EchoRun {
  std::string echoed;
  std::size_t taken = 0;  // the bytes of every line taken, a line left included
  std::optional<std::string> left;
};

inline EchoRun PlainEchoes(std::string_view bytes, std::size_t room, std::size_t window,
                           std::size_t reach) {
  EchoRun run;
  while (room >= 83) {
    std::size_t length = CommonLineLength(bytes.substr(run.taken), window, reach);
    if (length == 0) {
      break;
    }
    std::string field = Lines(bytes.substr(run.taken, length))[0];
    run.taken += length;
    std::vector<std::string> lines = EchoLines(field);
    if (field.find(".FOR(") != std::string::npos || (lines.size() > 1 && room < 85)) {
      run.left = field;
      break;
    }
    std::string echo;
    for (const std::string& line : lines) {
      echo += "\r\n" + line;
    }
    run.echoed += echo;
    room -= echo.size();
  }
  return run;
}

// Columns 1 to 7 of a listing line: the line number right-aligned in six
// columns, six asterisks from line 1,000,000 on, and a blank.
inline std::string NumberColumns(std::int64_t line) {
  std::string digits = line < 1000000 ? std::to_string(line) : "******";
  return std::string(6 - digits.size(), ' ') + digits + " ";
}

// The listing line of a fortran-file line read into `field`: its number
// columns, then columns 1 to 72 of the field at their written length.
inline std::string ListingLine(std::int64_t line, std::string_view field) {
  return NumberColumns(line) + std::string(Written(field.substr(0, 72)));
}

// What reading a number field gives: a value, or the failure number.
struct Number {
  std::int32_t value = 0;
  int failure = 0;  // 6101, 6302 or 6303; 0 when the value was read
};

inline int Digit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'z') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'Z') {
    return c - 'A' + 10;
  }
  return 99;
}

// The number in a field: blanks and tabs do not count, a comma or NUL ends
// it, zeros in front do not count. Then a sign may come first; the rest is
// decimal digits, or a radix (2 to 36; 16 when absent or 0), "#" and digits
// of that radix. The value is taken modulo 2^32. When several things are
// wrong, the first one from the left decides.
inline Number ReadNumber(std::string_view field) {
  std::string kept;
  for (char c : field.substr(0, field.find_first_of(std::string_view(",\0", 2)))) {
    if (c != ' ' && c != '\t') {
      kept += c;
    }
  }
  kept.erase(0, kept.find_first_not_of('0') == std::string::npos ? kept.size()
                                                                 : kept.find_first_not_of('0'));
  bool negative = !kept.empty() && kept[0] == '-';
  if (!kept.empty() && (kept[0] == '-' || kept[0] == '+')) {
    kept.erase(0, 1);
  }
  std::size_t mark = kept.find('#');
  std::string radix_part = mark == std::string::npos ? "" : kept.substr(0, mark);
  std::string digits = mark == std::string::npos ? kept : kept.substr(mark + 1);
  std::uint64_t radix = 10;
  if (mark != std::string::npos) {
    radix = 0;
    for (char c : radix_part) {
      if (c < '0' || c > '9') {
        return Number{0, 6101};
      }
      radix = radix * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (radix == 0) {
      radix = 16;
    }
    if (radix < 2 || radix > 36) {
      return Number{0, 6303};
    }
  }
  // At most 8 digits of radix 36 follow: the exact value fits in 64 bits.
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c == '#') {
      return Number{0, 6302};
    }
    if (static_cast<std::uint64_t>(Digit(c)) >= radix) {
      return Number{0, 6101};
    }
    value = value * radix + static_cast<std::uint64_t>(Digit(c));
  }
  std::uint32_t bits = static_cast<std::uint32_t>(value & 0xffffffffU);
  if (negative) {
    bits = static_cast<std::uint32_t>(0x100000000ULL - bits);
  }
  return Number{static_cast<std::int32_t>(bits), 0};
}

// Where the number field of a compiler message line stands: from the column
// after the first ".FOR(" to the column before the first ")" after it, 1 to 9
// characters. Nothing for a plain line.
struct Field {
  std::size_t start;
  std::size_t width;
};

inline std::optional<Field> FindField(std::string_view line) {
  constexpr std::string_view kMarker = ".FOR(";
  for (std::size_t p = 0; p + kMarker.size() <= line.size(); ++p) {
    if (line.substr(p, kMarker.size()) != kMarker) {
      continue;
    }
    for (std::size_t q = p + kMarker.size(); q < line.size(); ++q) {
      if (line[q] != ')') {
        continue;
      }
      std::size_t width = q - p - kMarker.size();
      if (width < 1 || width > 9) {
        return std::nullopt;
      }
      return Field{p + kMarker.size(), width};
    }
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace zento::reference

#endif  // ZENTO_TESTS_SUPPORT_REFERENCE_H_
