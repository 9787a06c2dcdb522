// Container snapshots ("MULTIBMPSNAPSHOT"): layout, round trips and refusals that keep the list.
#include "model/container/multibitmap.h"
#include "mview/store/snapshot_io.h"
#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Appends n entries that differ in size, colour and name and alternate between two pixel formats.
// The list must be empty at the start, because i serves as the index of the new entry. Entry 1,
// for example, is 6x4, lx8g, named "page1.tif", with quality 51.
void fill(TLXMultiBitmap& mb, int n) {
  for (int i = 0; i < n; ++i) {
    TLXBitmap b(5 + i, 3 + i % 4, i % 2 ? lx8g : lx24RGB);
    b.Fill(TRGBA{uint8_t(i * 7), uint8_t(i * 3), uint8_t(i), 255});
    mb.AppendImage(b);
    mb.SetImageFileName(i, "page" + std::to_string(i) + ".tif");
    mb.Params(i)->JPEG_Quality = 50 + i;
  }
}

Bytes save(TLXMultiBitmap& mb, TLXSaveSnapshotOptions o) {
  TLXMemoryStream m;
  // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a value.
  EXPECT_TRUE(mb.SaveSnapshot(m, o)) << mb.SnapshotError();
  return m.Bytes();
}

}  // namespace

TEST(ContainerSnapshot, HeaderLayout) {
  TLXMultiBitmap mb;
  const Bytes b = save(mb, 0);
  // Bytes 0 to 3 hold the length 16, lowest byte first, and 4 to 19 the letters. Byte 20 is the
  // version, 21 the check value and 25 the compression flag; the count starts at 26.
  const Bytes head = {16, 0, 0, 0, 'M', 'U', 'L', 'T', 'I', 'B', 'M', 'P', 'S', 'N', 'A', 'P', 'S', 'H', 'O', 'T',
                      133, 102, 0, 0, 0, 0, /* count */ 0, 0, 0, 0, /* parameters */ 0};
  ASSERT_GE(b.size(), head.size());
  EXPECT_EQ(Bytes(b.begin(), b.begin() + (long)head.size()), head);
  EXPECT_EQ(save(mb, lxssoCompressed)[25], 1);
}

TEST(ContainerSnapshot, RoundTripsWithEveryOption) {
  for (int options : {0, 1, 2, 3}) {  // every set of lxssoCompressed and lxssoSaveIOParams {
    SCOPED_TRACE(options);
    TLXMultiBitmap src;
    fill(src, 5);
    const Bytes b = save(src, options);
    TLXMultiBitmap dst;
    TLXMemoryStream in(b);
    int changed = 0;
    // Only notices with index -1, which stand for the whole list, are counted; a load must send
    // exactly one.
    dst.OnChanged = [&](TLXCustomMultiBitmap*, int idx) { changed += idx == -1; };
    ASSERT_TRUE(dst.LoadSnapshot(in)) << dst.SnapshotError();
    EXPECT_EQ(changed, 1);
    ASSERT_EQ(dst.Count(), 5);
    EXPECT_TRUE(dst.Equals(src));
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(dst.ImageFileName(i), src.ImageFileName(i));
      // Without lxssoSaveIOParams the stream carries no qualities, so entries come back with the
      // default of a new TIOParams.
      EXPECT_EQ(dst.Params(i)->JPEG_Quality, options & lxssoSaveIOParams ? 50 + i : TIOParams().JPEG_Quality);
    }
    // The loaded list is fully usable: deleting and adding work on the new store.
    dst.DeleteImage(0);
    EXPECT_EQ(dst.Count(), 4);
    // The old entry 1 has moved up to index 0.
    EXPECT_EQ(dst.ImageWidth(0), src.ImageWidth(1));
  }
}

TEST(ContainerSnapshot, RefusedStreamsKeepTheList) {
  TLXMultiBitmap src;
  fill(src, 3);
  const Bytes good = save(src, lxssoCompressed | lxssoSaveIOParams);
  // Returns a copy of the good stream with one byte replaced, so a refusal can be traced to that
  // byte.
  auto with = [&](size_t at, uint8_t v) {
    Bytes b = good;
    b[at] = v;
    return b;
  };
  struct Case { const char* what; Bytes file; };
  const Case cases[] = {
      {"check value not 102", with(21, 101)},
      {"magic length", with(0, 17)},
      {"future version", with(20, 134)},
      {"damaged compressed body", with(good.size() / 2, good[good.size() / 2] ^ 0x55)},
      {"truncated", Bytes(good.begin(), good.end() - 7)},
      {"header only", Bytes(good.begin(), good.begin() + 26)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TLXMultiBitmap mb;
    // The list starts with two entries and the stream holds three, so a count of 2 afterwards
    // shows that the old list stayed. Entry 1 is 5 + 1 = 6 wide.
    fill(mb, 2);
    TLXMemoryStream in(c.file);
    EXPECT_FALSE(mb.LoadSnapshot(in));
    EXPECT_EQ(mb.Count(), 2);
    EXPECT_EQ(mb.ImageFileName(1), "page1.tif");
    EXPECT_EQ(mb.ImageWidth(1), 6);
  }
}

TEST(ContainerSnapshot, CompressedStreamLeavesTheSourceAfterIt) {
  // A snapshot followed by other data: the reader must stop at the end of its zlib stream.
  TLXMultiBitmap src;
  fill(src, 2);
  TLXMemoryStream m;
  ASSERT_TRUE(src.SaveSnapshot(m, lxssoCompressed));
  // Decompression tends to read its input in blocks, so the loader may fetch some of these bytes
  // and must then set the position back to the end of the snapshot.
  m.WriteStr("TRAILER");
  m.SetPosition(0);
  TLXMultiBitmap dst;
  ASSERT_TRUE(dst.LoadSnapshot(m)) << dst.SnapshotError();
  char rest[7];
  ASSERT_TRUE(m.ReadExact(rest, 7));
  EXPECT_EQ(std::string(rest, 7), "TRAILER");
}
