// How file names are taken, as a user sees it: which names are devices and
// which are files, and where a long name is cut. The same cases run on the
// Linux build (run/names_test.cc) and on the Windows build under Wine
// (wine/names_test.cc), and give the same results on both.
#ifndef ZENTO_TESTS_RUN_NAME_CASES_H_
#define ZENTO_TESTS_RUN_NAME_CASES_H_

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/text.h"
#include "wine/fixture.h"

namespace zento::testing {

struct NameCase {
  std::string name;
  std::vector<FixtureFile> files;
  std::vector<std::string> arguments;
  std::optional<std::string> input;  // standard input, for the file-name prompt
  int status;
  std::string out;                           // standard output
  std::string err;                           // standard error
  std::map<std::string, std::string> after;  // every file afterwards, with its bytes
};

inline void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.name;
}

// Every file below `directory` by its relative path, with its bytes; a
// directory stands as its name followed by "/".
inline std::map<std::string, std::string> FilesIn(const std::filesystem::path& directory) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    // Lexically, so that a link stands under its own name.
    std::string name = entry.path().lexically_relative(directory).string();
    if (entry.is_directory()) {
      files[name + "/"] = "";
    } else {
      files[name] = ReadFile(entry.path().string());
    }
  }
  return files;
}

// The listing of kSource sent to the console: each line a record whose first
// character is its control character, then the stop line.
inline constexpr std::string_view kListingOnConsole =
    "    1       PROGRAM T\r\n    2       END\r\n \r\n";

// A name of `count` copies of `text`.
inline std::string Times(std::size_t count, std::string_view text) {
  std::string s;
  for (std::size_t i = 0; i < count; ++i) s += text;
  return s;
}

// Cases that hold for both builds.
inline std::vector<NameCase> NameCases() {
  const std::string source(kSource);
  const std::string listing(kListing);
  const std::string stop(kStopAlone);
  const FixtureFile t_for{"t.for", source};
  const FixtureFile t_err{"t.err", ""};
  const std::map<std::string, std::string> inputs = {{"t.for", source}, {"t.err", ""}};
  auto with = [&inputs](std::map<std::string, std::string> more) {
    more.insert(inputs.begin(), inputs.end());
    return more;
  };
  // Names longer than a field, each with a character that straddles the
  // field's 64th position: the field keeps it whole, or not at all.
  const std::string a63 = Times(63, "a");
  const std::string e_acute = "\xc3\xa9";
  const std::string euro = "\xe2\x82\xac";
  const std::string smile = "\xf0\x9f\x98\x80";
  const std::string blanks70(70, ' ');
  const std::string b78(78, 'b');
  return {
      // The base of a device name is the part before the last "." of the
      // last component of the name; a "." in a directory makes no device.
      {"DeviceName",
       {t_for, t_err},
       {"t.for", "t.err", "con.lst"},
       {},
       0,
       std::string(kListingOnConsole),
       "",
       inputs},
      {"DeviceNameWithoutDot",
       {t_for, t_err},
       {"t.for", "t.err", "Con"},
       {},
       0,
       std::string(kListingOnConsole),
       "",
       inputs},
      {"DeviceNameWithDotInDirectory",
       {t_for, t_err, {"con.d/"}},
       {"t.for", "t.err", "con.d/list"},
       {},
       0,
       stop,
       "",
       with({{"con.d/", ""}, {"con.d/list", listing}})},
      {"NullNameWithDotInDirectory",
       {t_for, t_err, {"nul.d/"}},
       {"t.for", "t.err", "nul.d/a.for"},
       {},
       0,
       stop,
       "",
       with({{"nul.d/", ""}, {"nul.d/a.for", listing}})},
      {"NoDeviceInAFileNamedLikeOne",
       {t_for, t_err},
       {"t.for", "t.err", "con1.lst"},
       {},
       0,
       stop,
       "",
       with({{"con1.lst", listing}})},
      // Names are cut by characters: the field keeps 64 of them.
      {"AsciiNameCutAt64",
       {t_for, t_err},
       {"t.for", "t.err", Times(70, "x")},
       {},
       0,
       stop,
       "",
       with({{Times(64, "x"), listing}})},
      {"TwoByteCharacterAt64",
       {t_for, t_err},
       {"t.for", "t.err", a63 + e_acute + "b.lst"},
       {},
       0,
       stop,
       "",
       with({{a63 + e_acute, listing}})},
      {"ThreeByteCharacterAt64",
       {t_for, t_err},
       {"t.for", "t.err", a63 + euro + "b.lst"},
       {},
       0,
       stop,
       "",
       with({{a63 + euro, listing}})},
      {"FourByteCharacterAt64",
       {t_for, t_err},
       {"t.for", "t.err", a63 + smile + "b.lst"},
       {},
       0,
       stop,
       "",
       with({{a63 + smile, listing}})},
      {"SixtyFourTwoByteCharacters",
       {t_for, t_err},
       {"t.for", "t.err", Times(65, e_acute)},
       {},
       0,
       stop,
       "",
       with({{Times(64, e_acute), listing}})},
      // A failure report shows the name as opened, whole.
      {"CutNameInAReport",
       {t_err},
       {a63 + euro + "x.for", "t.err", "t.lst"},
       {},
       1,
       "",
       Report(52, 6416, "OPEN", a63 + euro),
       {{"t.err", ""}}},
      // A blank field takes the first 80 characters of its argument: here
      // 70 blanks that fill the field, then 9 letters and a character at the
      // 80th position.
      {"ArgumentCutAt80",
       {{"aaaaaaaaa" + e_acute, source}, t_err},
       {blanks70 + "aaaaaaaaa" + e_acute + "z.for", "t.err", "t.lst"},
       {},
       0,
       stop,
       "",
       {{"aaaaaaaaa" + e_acute, source}, {"t.err", ""}, {"t.lst", listing}}},
      // A reply at the prompt keeps 79 characters.
      {"ReplyCutAt79",
       {{b78 + euro, source}, t_err},
       {"", "t.err", "t.lst"},
       b78 + euro + "zz\r\n",
       0,
       "File name missing or blank - please enter file name\r\nUNIT 10? " + stop,
       "",
       {{b78 + euro, source}, {"t.err", ""}, {"t.lst", listing}}},
  };
}

}  // namespace zento::testing

#endif  // ZENTO_TESTS_RUN_NAME_CASES_H_
