/*
 * Puts bitmaps into a TLXVirtualImageList, reads them back through their handles and compares
 * pixels, palette and alpha, with the store backed by a disk file or by memory. Later tests watch
 * the store's sizes as images are deleted or replaced, then lend bitmaps, pin blocks, press on the
 * mapping limit, look images up and add from several threads. Each test builds its own store, so
 * no state passes between them.
 */
#include "mview/store/image_info.h"
#include "mview/store/image_store.h"
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <filesystem>
#include <regex>
#include <thread>

namespace {

// A bitmap whose every byte depends on its position, so misplaced rows show.
void paint(TLXBitmap& b, int seed) {
  for (int y = 0; y < b.Height(); ++y) {
    auto* p = static_cast<uint8_t*>(b.GetScanline(y));
    // Rounds a partly used last byte up: 33 pixels at 1 bit give (33 + 7) / 8 = 5 bytes. Row
    // padding beyond that is left unpainted.
    int64_t bytes = ((int64_t)b.Width() * b.BitCount() + 7) / 8;
    // The sum wraps modulo 256. With seed 3, byte 2 of row 1 is 14 + 13 + 3 = 30, and a row off by
    // one differs by 13 in each byte.
    for (int64_t i = 0; i < bytes; ++i) p[i] = uint8_t(i * 7 + y * 13 + seed);
  }
  if (b.PixelFormat() == lx8p)
    for (int i = 0; i < 256; ++i) b.SetPalette(i, TRGB{uint8_t(i), uint8_t(255 - i), uint8_t(i ^ seed)});
}

bool samePixels(TLXBitmap& a, TLXBitmap& b) {
  // Size and format are settled first, so Equals is asked just about bitmaps of the same shape.
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat()) return false;
  return a.Equals(b);
}

struct Case { TLXPixelFormat pf; int w, h; bool alpha; bool disk; };

// GoogleTest finds this by argument-dependent lookup and prints it for a failing parameter, where
// it would otherwise dump raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << LXPixelFormatName(c.pf) << " " << c.w << "x" << c.h << (c.alpha ? " alpha" : "") << (c.disk ? " disk" : " memory");
}

class StoreRoundTrip : public ::testing::TestWithParam<Case> {};

TEST_P(StoreRoundTrip, PixelsPaletteAndAlphaComeBack) {
  const Case c = GetParam();
  TLXVirtualImageList store("ILIST", c.disk);
  TLXBitmap src(c.w, c.h, c.pf);
  paint(src, 3);
  if (c.alpha) {
    paint(*src.AlphaChannel(), 9);
    src.AlphaChannel()->SetFull(false);
  }
  TLXStoreHandle mapped = store.AddLXBitmap(src);
  TLXStoreHandle direct = store.AddLXBitmapNoMap(src);
  ASSERT_TRUE(mapped && direct);
  // Both ways of adding must give the same result. The output bitmap starts out empty, so its size
  // and format have to come from the store.
  for (TLXStoreHandle h : {mapped, direct}) {
    TLXBitmap out;
    ASSERT_TRUE(store.CopyToLXBitmap(h, out));
    EXPECT_TRUE(samePixels(src, out));
    EXPECT_EQ(out.HasAlphaChannel(), c.alpha);
    if (c.alpha) {
      EXPECT_TRUE(out.AlphaChannelOpt()->Equals(*src.AlphaChannelOpt()));
    }
    EXPECT_EQ(store.GetImageWidth(h), c.w);
    EXPECT_EQ(store.GetImagePixelFormat(h), c.pf);
  }
}

// Widths are mostly odd so that rows end off a word boundary: 37 pixels of 24 bits are 111 bytes,
// and 33 pixels of 1 bit leave a single pixel in the last byte.
INSTANTIATE_TEST_SUITE_P(Formats, StoreRoundTrip,
                         ::testing::Values(Case{lx1g, 33, 5, false, true}, Case{lx8p, 17, 9, false, false},
                                           Case{lx8g, 3, 3, true, true}, Case{lx16g, 11, 4, false, false},
                                           Case{lx24RGB, 37, 21, true, false}, Case{lx24RGB, 64, 64, false, true},
                                           Case{lx32f, 5, 5, false, true}, Case{lxCMYK, 9, 2, true, true},
                                           Case{lx48RGB, 7, 7, false, false}, Case{lxCIELab, 13, 3, false, true},
                                           Case{lx32RGB, 19, 6, false, true}));

