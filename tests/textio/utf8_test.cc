/*
 * Checks, from one table, where FirstCharacters cuts a text after a given number of characters. A
 * well-formed UTF-8 sequence counts as one and is kept whole; a byte that belongs to none counts
 * as one by itself, so broken text is still cut at a definite place. On Windows an encoded
 * surrogate also counts as one.
 */
#include "textio/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace zento::textio {
namespace {

struct Cut {
  const char* what;
  std::string text;
  std::size_t count;
  std::string kept;
};

TEST(FirstCharacters, CutsBetweenCharactersNeverInsideOne) {
  // The count is of characters, not bytes: 3 of "ab", C3 A9, "z" keeps 4 bytes. In E2 82 C3 A9 the
  // first two bytes are a broken sequence and count singly, so 3 reaches the end.
  const Cut cuts[] = {
      {"ascii", "abcdef", 4, "abcd"},
      {"shorter than the cut", "ab", 4, "ab"},
      {"nothing", "", 4, ""},
      {"none kept", "abc", 0, ""},
      {"two-byte at the end", "ab\xc3\xa9z", 3, "ab\xc3\xa9"},
      {"two-byte past the end", "abc\xc3\xa9", 3, "abc"},
      {"three-byte at the end", "ab\xe2\x82\xacz", 3, "ab\xe2\x82\xac"},
      {"four-byte at the end", "ab\xf0\x9f\x98\x80z", 3, "ab\xf0\x9f\x98\x80"},
      {"largest code point", "\xf4\x8f\xbf\xbfz", 1, "\xf4\x8f\xbf\xbf"},
#ifdef _WIN32
      {"lone surrogate", "\xed\xa0\x80z", 1, "\xed\xa0\x80"},
#else
      // An encoded surrogate is no UTF-8: each of its bytes counts alone.
      {"encoded surrogate", "\xed\xa0\x80z", 1, "\xed"},
      {"encoded surrogate, all of it", "\xed\xa0\x80z", 3, "\xed\xa0\x80"},
      {"last code point before the surrogates", "\xed\x9f\xbfz", 1, "\xed\x9f\xbf"},
#endif
      {"stray continuation", "\x80\x80z", 2, "\x80\x80"},
      {"lead without its continuation", "\xc3z", 1, "\xc3"},
      {"truncated at the end of the text", "a\xe2\x82", 2, "a\xe2"},
      {"truncated by another lead", "\xe2\x82\xc3\xa9", 3, "\xe2\x82\xc3\xa9"},
      {"overlong two-byte", "\xc0\xaf", 1, "\xc0"},
      {"overlong three-byte", "\xe0\x80\xaf", 1, "\xe0"},
      {"overlong four-byte", "\xf0\x80\x80\xaf", 1, "\xf0"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", 1, "\xf4"},
      {"never a lead", "\xff\xfe", 1, "\xff"},
  };
  for (const Cut& cut : cuts) {
    EXPECT_EQ(FirstCharacters(cut.text, cut.count), cut.kept) << cut.what;
  }
}

}  // namespace
}  // namespace zento::textio
