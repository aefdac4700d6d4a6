/*
 * Tests conversion between code page 936 (GBK) bytes and UTF-8 or UTF-16, in both directions.
 * Round-trip cases give the same text in all three forms, and every converter must map each form
 * onto the others. Strict mode throws TextConversionError, carrying a kind and the offset into the
 * input where the bad data starts. Replace mode instead puts U+FFFD into decoded text and '?' into
 * encoded GBK. Further cases cover two-byte codes read as GB18030 reads them, the rejection of
 * four-byte GB18030 codes, and UTF-16 offsets counted in code units.
 */
#include "core/gbk_text.h"

#include <gtest/gtest.h>

namespace velmora::platform {
namespace {

// One text in its three encodings; the name labels the generated test.
struct RoundTrip {
  const char* name;
  std::string gbk;
  std::string utf8;
  std::u16string utf16;
};

class GbkRoundTrip : public testing::TestWithParam<RoundTrip> {};

// All six directions are checked, so a case fails if any one converter disagrees with the others.
TEST_P(GbkRoundTrip, DecodesAndEncodesBack) {
  const RoundTrip& c = GetParam();
  EXPECT_EQ(gbkToUtf8(c.gbk), c.utf8);
  EXPECT_EQ(gbkToUtf16(c.gbk), c.utf16);
  EXPECT_EQ(utf8ToGbk(c.utf8), c.gbk);
  EXPECT_EQ(utf16ToGbk(c.utf16), c.gbk);
  EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16);
  EXPECT_EQ(utf16ToUtf8(c.utf16), c.utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, GbkRoundTrip,
    testing::Values(RoundTrip{"empty", "", "", u""},
                    RoundTrip{"ascii", "PatientID=1\r\n", "PatientID=1\r\n", u"PatientID=1\r\n"},
                    RoundTrip{"chinese", "\xC4\xE3\xBA\xC3", "你好", u"你好"},
                    RoundTrip{"mixed", "A4\xD6\xBD\xD5\xC5", "A4纸张", u"A4纸张"},
                    // Code page 936 puts the euro sign at 0x80 (plain GBK tables leave it out).
                    RoundTrip{"euro", "\x80", "€", u"€"},
                    RoundTrip{"ideographic_space", "\xA1\xA1", "\u3000", u"\u3000"},
                    // Trail bytes in the ASCII range ("\\" 0x5C, "[" 0x5B) belong to the character.
                    RoundTrip{"ascii_trail_bytes", "\x81\x5C\x81\x5B", "乗乕", u"乗乕"}),
    [](const auto& info) { return std::string(info.param.name); });

// offset is the byte position in input where strict decoding stops, and replaced is the UTF-8 that
// Replace mode must give.
struct Failure {
  const char* name;
  std::string input;
  TextConversionError::Kind kind;
  size_t offset;
  std::string replaced;
};

class GbkDecodeFailure : public testing::TestWithParam<Failure> {};

TEST_P(GbkDecodeFailure, StrictReportsOffsetReplaceMarksIt) {
  const Failure& c = GetParam();
  try {
    gbkToUtf8(c.input);
    FAIL() << "no error reported";
  } catch (const TextConversionError& e) {
    EXPECT_EQ(e.kind(), c.kind);
    EXPECT_EQ(e.offset(), c.offset);
  }
  EXPECT_THROW(gbkToUtf16(c.input), TextConversionError);
  EXPECT_EQ(gbkToUtf8(c.input, TextErrorMode::Replace), c.replaced);
  // Replace mode must give the same text through the UTF-8 and the UTF-16 paths.
  EXPECT_EQ(utf8ToUtf16(gbkToUtf8(c.input, TextErrorMode::Replace)),
            gbkToUtf16(c.input, TextErrorMode::Replace));
}

// In bad_trail_byte, only the lead byte is replaced and the following 0x7F comes out as itself. In
// the truncated cases, the offset points at the lone lead byte.
INSTANTIATE_TEST_SUITE_P(
    Bytes, GbkDecodeFailure,
    testing::Values(Failure{"invalid_byte",
                            "ab\xFF"
                            "cd",
                            TextConversionError::Kind::Invalid, 2, "ab\uFFFDcd"},
                    Failure{"bad_trail_byte", "\xC4\xE3\x81\x7F",
                            TextConversionError::Kind::Invalid, 2, "你\uFFFD\x7F"},
                    // A lead byte cut off at the end is reported, not dropped.
                    Failure{"truncated_at_end", "ab\xC4", TextConversionError::Kind::Truncated, 2,
                            "ab\uFFFD"},
                    Failure{"truncated_after_char", "\xC4\xE3\xBA",
                            TextConversionError::Kind::Truncated, 2, "你\uFFFD"}),
    [](const auto& info) { return std::string(info.param.name); });

// Two-byte codes Windows maps and glibc's CP936 table lacks read as GB18030 reads them; GB18030's
// four-byte codes are no code page 936 text.
TEST(GbkDecode, TwoByteCodesReadAsGb18030) {
  EXPECT_EQ(gbkToUtf16("\xA8\xBF\xFE\x50\xA6\xD9\xA9\x8A\xD5\xFD"), u"\u01F9\u2E81\uFE10\u2FF0正");
  EXPECT_EQ(gbkToUtf8("\xA8\xBFx"), "\u01F9x");
  // A four-byte GB18030 sequence is an error in strict mode. In Replace mode each 0x81 lead
  // becomes U+FFFD, and each 0x30 that follows comes out as the digit 0.
  EXPECT_THROW(gbkToUtf16("\x81\x30\x81\x30"), TextConversionError);
  EXPECT_EQ(gbkToUtf16("a\x81\x30\x81\x30", TextErrorMode::Replace), u"a\uFFFD0\uFFFD0");
}

TEST(GbkEncode, UnrepresentableAndInvalidInput) {
  struct Case {
    const char* name;
    std::string utf8;
    TextConversionError::Kind kind;
    size_t offset;
    // Offsets count bytes of the UTF-8 input. Replace mode writes one '?' per unencodable or
    // broken character; for example, the four-byte emoji gives a single '?'.
    std::string replaced;
  } cases[] = {
      {"emoji",
       "a\xF0\x9F\x98\x80"
       "b",
       TextConversionError::Kind::Unrepresentable, 1, "a?b"},
      {"thai",
       "\xE0\xB8\x81"
       "x",
       TextConversionError::Kind::Unrepresentable, 0, "?x"},
      {"broken_utf8", "a\xC3(b", TextConversionError::Kind::Invalid, 1, "a?(b"},
      {"truncated_utf8", "\xE4\xBD", TextConversionError::Kind::Truncated, 0, "?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      utf8ToGbk(c.utf8);
      ADD_FAILURE() << "no error reported";
    } catch (const TextConversionError& e) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_EQ(e.offset(), c.offset);
    }
    EXPECT_EQ(utf8ToGbk(c.utf8, TextErrorMode::Replace), c.replaced);
  }
}

TEST(GbkEncode, Utf16OffsetsCountCodeUnits) {
  // A lone high surrogate at index 2 must be reported at offset 2, counted in UTF-16 code units.
  const std::u16string lone = u"ab" + std::u16string(1, char16_t(0xD800)) + u"c";
  try {
    utf16ToGbk(lone);
    FAIL();
  } catch (const TextConversionError& e) {
    EXPECT_EQ(e.kind(), TextConversionError::Kind::Invalid);
    EXPECT_EQ(e.offset(), 2u);
  }
  EXPECT_EQ(utf16ToGbk(lone, TextErrorMode::Replace), "ab?c");
  // A surrogate pair is one character: one replacement.
  EXPECT_EQ(utf16ToGbk(u"x\U0001F600y", TextErrorMode::Replace), "x?y");
  // Converting to UTF-8 replaces the lone surrogate with U+FFFD rather than '?'.
  EXPECT_EQ(utf16ToUtf8(lone, TextErrorMode::Replace), "ab\uFFFDc");
}

TEST(GbkText, LargeInputGrowsOutput) {
  // Each repetition is 3 GBK bytes and becomes 4 UTF-8 bytes (3 for the character, 1 for 'a'), so
  // 60000 input bytes become 80000, and encoding them again must give back the input.
  std::string gbk;
  for (int i = 0; i < 20000; ++i)
    gbk +=
        "\xC4\xE3"
        "a";
  std::string utf8 = gbkToUtf8(gbk);
  EXPECT_EQ(utf8.size(), 20000u * 4);
  EXPECT_EQ(utf8ToGbk(utf8), gbk);
}

}  // namespace
}  // namespace velmora::platform