TEST(Store, BackingFileIsPrivateNamedAndRemoved) {
  // Declared outside the block so that the path outlives the store whose destructor must remove
  // the file.
  std::string name;
  {
    TLXVirtualImageList store("ICACHE", true);
    name = store.BackingFileName();
    ASSERT_FALSE(name.empty());
    EXPECT_TRUE(std::regex_match(std::filesystem::path(name).filename().string(),
                                 std::regex("ICACHE-[0-9A-F]{8}\\.tmp")));
    struct stat st;
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  EXPECT_FALSE(std::filesystem::exists(name));
  TLXVirtualImageList unnamed("", true);
  EXPECT_NE(std::filesystem::path(unnamed.BackingFileName()).filename().string().find("~lxtemp-"), std::string::npos);
}

TEST(Store, DeletingTheLastImageShrinksToOneStep) {
  TLXVirtualImageList store("ILIST", true);
  TLXBitmap big(1000, 1000, lx24RGB);
  auto a = store.AddLXBitmapNoMap(big);
  auto b = store.AddLXBitmapNoMap(big);
  // Each image holds 1000 * 1000 * 3 = 3,000,000 bytes of pixels, so even one of them keeps the
  // store well above 262144.
  EXPECT_GT(store.BackingSize(), 262144u);
  store.Delete(a);
  EXPECT_GT(store.BackingSize(), 262144u);
  store.Delete(b);
  EXPECT_EQ(store.GetImageCount(), 0);
  // An emptied store keeps 262144 bytes of backing rather than none, while its used size does fall
  // to 0.
  EXPECT_EQ(store.BackingSize(), 262144u);
  EXPECT_EQ(store.UsedSize(), 0u);
}

TEST(Store, FreedHolesAreReusedFirstFitAndCoalesced) {
  TLXVirtualImageList store("ILIST", false);
  TLXBitmap small(100, 100, lx8g);
  auto a = store.AddLXBitmapNoMap(small);
  auto b = store.AddLXBitmapNoMap(small);
  // This third image stays in the store, so the space freed from the first two is not simply the
  // whole store becoming empty.
  auto c = store.AddLXBitmapNoMap(small);
  uint64_t used = store.UsedSize();
  store.Delete(a);
  store.Delete(b);
  // Two neighbouring holes merge, so an image twice the size fits without growing the store.
  TLXBitmap twice(100, 200, lx8g);
  ASSERT_TRUE(store.AddLXBitmapNoMap(twice));
  EXPECT_EQ(store.UsedSize(), used);
  (void)c;
}

TEST(Store, RestoringAnotherSizeDoesNotGrowTheStoreWithoutBound) {
  TLXVirtualImageList store("ILIST", false);
  TLXBitmap a(200, 200, lx24RGB), b(150, 150, lx24RGB);
  auto h = store.AddLXBitmap(a);
  // Even rounds store the 150-pixel bitmap and odd rounds the 200-pixel one, so the same handle
  // changes size on each copy and round 49 leaves the larger.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(store.CopyFromLXBitmap(h, (i % 2) ? a : b));
  // The larger image has 120,000 bytes of pixels, so the bound is a little over 480,000. Keeping
  // the space of all 50 copies would take about 4.7 million.
  EXPECT_LT(store.UsedSize(), 4 * TLXVirtualImageList::BlockSize(200, 200, 24, lx24RGB, false));
  TLXBitmap out;
  ASSERT_TRUE(store.CopyToLXBitmap(h, out));
  EXPECT_EQ(out.Width(), 200);  // the last copy was the larger one
}

TEST(Store, LendingTwiceSharesOneBitmapUntilTheLastRelease) {
  TLXVirtualImageList store("ILIST", true);
  TLXBitmap src(8, 8, lx8g);
  src.Fill(10);
  auto h = store.AddLXBitmap(src);
  TLXBitmap* first = store.GetBitmap(h);
  TLXBitmap* second = store.GetBitmap(h);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  first->Fill(200);
  store.ReleaseBitmap(first, true);
  // Still lent once: the borrower's bitmap is alive and copies come from it.
  EXPECT_EQ(static_cast<uint8_t*>(second->GetScanline(0))[0], 200);
  // This last release passes false, yet the 200 must survive: the change reported by the first
  // release may not be forgotten while the bitmap is still lent.
  store.ReleaseBitmap(second, false);
  TLXBitmap out;
  ASSERT_TRUE(store.CopyToLXBitmap(h, out));
  EXPECT_EQ(static_cast<uint8_t*>(out.GetScanline(7))[7], 200);
}

TEST(Store, DeletingALentImageLeavesTheBorrowersBitmapAlive) {
  TLXVirtualImageList store("ILIST", false);
  TLXBitmap src(16, 16, lx24RGB);
  src.Fill(0x123456);
  auto h = store.AddLXBitmap(src);
  TLXBitmap* lent = store.GetBitmap(h);
  ASSERT_NE(lent, nullptr);
  // The handle is finished here, but the lent bitmap stays valid until its own ReleaseBitmap,
  // which the borrower still has to call.
  store.Delete(h);
  lent->Fill(0xFFFFFF);  // would be a use after free if the store had freed it
  EXPECT_EQ(lent->GetPixelRGB(3, 3).r, 255);
  store.ReleaseBitmap(lent, true);  // nowhere to write back: discarded
  EXPECT_EQ(store.GetImageCount(), 0);
}

TEST(Store, AtMostMaxPlusOneImagesMappedLeastRecentlyUsedLeaves) {
  TLXVirtualImageList store("ILIST", true);
  store.SetMaxImagesInMemory(2);
  std::vector<TLXStoreHandle> h;
  for (int i = 0; i < 4; ++i) {
    TLXBitmap b(32, 32, lx8g);
    b.Fill(i * 10);
    h.push_back(store.AddLXBitmap(b));
    // With a limit of 2 the count may reach 3, so the fourth add has to push an image out.
    EXPECT_LE(store.ImagesInMemory(), 3);
  }
  EXPECT_EQ(store.ImagesInMemory(), 3);
  // Every image, mapped or evicted (written back), still has its pixels.
  for (int i = 0; i < 4; ++i) {
    TLXBitmap out;
    ASSERT_TRUE(store.CopyToLXBitmap(h[i], out));
    // The fills 0, 10, 20 and 30 differ, so an image written back to the wrong place would show.
    EXPECT_EQ(static_cast<uint8_t*>(out.GetScanline(5))[5], i * 10);
  }
}

TEST(Store, APinnedBlockIsNeverEvicted) {
  TLXVirtualImageList store("ILIST", false);
  // Leaves room for a single mapped image, so the adds below would push this one out if it were
  // not pinned.
  store.SetMaxImagesInMemory(0);
  TLXBitmap b(64, 64, lx8p);
  b.Fill(5);
  auto h = store.AddLXBitmap(b);
  TLXPinnedBlock pin = store.GetImageBits(h);
  ASSERT_TRUE(pin);
  ASSERT_NE(pin.Palette(), nullptr);
  EXPECT_EQ(pin.Alpha(), nullptr);
  for (int i = 0; i < 5; ++i) store.AddLXBitmap(b);  // pressure on the mapping limit
  pin.Bits()[0] = 77;                                 // still ours to write
  pin.Release();
  TLXBitmap out;
  ASSERT_TRUE(store.CopyToLXBitmap(h, out));
  // Bits()[0] turns up in scanline 63, the last of 64: the block holds its rows bottom-up.
  EXPECT_EQ(static_cast<uint8_t*>(out.GetScanline(63))[0], 77);
}

TEST(Store, IdentifiersFindTheirImageAndNeverAnotherOne) {
  TLXVirtualImageList store("ICACHE", false);
  TLXBitmap b(4, 4, lx8g);
  auto a = store.AddLXBitmap(b), c = store.AddLXBitmap(b);
  store.SetImageIdentifier(a, "/photos/été.jpg");
  store.SetImageIdentifier(c, "/photos/other.jpg");
  EXPECT_EQ(store.GetImageByIdentifier("/photos/été.jpg"), a);
  EXPECT_EQ(store.GetImageByIdentifier("/photos/other.jpg"), c);
  EXPECT_EQ(store.GetImageByIdentifier("/photos/missing.jpg"), nullptr);
  EXPECT_EQ(TLXVirtualImageList::IdentifierHash(""), 0u);
  // Indexes follow the order of adding, counted from 0; an index out of range gives null, as the
  // next check shows.
  EXPECT_EQ(store.FindImageIndex(c), 1);
  EXPECT_EQ(store.GetImageFromIndex(-1), nullptr);
}

TEST(Store, ConcurrentAddsAndReadsKeepEveryImage) {
  TLXVirtualImageList store("ILIST", true);
  store.SetMaxImagesInMemory(3);
  std::vector<std::thread> threads;
  std::atomic<int> bad{0};
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        TLXBitmap b(20 + t, 10 + i, lx24RGB);
        b.Fill(TColor(t * 40 + i));
        auto h = store.AddLXBitmap(b);
        TLXBitmap* lent = store.GetBitmap(h);
        // The fill lands in the red byte: at most 3 * 40 + 24 = 144, so nothing wraps, and 40
        // exceeds the 25 rounds, so no two images share a value.
        if (!lent || lent->GetPixelRGB(1, 1).r != uint8_t(t * 40 + i)) ++bad;
        if (lent) store.ReleaseBitmap(lent, false);
      }
    });
  }
  // All threads must end before the counter is read and before the store they use is destroyed.
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(store.GetImageCount(), 100);
}

}  // namespace
