// The annotation objects' byte form: what is written reads back, and damaged or hostile data
// is refused with nothing kept.
#include "model/params/vector_objects.h"
#include <gtest/gtest.h>

namespace {
// One object of each kind, varied so that a lost field shows: a negative coordinate, fills present
// and absent, a closed polyline, and text whose UTF-8 bytes outnumber its characters.
std::vector<TLXVectorObject> Sample() {
  std::vector<TLXVectorObject> v(5);
  v[0] = {lxvoLine, 0x0000FF, clNone, 3, {{1, 2}, {30, 40}}};
  v[1] = {lxvoBox, 0x00FF00, 0x808080, 1, {{-5, 6}, {7, 8}}};
  v[2] = {lxvoEllipse, 0xFF0000, clNone, 0, {{10, 10}, {20, 30}}};
  v[3] = {lxvoPolyline, 0x123456, 0xABCDEF, 2, {{0, 0}, {5, 0}, {5, 5}}, true};
  v[4] = {lxvoText, 0x000000, clNone, 1, {{3, 4}, {60, 20}}, false, "Café ☺", 14, true};
  return v;
}

// Little-endian helpers to build hostile blobs by hand.
void Le(std::vector<uint8_t>& b, uint64_t v, int n) {
  // Low byte first: 5000 in two bytes becomes 0x88, 0x13.
  for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// Ten bytes: signature, version, count. The count is written as given, so a test can claim more
// objects than follow.
std::vector<uint8_t> Header(uint32_t count, uint16_t version = 1) {
  std::vector<uint8_t> b = {'L', 'X', 'V', 'O'};
  Le(b, version, 2);
  Le(b, count, 4);
  return b;
}
// One object with the given fields and points (x, y pairs), and text.
void Object(std::vector<uint8_t>& b, int kind, uint32_t pen, uint32_t fill, int penWidth, int flags, int fontHeight,
            std::vector<int32_t> xy, const std::string& text = "", int64_t pointCount = -1, int64_t textLen = -1) {
  // The fields up to the point count take 18 bytes, each point takes 8 and the text length 4, so a
  // two-point line without text is 38 bytes.
  b.push_back(uint8_t(kind));
  Le(b, pen, 4);
  Le(b, fill, 4);
  Le(b, penWidth, 2);
  b.push_back(uint8_t(flags));
  Le(b, fontHeight, 2);
  // A negative pointCount writes the real number of points; zero or more is written as a claim,
  // whatever xy holds. textLen works the same way, in bytes.
  Le(b, pointCount >= 0 ? (uint64_t)pointCount : xy.size() / 2, 4);
  for (int32_t v : xy) Le(b, (uint32_t)v, 4);
  Le(b, textLen >= 0 ? (uint64_t)textLen : text.size(), 4);
  b.insert(b.end(), text.begin(), text.end());
}
}  // namespace

TEST(VectorObjects, WhatIsWrittenReadsBack) {
  const auto objs = Sample();
  const auto blob = LXWriteVectorObjects(objs);
  std::vector<TLXVectorObject> back;
  std::string why;
  ASSERT_TRUE(LXReadVectorObjects(blob, back, &why)) << why;
  EXPECT_EQ(back, objs);
  // An empty list is a valid blob too.
  ASSERT_TRUE(LXReadVectorObjects(LXWriteVectorObjects({}), back));
  EXPECT_TRUE(back.empty());
}

TEST(VectorObjects, EveryCutIsRefused) {
  const auto blob = LXWriteVectorObjects(Sample());
  // Stops one short of the full size, since the whole blob is valid. A cut exactly between two
  // objects must fail too, because the header still promises five.
  for (size_t n = 0; n < blob.size(); ++n) {
    // Starts with one object, so an empty list afterwards proves that the reader cleared it.
    std::vector<TLXVectorObject> back{TLXVectorObject{}};
    EXPECT_FALSE(LXReadVectorObjects(std::vector<uint8_t>(blob.begin(), blob.begin() + n), back)) << n;
    EXPECT_TRUE(back.empty()) << n;
  }
}

TEST(VectorObjects, HostileDataIsRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> blob;
  };
  std::vector<Case> cases;
  auto add = [&](const char* what, std::vector<uint8_t> b) { cases.push_back({what, std::move(b)}); };
  // Only the fourth letter is wrong; version 1 and a count of 0 would otherwise make an acceptable
  // empty list.
  add("no signature", {'L', 'X', 'V', 'X', 1, 0, 0, 0, 0, 0});
  add("a later version", Header(0, 2));
  {
    // Four billion objects claimed by a few bytes: refused before anything is reserved.
    auto b = Header(0xFFFFFFFFu);
    Object(b, lxvoLine, 0, clNone, 1, 0, 0, {0, 0, 1, 1});
    add("a count the data cannot fill", b);
  }
  // Wraps a single object in a header with a count of 1, so the refusal has to come from the
  // object itself.
  auto one = [&](const char* what, int kind, uint32_t pen, uint32_t fill, int pw, int flags, int fh,
                 std::vector<int32_t> xy, const std::string& text = "", int64_t pc = -1, int64_t tl = -1) {
    auto b = Header(1);
    Object(b, kind, pen, fill, pw, flags, fh, std::move(xy), text, pc, tl);
    add(what, b);
  };
  one("an unknown kind", 9, 0, clNone, 1, 0, 0, {0, 0, 1, 1});
  one("a line of three points", lxvoLine, 0, clNone, 1, 0, 0, {0, 0, 1, 1, 2, 2});
  one("a polyline of one point", lxvoPolyline, 0, clNone, 1, 0, 0, {0, 0});
  // 60000 points would need 480000 bytes, but only 16 bytes of points follow.
  one("a polyline claiming more points than it has", lxvoPolyline, 0, clNone, 1, 0, 0, {0, 0, 1, 1}, "", 60000);
  one("a polyline past the point limit", lxvoPolyline, 0, clNone, 1, 0, 0, {0, 0, 1, 1}, "", 70000);
  one("a text longer than the data", lxvoText, 0, clNone, 1, 0, 12, {0, 0, 1, 1}, "ab", -1, 1000);
  one("text on a box", lxvoBox, 0, clNone, 1, 0, 12, {0, 0, 1, 1}, "ab");
  one("a text of no height", lxvoText, 0, clNone, 1, 0, 0, {0, 0, 1, 1}, "ab");
  // The high byte is set, unlike the plain 24-bit pens in Sample().
  one("a system colour as pen", lxvoLine, 0xFF000005u, clNone, 1, 0, 0, {0, 0, 1, 1});
  one("a pen of 5000 pixels", lxvoLine, 0, clNone, 5000, 0, 0, {0, 0, 1, 1});
  one("unknown flags", lxvoLine, 0, clNone, 1, 0x80, 0, {0, 0, 1, 1});
  // 1 << 30 still fits a signed 32-bit coordinate, so it takes a range check to refuse it.
  one("a point far outside any image", lxvoLine, 0, clNone, 1, 0, 0, {0, 0, 1, 1 << 30});
  {
    // The five objects are valid on their own; the reader must also insist that the data ends with
    // them.
    auto b = LXWriteVectorObjects(Sample());
    b.push_back(0);
    add("a byte after the last object", b);
  }
  // Each refusal must return false, empty the list and give a reason; the wording of the reason is
  // left open.
  for (const Case& c : cases) {
    std::vector<TLXVectorObject> back{TLXVectorObject{}};
    std::string why;
    EXPECT_FALSE(LXReadVectorObjects(c.blob, back, &why)) << c.what;
    EXPECT_TRUE(back.empty()) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
}
