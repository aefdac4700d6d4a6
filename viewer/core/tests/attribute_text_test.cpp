/*
 * Checks the attribute text helpers against tables of inputs: taking the first value of a
 * backslash-separated string, parsing decimal and integer strings, choosing a default photometric
 * interpretation from bits and samples, and the start values of the CT and MR overlay records.
 * Each case is traced by its input text, so a failure names the string that broke.
 */
#include "viewer/core/attribute_text.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora::viewer {
namespace {

TEST(AttributeText, FirstValueText) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // Blanks are trimmed and only the text before the first backslash counts; a leading backslash
  // gives an empty value, and the string built with length 6 keeps "\0 34" so the embedded NUL is
  // seen to end the value at "12".
  const Case cases[] = {
      {"40", "40"}, {" 40 ", "40"}, {"40\\400", "40"}, {" 1.5 \\2.5", "1.5"},
      {"", ""},     {"   ", ""},    {"\\40", ""},      {std::string("12\0 34", 6), "12"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(firstValueText(c.text), c.expected);
  }
}

TEST(AttributeText, DecimalString) {
  struct Case {
    const char* text;
    std::optional<double> expected;
  };
  // Sign, exponent and a leading dot are accepted and only the first value is parsed; empty text,
  // trailing letters, nan, inf, an overflowing 1e999, a doubled sign and an inner blank give no
  // value.
  const Case cases[] = {
      {"40", 40.0},           {"-1024 ", -1024.0},   {" +1.5E2", 150.0},    {"400\\1500", 400.0},
      {"1e-3", 0.001},        {".5", 0.5},           {"", std::nullopt},    {"abc", std::nullopt},
      {"1.5x", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt}, {"1e999", std::nullopt},
      {"+-1", std::nullopt},  {"1 2", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseDecimalString(c.text), c.expected);
  }
}

TEST(AttributeText, IntegerString) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> expected;
  };
  // The int32 limits hold: 2147483647 parses and 2147483648 gives no value; fractions and a 0x
  // prefix are refused.
  const Case cases[] = {
      {"10", 10},
      {" 10 ", 10},
      {"+7", 7},
      {"-2000", -2000},
      {"3\\4", 3},
      {"2147483647", 2147483647},
      {"2147483648", std::nullopt},
      {"1.0", std::nullopt},
      {"", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseIntegerString(c.text), c.expected);
  }
}

// With no interpretation given, one sample at 8 or 16 bits gives MONOCHROME2 and three samples at
// 8 bits give RGB; other layouts give empty text, and a given value comes back unchanged.
TEST(AttributeText, DefaultPhotometric) {
  EXPECT_EQ(defaultPhotometric(u"", 8, 1), u"MONOCHROME2");
  EXPECT_EQ(defaultPhotometric(u"", 8, 3), u"RGB");
  EXPECT_EQ(defaultPhotometric(u"", 16, 1), u"MONOCHROME2");
  EXPECT_EQ(defaultPhotometric(u"", 32, 1), u"");
  EXPECT_EQ(defaultPhotometric(u"", 8, 2), u"");
  EXPECT_EQ(defaultPhotometric(u"MONOCHROME1", 16, 1), u"MONOCHROME1");
}

// Start values of default-constructed CT and MR records, as text.
TEST(AttributeText, OverlayRecordStartValues) {
  const TCTInfo ct;
  EXPECT_EQ(ct.KVP, u"0");
  EXPECT_EQ(ct.GantryTilt, u"0.00");
  const TMRInfo mr;
  EXPECT_EQ(mr.ScanningSequence, u"");
  EXPECT_EQ(mr.EchoTime, u"0");
}

}  // namespace
}  // namespace velmora::viewer
