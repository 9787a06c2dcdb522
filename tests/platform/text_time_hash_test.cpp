#include "platform/datetime.h"
#include "platform/hash.h"
#include "platform/utf.h"
#include <gtest/gtest.h>

TEST(Utf, RoundTripsAllPlanes) {
  const std::string s = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // A é € 😀 z
  const std::u16string u = LXUtf8ToUtf16(s);
  EXPECT_EQ(u, (std::u16string{u'A', 0x00E9, 0x20AC, 0xD83D, 0xDE00, u'z'}));
  EXPECT_EQ(LXUtf16ToUtf8(u), s);
  EXPECT_EQ(LXUtf16LEBytesToUtf8(LXUtf8ToUtf16LEBytes(s)), s);
  EXPECT_EQ(LXUtf8ToUtf16LEBytes("Ab"), std::string("A\0b\0", 4));
}

TEST(Utf, InvalidInputBecomesReplacementCharacter) {
  struct Case { std::string in; std::u16string out; } cases[] = {
      {"\xFF", u"\uFFFD"},
      {"a\xC3", u"a\uFFFD"},             // truncated
      {"\xC0\xAF", u"\uFFFD\uFFFD"},     // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LXUtf8ToUtf16(c.in), c.out);
    EXPECT_FALSE(LXIsValidUtf8(c.in));
  }
  EXPECT_EQ(LXUtf16ToUtf8(std::u16string{0xD800, u'x'}), "\xEF\xBF\xBDx");  // lone surrogate
  EXPECT_EQ(LXUtf16LEBytesToUtf8(std::string("A\0B", 3)), "A");
  EXPECT_TRUE(LXIsValidUtf8("plain \xC3\xA9"));
}

TEST(DateTime, DayNumbers) {
  TDateTime d;
  ASSERT_TRUE(LXEncodeDate(1899, 12, 30, d));
  EXPECT_EQ(d, 0.0);
  ASSERT_TRUE(LXEncodeDate(1970, 1, 1, d));
  EXPECT_EQ(d, 25569.0);
  ASSERT_TRUE(LXEncodeDate(2000, 2, 29, d));
  EXPECT_EQ(d, 36585.0);
  EXPECT_FALSE(LXEncodeDate(2001, 2, 29, d));
  EXPECT_FALSE(LXEncodeDate(2001, 13, 1, d));
  int y, m, dd, h, mi, s, ms;
  LXDecodeDate(36585.75, y, m, dd);
  EXPECT_EQ(y * 10000 + m * 100 + dd, 20000229);
  LXDecodeTime(36585.75, h, mi, s, ms);
  EXPECT_EQ(h, 18);
  EXPECT_EQ(mi, 0);
  EXPECT_DOUBLE_EQ(LXEncodeTime(18, 0, 0, 0), 0.75);
  LXDecodeDate(-1.25, y, m, dd);  // before the epoch: the fraction still counts forward
  EXPECT_EQ(y * 10000 + m * 100 + dd, 18991229);
  LXDecodeTime(-1.25, h, mi, s, ms);
  EXPECT_EQ(h, 6);
}

TEST(DateTime, TimePointsInUtc) {
  using namespace std::chrono;
  const auto tp = system_clock::time_point(seconds(86400 * 3 + 3600));
  EXPECT_DOUBLE_EQ(LXTimePointToDateTime(tp, false), 25572.0 + 1.0 / 24);
  EXPECT_EQ(duration_cast<seconds>(LXDateTimeToTimePoint(25572.0 + 1.0 / 24, false).time_since_epoch()).count(),
            86400 * 3 + 3600);
  const double now = LXNow();
  EXPECT_GT(now, 45000.0);  // after 2023
}

TEST(Hash, KnownDigests) {
  EXPECT_EQ(LXMD5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(LXMD5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(LXSHA1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  TLXHasher h(TLXHashKind::SHA1);
  h.Update("a", 1);
  h.Update(std::string("bc"));
  EXPECT_EQ(h.FinalHex(), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(LXToHex({0xAB, 0x01}, true), "AB01");
}
