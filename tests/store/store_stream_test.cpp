/*
 * Saves stores to a stream and loads them into others, checking that the bytes repeat exactly and
 * that a failed load leaves the target alone. The tests address the stream by offset: a 25-byte
 * header, then a 48-byte record per image, then the image blocks.
 */
#include "mview/store/image_info.h"
#include "mview/store/image_store.h"
#include <gtest/gtest.h>
#include <cstring>

namespace {

std::vector<uint8_t> saved(TLXVirtualImageList& s) {
  TLXMemoryStream m;
  // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns a
  // value.
  EXPECT_TRUE(s.SaveToStream(m));
  return m.Bytes();
}

// The order of adding matters: callers expect the named image at index 0, the palette image at 1
// and the one with alpha at 2.
void fillStore(TLXVirtualImageList& s) {
  TLXBitmap a(10, 7, lx24RGB), b(5, 5, lx8p), c(9, 3, lx8g);
  a.Fill(0x00AA55);
  b.Fill(3);
  b.SetPalette(3, TRGB{1, 2, 3});
  c.Fill(9);
  c.AlphaChannel()->Fill(128);
  s.SetImageIdentifier(s.AddLXBitmap(a), "a.png");
  s.AddLXBitmap(b);
  s.AddLXBitmapNoMap(c);
}

TEST(StoreStream, RoundTripsByteForByte) {
  TLXVirtualImageList src("ILIST", true);
  fillStore(src);
  auto bytes = saved(src);
  ASSERT_EQ(std::memcmp(bytes.data() + 4, "VIRTUALIMAGELIST", 16), 0);
  // No process state: bytes 16..22 of every record are zero apart from the alpha flag.
  for (int i = 0; i < 3; ++i) {
    // Records start at 25, 73 and 121. Byte 21, the alpha flag, is left out of the check because
    // the third image sets it.
    const uint8_t* r = bytes.data() + 25 + 48 * i;
    EXPECT_EQ(r[16] | r[17] | r[18] | r[19] | r[20] | r[22], 0) << "record " << i;
  }
  TLXVirtualImageList dst("ILIST", false);
  TLXMemoryStream in(bytes);
  ASSERT_TRUE(dst.LoadFromStream(in));
  ASSERT_EQ(dst.GetImageCount(), 3);
  // One store is on disk and the other in memory, so equal bytes also show that the backing leaves
  // no trace in the stream.
  EXPECT_EQ(saved(dst), bytes);
  TLXBitmap out;
  ASSERT_TRUE(dst.CopyToLXBitmap(dst.GetImageFromIndex(1), out));
  EXPECT_EQ(out.GetPalette(3), (TRGB{1, 2, 3}));
  EXPECT_EQ(dst.GetImageByIdentifier("a.png"), dst.GetImageFromIndex(0));
  ASSERT_TRUE(dst.CopyToLXBitmap(dst.GetImageFromIndex(2), out));
  EXPECT_EQ(static_cast<uint8_t*>(out.AlphaChannel()->GetScanline(2))[8], 128);
}

TEST(StoreStream, EmptyCountSucceedsAndKeepsTheStore) {
  TLXVirtualImageList empty("ILIST", false), s("ILIST", false);
  fillStore(s);
  TLXMemoryStream in(saved(empty));
  // Loading a stream with no images reports success but does not clear the three already there.
  EXPECT_TRUE(s.LoadFromStream(in));
  EXPECT_EQ(s.GetImageCount(), 3);
}

// Each damage must fail the load and leave the store as it was.
TEST(StoreStream, DamagedStreamsFailAndChangeNothing) {
  TLXVirtualImageList src("ILIST", false);
  fillStore(src);
  const auto good = saved(src);
  // Works on a copy of the good stream and overwrites bytes in place, so offset plus length must
  // stay within it.
  auto patch = [&](size_t off, std::vector<uint8_t> v) { auto b = good; std::memcpy(b.data() + off, v.data(), v.size()); return b; };
  const size_t rec0 = 25;
  // Values are little-endian: the count becomes 2^31 - 1, the huge block size 2^56, the negative
  // width -1 and the excessive width 2^30. Within a record, the block size is at 8, alpha flag at
  // 21, width at 24, bits at 32 and format at 36.
  std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"wrong magic", patch(4, {'X'})},
      {"truncated blocks", std::vector<uint8_t>(good.begin(), good.end() - 10)},
      {"count beyond the records", patch(21, {0xFF, 0xFF, 0xFF, 0x7F})},
      {"block size too small for the image", patch(rec0 + 8, {1, 0, 0, 0, 0, 0, 0, 0})},
      {"huge block size", patch(rec0 + 8, {0, 0, 0, 0, 0, 0, 0, 1})},
      {"invalid pixel format", patch(rec0 + 36, {42})},
      {"bits disagree with the format", patch(rec0 + 32, {8, 0, 0, 0})},
      {"negative width", patch(rec0 + 24, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"a later store version", patch(20, {2})},
      {"alpha flag neither 0 nor 1", patch(rec0 + 21, {2})},
      {"width beyond the readers' limit", patch(rec0 + 24, {0, 0, 0, 0x40})},
  };
  for (auto& [what, bytes] : cases) {
    TLXVirtualImageList dst("ILIST", false);
    TLXBitmap keep(3, 3, lx8g);
    keep.Fill(42);
    auto h = dst.AddLXBitmap(keep);
    TLXMemoryStream in(bytes);
    EXPECT_FALSE(dst.LoadFromStream(in)) << what;
    ASSERT_EQ(dst.GetImageCount(), 1) << what;
    TLXBitmap out;
    // The handle taken before the failed load must still lead to its own image.
    ASSERT_TRUE(dst.CopyToLXBitmap(h, out)) << what;
    EXPECT_EQ(static_cast<uint8_t*>(out.GetScanline(1))[1], 42) << what;
  }
}

// Needs no store: a default-constructed entry must already hold these values, with -1 rather than
// 0 as its ID and no image attached.
TEST(EntryRecord, StartsWithTheDocumentedValues) {
  TLXImageInfo info;
  EXPECT_EQ(info.ID, -1);
  EXPECT_DOUBLE_EQ(info.DTime, 100.0);
  EXPECT_TRUE(info.TopText.empty() && info.BottomText.empty() && info.InfoText.empty());
  EXPECT_EQ(info.FileSize, 0);
  EXPECT_EQ(info.SourceType, lxstDefault);
  EXPECT_EQ(info.image, nullptr);
}

}  // namespace
