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
  const std::string f60(60, 'f');
  const std::string e60(60, 'e');
  const std::string l60(60, 'l');
  // The three names, with `name` as the one of the given number (1 fortran
  // file, 2 error file, 3 output list file), the others t.for, t.err, t.lst.
  auto names = [](int number, const std::string& name) {
    std::vector<std::string> arguments = {"t.for", "t.err", "t.lst"};
    arguments[static_cast<std::size_t>(number - 1)] = name;
    return arguments;
  };
  // A name that fits, with blanks around it: the run lists under it.
  auto whole = [&](std::string case_name, const std::string& before, const std::string& name,
                   int number, const std::string& after = {}) {
    std::vector<FixtureFile> files = {t_for, t_err};
    std::map<std::string, std::string> left = inputs;
    if (number < 3) {
      const std::string& bytes = number == 1 ? source : "";
      files[static_cast<std::size_t>(number - 1)] = {name, bytes};
      left.erase(number == 1 ? "t.for" : "t.err");
      left[name] = bytes;
    }
    left[number == 3 ? name : "t.lst"] = listing;
    return NameCase{
        std::move(case_name), files, names(number, before + name + after), {}, 0, stop, "", left};
  };
  // A name one character too long, its cut form naming a file that must
  // stay as it is: refused at `position`, the report naming it whole.
  auto cut = [&](std::string case_name, int position, const std::string& name, int number,
                 const std::string& cut_form, const std::string& before = {}) {
    std::vector<FixtureFile> files = {t_for, t_err, {cut_form, "precious\r\n"}};
    std::map<std::string, std::string> left = inputs;
    left[cut_form] = "precious\r\n";
    return NameCase{std::move(case_name),
                    files,
                    names(number, before + name),
                    {},
                    1,
                    "",
                    Report(position, 6412, "OPEN", name),
                    left};
  };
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
      // A name is opened whole or not at all: 64 characters fit the field,
      // counted as characters; one more is refused before anything is
      // opened, deleted or written, and the file that the cut name would
      // name stays as it was.
      whole("FortranNameOf64", {}, f60 + ".for", 1),
      cut("FortranNameOf65", 52, f60 + ".fort", 1, f60 + ".for"),
      whole("ErrorNameOf64", {}, e60 + ".err", 2),
      cut("ErrorNameOf65", 56, e60 + ".errs", 2, e60 + ".err"),
      whole("ListNameOf64", {}, l60 + ".lst", 3),
      cut("ListNameOf65", 62, l60 + ".lstx", 3, l60 + ".lst"),
      whole("TwoByteCharacterAt64", {}, a63 + e_acute, 3),
      cut("TwoByteCharacterAt65", 62, a63 + e_acute + "b", 3, a63 + e_acute),
      whole("ThreeByteCharacterAt64", {}, a63 + euro, 3),
      cut("ThreeByteCharacterAt65", 62, a63 + euro + "b", 3, a63 + euro),
      whole("FourByteCharacterAt64", {}, a63 + smile, 3),
      cut("FourByteCharacterAt65", 62, a63 + smile + "b", 3, a63 + smile),
      whole("SixtyFourTwoByteCharacters", {}, Times(64, e_acute), 3),
      cut("SixtyFiveTwoByteCharacters", 62, Times(65, e_acute), 3, Times(64, e_acute)),
      // Leading blanks count in the field; trailing ones are only blanks.
      whole("LeadingBlanksWithinTheField", "  ", l60 + ".l", 3),
      cut("LeadingBlanksPushPastTheField", 62, l60 + ".l", 3, l60.substr(0, 59), "     "),
      whole("TrailingBlanksPastTheField", {}, l60 + ".lst", 3, "          "),
      // A field of blanks takes its name from the blank-name rule: the first
      // 80 characters of an argument.
      {"BlanksThenANameTakeTheArgument",
       {t_for, t_err},
       {std::string(64, ' ') + "t.for", "t.err", "t.lst"},
       {},
       0,
       stop,
       "",
       with({{"t.lst", listing}})},
      // 70 blanks that fill the field, then 9 letters and a character at the
      // 80th position.
      {"ArgumentOf80",
       {{"aaaaaaaaa" + e_acute, source}, t_err},
       {blanks70 + "aaaaaaaaa" + e_acute, "t.err", "t.lst"},
       {},
       0,
       stop,
       "",
       {{"aaaaaaaaa" + e_acute, source}, {"t.err", ""}, {"t.lst", listing}}},
      {"ArgumentPast80",
       {{"aaaaaaaaa" + e_acute, source}, t_err},
       {blanks70 + "aaaaaaaaa" + e_acute + "z.for", "t.err", "t.lst"},
       {},
       1,
       "",
       RefusedName(52, "aaaaaaaaa" + e_acute + "z.for", 80),
       {{"aaaaaaaaa" + e_acute, source}, {"t.err", ""}}},
      // A reply at the prompt keeps 79 characters. The report of a longer
      // one shows its first 80 and "..." where more than blanks followed.
      {"ReplyOf79",
       {{b78 + euro, source}, t_err},
       {"", "t.err", "t.lst"},
       b78 + euro + "\r\n",
       0,
       "File name missing or blank - please enter file name\r\nUNIT 10? " + stop,
       "",
       {{b78 + euro, source}, {"t.err", ""}, {"t.lst", listing}}},
      {"ReplyPast79",
       {{b78 + euro, source}, t_err},
       {"", "t.err", "t.lst"},
       b78 + euro + "zz\r\n",
       1,
       "File name missing or blank - please enter file name\r\nUNIT 10? ",
       RefusedName(52, b78 + euro + "z...", 79),
       {{b78 + euro, source}, {"t.err", ""}}},
      // A name that would fit, with a character far past it: the report
      // shows the blank at the 80th character, and that more followed.
      {"ReplyOf79AndACharacterFarPastIt",
       {{Times(79, "a"), source}, t_err},
       {"", "t.err", "t.lst"},
       Times(79, "a") + std::string(4000, ' ') + "z\n",
       1,
       "File name missing or blank - please enter file name\r\nUNIT 10? ",
       RefusedName(52, Times(79, "a") + " ...", 79),
       {{Times(79, "a"), source}, {"t.err", ""}}},
      // However the output list file's name is supplied, a cut is refused
      // where the old file would be opened.
      {"ReplyForTheListPast79",
       {t_for, t_err},
       {"", "", ""},
       "t.for\r\nt.err\r\n" + Times(80, "x") + "\r\n",
       1,
       "File name missing or blank - please enter file name\r\nUNIT 10? "
       "File name missing or blank - please enter file name\r\nUNIT 11? "
       "File name missing or blank - please enter file name\r\nUNIT 12? ",
       RefusedName(62, Times(80, "x"), 79),
       inputs},
  };
}

}  // namespace zento::testing

#endif  // ZENTO_TESTS_RUN_NAME_CASES_H_
