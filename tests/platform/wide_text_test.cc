// File names cross the Windows system boundary as UTF-16 and live in the
// program as UTF-8; nothing may be lost on the way there and back.
#include "platform/wide_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zento::platform {
namespace {

struct Conversion {
  std::u16string wide;
  std::string utf8;
};

const Conversion kConversions[] = {
    {u"", ""},
    {u"MAIN.FOR", "MAIN.FOR"},
    {u"cr\u00e8me.for", "cr\xc3\xa8me.for"},      // two bytes
    {u"\u20ac.lst", "\xe2\x82\xac.lst"},          // three bytes
    {u"\U0001D11E.for", "\xf0\x9d\x84\x9e.for"},  // a surrogate pair, four bytes
    {u"\u007f\u0080\u07ff\u0800\uffff", "\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf"},
    // Unpaired surrogates are legal in Windows names and keep a form of
    // their own.
    {std::u16string(1, u'\xD800') + u"a",
     "\xed\xa0\x80"
     "a"},
    {u"a" + std::u16string(1, u'\xDFFF'), "a\xed\xbf\xbf"},
    {std::u16string{u'\xDC00', u'\xD800'}, "\xed\xb0\x80\xed\xa0\x80"},  // the wrong order
};

TEST(WideText, ConvertsBothWaysWithoutLoss) {
  for (const Conversion& c : kConversions) {
    EXPECT_EQ(WideToUtf8(c.wide), c.utf8);
    std::optional<std::u16string> back = Utf8ToWide(c.utf8);
    ASSERT_TRUE(back.has_value()) << c.utf8;
    EXPECT_EQ(*back, c.wide) << c.utf8;
  }
}

TEST(WideText, RefusesBytesThatAreNotUtf8) {
  const std::string kNotUtf8[] = {
      "\x80",                  // a continuation byte alone
      "cr\xe8me",              // a Latin-1 byte, as typed at an old console
      "\xc3",                  // cut short
      "\xe2\x82",              // cut short
      "\xc0\xaf",              // an overlong form of '/'
      "\xe0\x80\xaf",          // an overlong form of '/'
      "\xf4\x90\x80\x80",      // beyond U+10FFFF
      "\xf8\x88\x80\x80\x80",  // no such lead byte
      "\xc3(",                 // a lead byte without its continuation
  };
  for (const std::string& text : kNotUtf8) {
    EXPECT_FALSE(Utf8ToWide(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace zento::platform
