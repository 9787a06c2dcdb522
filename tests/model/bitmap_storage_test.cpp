// Every pixel format in every storage location reads back what was written.
#include "bitmap_test_util.h"
#include "model/external_raster.h"
#include "platform/memory.h"
#include <gtest/gtest.h>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Puts bitmaps into each kind of store, namely one memory block, fragments, a temporary file, an
// external raster or a caller's buffer, and checks that rows read back as written. The
// parameterised test forces a store through AllocateIn, then writes and compares a byte pattern;
// the single tests cover row layout, choice of store, write-back, refusals and failures. Stores
// are forced with size limits and allocation-failure scopes, not real shortages. Where a
// TempFolderScope is used it is created before the bitmap, so the bitmap is destroyed first. Tests
// that change process-wide settings set them back for the tests that follow.
enum class Store { Memory, Fragments, File, FileFallback, External, Encapsulated };

// The result becomes part of a gtest parameter name, so it must be made of letters, digits and
// underscores. The final return only serves values outside the enum.
const char* StoreName(Store s) {
  switch (s) {
    case Store::Memory: return "Memory";
    case Store::Fragments: return "Fragments";
    case Store::File: return "File";
    case Store::FileFallback: return "FileFallback";
    case Store::External: return "External";
    case Store::Encapsulated: return "Encapsulated";
  }
  return "?";
}

const TLXPixelFormat kAllFormats[] = {lx1g, lx8p, lx8g, lx16g, lx24RGB, lx32f, lxCMYK, lx48RGB, lxCIELab, lx32RGB};

// lx16g is left out although it raises no error: the external store turns it into lx8g, which
// would break the pixel format check in the round trip.
bool ExternalAllows(TLXPixelFormat pf) {
  return pf == lx1g || pf == lx8p || pf == lx8g || pf == lx24RGB || pf == lx32RGB;
}

// Allocates w × h of pf in the given store and checks that it landed there.
void AllocateIn(TLXBitmap& b, Store s, int w, int h, TLXPixelFormat pf, std::vector<uint8_t>& outside) {
  // Bytes of the whole image with rows padded to 32 bits. For 37 × 23 lx24RGB, a row is 888 bits,
  // padded to 896, or 112 bytes, and the image is 2576 bytes. The 64-bit cast keeps the product
  // from overflowing int.
  const int64_t size = ((int64_t)w * LXPixelFormatBits[pf] + 31) / 32 * 4 * h;
  switch (s) {
    case Store::Memory:
      // A failed ASSERT leaves only this helper, not the calling test, which goes on to its own
      // checks.
      ASSERT_TRUE(b.Allocate(w, h, pf));
      EXPECT_EQ(b.Location(), lxMemory);
      EXPECT_EQ(b.FragmentsCount(), 0);
      ASSERT_NE(b.Memory(), nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(b.Memory()) % 64, 0u);
      break;
    case Store::Fragments: {
      // The failure scope ends with this case block, so the later reads and writes run with normal
      // allocation.
      TLXAllocFailScope fail((size_t)size);  // one block fails, quarters succeed
      ASSERT_TRUE(b.Allocate(w, h, pf));
      EXPECT_EQ(b.Location(), lxMemory);
      EXPECT_EQ(b.FragmentsCount(), 4);
      EXPECT_EQ(b.Memory(), nullptr);
      break;
    }
    case Store::File:
      // With a minimum of 0, even this small image counts as large enough for the file.
      b.SetMinFileSize(0);
      ASSERT_TRUE(b.Allocate(w, h, pf));
      EXPECT_EQ(b.Location(), lxFile);
      break;
    case Store::FileFallback: {
      // No block of two rows or more: the file (which maps one row at a time) is the last resort.
      TLXAllocFailScope fail((size_t)(size / h * 2));
      ASSERT_TRUE(b.Allocate(w, h, pf));
      EXPECT_EQ(b.Location(), lxFile);
      break;
    }
    case Store::External:
      // The location is chosen while the bitmap is still empty, so Allocate creates the raster
      // directly and no pixels have to be moved.
      b.SetLocation(lxTBitmap);
      ASSERT_TRUE(b.Allocate(w, h, pf));
      EXPECT_EQ(b.Location(), lxTBitmap);
      break;
    case Store::Encapsulated:
      // The buffer is the caller's, so it is still there when the rows are read after this
      // function returns.
      outside.assign((size_t)size, 0);
      ASSERT_TRUE(b.EncapsulateMemory(outside.data(), w, h, pf, true, lxboTOPLEFT));
      break;
  }
}

class StorageRoundTrip : public ::testing::TestWithParam<std::tuple<Store, TLXPixelFormat>> {};

TEST_P(StorageRoundTrip, RowsReadBackWhatWasWritten) {
  TempFolderScope tmp;
  const auto [store, pf] = GetParam();
  for (TLXBitmapOrigin origin : {lxboBOTTOMLEFT, lxboTOPLEFT}) {
    TLXBitmap b;
    std::vector<uint8_t> outside;
    b.SetOrigin(origin);
    AllocateIn(b, store, 37, 23, pf, outside);
    // EncapsulateMemory was passed its own origin, lxboTOPLEFT, so the origin under test is
    // applied again; otherwise both passes could run with the same row order.
    if (store == Store::Encapsulated) b.SetOrigin(origin);
    EXPECT_EQ(b.PixelFormat(), pf);
    WritePattern(b);
    EXPECT_EQ(CountPatternMismatches(b), 0) << StoreName(store) << " " << LXPixelFormatName(pf);
    // Read back in reverse order too, so that file rows really come from the file.
    int bad = 0;
    // Bytes that carry pixels, without row padding. At 37 pixels lx1g has 5 bytes, so the test of
    // byte 9 below is skipped for it; the wider formats have at least 37. Byte 0 is complete in
    // each format, so it needs no mask for unused bits.
    const int64_t bytes = (37LL * b.BitCount() + 7) / 8;
    for (int y = b.Height() - 1; y >= 0; --y) {
      auto* p = static_cast<const uint8_t*>(b.GetScanline(y));
      if (p[0] != PatternByte(y, 0) || (bytes > 9 && p[9] != PatternByte(y, 9))) ++bad;
    }
    EXPECT_EQ(bad, 0);
    // Matching pixels are not enough: a failed write-back could be hidden by a row that is still
    // buffered, and this flag would show it.
    EXPECT_FALSE(b.HasStorageError());
  }
}

// Five stores take all ten formats and the external one takes five, which gives 55 cases.
// Filtering here keeps impossible pairs from showing up as skipped tests.
std::vector<std::tuple<Store, TLXPixelFormat>> AllCombinations() {
  std::vector<std::tuple<Store, TLXPixelFormat>> v;
  for (Store s : {Store::Memory, Store::Fragments, Store::File, Store::FileFallback, Store::External, Store::Encapsulated})
    for (TLXPixelFormat pf : kAllFormats)
      if (s != Store::External || ExternalAllows(pf)) v.emplace_back(s, pf);  // toolkit rasters hold five formats
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    AllStoresAllFormats, StorageRoundTrip, ::testing::ValuesIn(AllCombinations()),
    [](const auto& info) {
      // gtest needs a unique name for each case, and the pair of store and format provides it.
      return std::string(StoreName(std::get<0>(info.param))) + "_" + LXPixelFormatName(std::get<1>(info.param));
    });

TEST(BitmapStorage, RowLayoutFollowsOrigin) {
  TLXBitmap b;
  // Rows are 10 bytes padded to 12, so with five rows the first one starts 48 bytes into the block
  // when the origin is at the bottom.
  ASSERT_TRUE(b.Allocate(10, 5, lx8g));
  ASSERT_EQ(b.Location(), lxMemory);
  EXPECT_EQ(b.GetScanline(0), b.Memory() + 4 * b.RowLen());  // bottom-up like a DIB
  b.SetOrigin(lxboTOPLEFT);
  EXPECT_EQ(b.GetScanline(0), b.Memory());
}

TEST(BitmapStorage, RowLengthWithAnyAlignment) {
  struct Case { int width; TLXPixelFormat pf; int align; int64_t rowLen; } cases[] = {
      {1, lx1g, 32, 4}, {33, lx1g, 32, 8}, {33, lx1g, 8, 5}, {33, lx1g, 16, 6}, {5, lx24RGB, 32, 16},
      {5, lx24RGB, 8, 15}, {5, lx24RGB, 64, 16}, {3, lx48RGB, 128, 32}, {7, lxCIELab, 24, 21},
  };
  // The row's bits are rounded up to a multiple of the alignment. 33 pixels of lx1g give 40 bits
  // at alignment 8, 48 at 16 and 64 at 32, hence 5, 6 and 8 bytes. The last case uses 24, which is
  // not a power of two: 168 bits are already 7 × 24, so 21 bytes remain.
  for (const auto& c : cases) {
    TLXBitmap b;
    b.SetBitAlignment(c.align);
    ASSERT_TRUE(b.Allocate(c.width, 2, c.pf));
    EXPECT_EQ(b.RowLen(), c.rowLen) << c.width << " " << LXPixelFormatName(c.pf) << " align " << c.align;
  }
}

TEST(BitmapStorage, BitAlignmentChangeKeepsPixels) {
  TempFolderScope tmp;
  // The first limit, 1 TiB, keeps the image in memory and the second sends it to the file, so both
  // ways of moving rows are covered.
  for (int64_t minFile : {int64_t(1) << 40, int64_t(0)}) {
    TLXBitmap b;
    b.SetMinFileSize(minFile);
    ASSERT_TRUE(b.Allocate(13, 9, lx24RGB));
    WritePattern(b);
    // Rows shrink from 40 bytes to 39, so every row after the first gets a new offset and has to
    // be moved, not just relabelled.
    b.SetBitAlignment(8);
    EXPECT_EQ(b.RowLen(), 39);
    EXPECT_EQ(CountPatternMismatches(b), 0);
  }
}

TEST(BitmapStorage, FileStorageUsesPrivateTemporaryFileRemovedWithBitmap) {
  TempFolderScope tmp;
  std::string path;
  {
    // The inner scope destroys the bitmap before the checks that its file is gone. The path is
    // copied out because the bitmap can't be asked afterwards.
    TLXBitmap b;
    b.SetMinFileSize(100);  // 20 × 20 × 3 is above it
    ASSERT_TRUE(b.Allocate(20, 20, lx24RGB));
    ASSERT_EQ(b.Location(), lxFile);
    path = b.TempFileName();
    ASSERT_FALSE(path.empty());
    const std::string name = std::filesystem::path(path).filename().string();
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(tmp.Path()));
    // Four characters of prefix, eight hexadecimal digits and four of extension.
    ASSERT_EQ(name.size(), 16u);
    EXPECT_EQ(name.substr(0, 4), "IMG-");
    EXPECT_EQ(name.substr(12), ".tmp");
    for (char c : name.substr(4, 8)) EXPECT_TRUE(isdigit((unsigned char)c) || (c >= 'A' && c <= 'F')) << name;
    struct stat st{};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Only the owner may read or write the file, since it holds image contents in a folder that
    // others may share.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The file has its full length, 60 × 20 = 1200 bytes, right after allocation, before the test
    // has touched a row.
    EXPECT_EQ(st.st_size, b.RowLen() * 20);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(tmp.FileCount(), 0);
}

TEST(BitmapStorage, SmallImageGoesToMemoryLargeToFile) {
  TempFolderScope tmp;
  TLXBitmap b;
  b.SetMinFileSize(1000);
  ASSERT_TRUE(b.Allocate(10, 10, lx24RGB));  // 1200 bytes... 32 × 10 = 320 bytes
  EXPECT_EQ(b.Location(), lxMemory);
  ASSERT_TRUE(b.Allocate(100, 10, lx24RGB));  // 3000 bytes
  EXPECT_EQ(b.Location(), lxFile);
  ASSERT_TRUE(b.Allocate(10, 10, lx24RGB));
  EXPECT_EQ(b.Location(), lxMemory);
  // The bitmap is still alive here, so it is the third Allocate, not the destructor, that must
  // have removed the file.
  EXPECT_EQ(tmp.FileCount(), 0);
}

TEST(BitmapStorage, FileRowsHeldByGetRowStayValid) {
  TempFolderScope tmp;
  TLXBitmap b;
  b.SetMinFileSize(0);
  ASSERT_TRUE(b.Allocate(16, 8, lx8g));
  ASSERT_EQ(b.Location(), lxFile);
  std::vector<uint8_t*> rows;
  // All eight rows are held at once and filled only afterwards. If two of them shared a buffer,
  // the later fill would overwrite the earlier one.
  for (int y = 0; y < 8; ++y) rows.push_back(static_cast<uint8_t*>(b.GetRow(y)));
  for (int y = 0; y < 8; ++y) std::memset(rows[y], 10 + y, 16);
  // A working row of the same row sees the kept buffer.
  EXPECT_EQ(static_cast<uint8_t*>(b.GetScanline(3))[0], 13);
  for (int y = 0; y < 8; ++y) b.FreeRow(y);
  // With the held rows released, the values must now come back through the working row; the last
  // byte shows that whole rows were kept.
  for (int y = 0; y < 8; ++y) EXPECT_EQ(static_cast<uint8_t*>(b.GetScanline(y))[15], 10 + y);
}

TEST(BitmapStorage, LastWrittenFileRowReachesWholeFileOperations) {
  TempFolderScope tmp;
  TLXBitmap a, b;
  a.SetMinFileSize(0);
  b.SetMinFileSize(0);
  ASSERT_TRUE(a.Allocate(8, 4, lx8g));
  const std::string before = a.Hash();
  // The change sits only in the working row's buffer, so Hash, Assign and Equals have to take that
  // buffer into account before they use the file.
  static_cast<uint8_t*>(a.GetScanline(2))[0] = 77;  // still mapped: not yet written back
  EXPECT_NE(a.Hash(), before);
  b.Assign(a);  // file-to-file block copy
  ASSERT_EQ(b.Location(), lxFile);
  EXPECT_EQ(static_cast<uint8_t*>(b.GetScanline(2))[0], 77);
  EXPECT_TRUE(a.Equals(b));
}

TEST(BitmapStorage, AccessRulesOfFileRows) {
  TempFolderScope tmp;
  TLXBitmap b;
  b.SetMinFileSize(0);
  ASSERT_TRUE(b.Allocate(4, 3, lx8g, 50));
  b.SetAccess(lxdRead);
  static_cast<uint8_t*>(b.GetScanline(0))[0] = 99;  // read-only: never written back
  // Moving to another row replaces the working row, which is the moment at which a changed row 0
  // would be written back if access allowed it.
  b.GetScanline(1);
  b.SetAccess(lxdRead | lxdWrite);
  EXPECT_EQ(static_cast<uint8_t*>(b.GetScanline(0))[0], 50);
  b.SetAccess(lxdWrite);
  // The bitmap was filled with 50, so a 0 here shows that the row's old content was not loaded.
  EXPECT_EQ(static_cast<uint8_t*>(b.GetScanline(2))[0], 0);  // write-only rows are not read
}

TEST(BitmapStorage, OverflowingSizesFailCleanly) {
  struct Case { int w, h; TLXPixelFormat pf; } cases[] = {
      {2000000000, 2000000000, lx48RGB}, {INT32_MAX, INT32_MAX, lx32RGB}, {INT32_MAX, INT32_MAX, lx48RGB},
      {INT32_MAX, INT32_MAX, lx1g},  // no overflow, but 576 PB: no store can hold it
      {-5, 10, lx24RGB}, {10, 0, lx24RGB}, {10, 10, lxNull},
  };
  TempFolderScope tmp;
  // Sizes are computed beyond 64 bits here: 2000000000 pixels of lx48RGB take 12 × 10^9 bytes a
  // row, and 2000000000 such rows come to 2.4 × 10^19, above the int64_t maximum of about 9.2 ×
  // 10^18. A wrapped product could look like a small, valid size.
  for (const auto& c : cases) {
    TLXBitmap b;
    EXPECT_FALSE(b.Allocate(c.w, c.h, c.pf)) << c.w << "x" << c.h;
    EXPECT_EQ(b.Width(), 0);
    EXPECT_EQ(b.Height(), 0);
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(b.GetScanline(0), nullptr);
  }
  EXPECT_EQ(tmp.FileCount(), 0);
}

TEST(BitmapStorage, NoStorageAtAllFailsWithEmptyBitmap) {
  TempFolderScope tmp;
  auto& s = LXGlobalSettings();
  s.AutoLocateOnDisk = false;
  {
    // A limit of 1 makes even the smallest block fail, and with the disk switched off as well no
    // store is left.
    TLXAllocFailScope fail(1);
    TLXBitmap b;
    EXPECT_FALSE(b.Allocate(64, 64, lx24RGB));
    EXPECT_EQ(b.Width(), 0);
  }
  s.AutoLocateOnDisk = true;
  s.AutoFragmentBitmap = false;
  {
    // The limit equals the full image, 64 rows of 192 bytes, so quarters would fit. Only the
    // switched-off fragment setting makes the file the next choice.
    TLXAllocFailScope fail(64 * 192);
    TLXBitmap b;
    ASSERT_TRUE(b.Allocate(64, 64, lx24RGB));
    EXPECT_EQ(b.Location(), lxFile);  // no fragments: straight to the file
  }
  s.AutoFragmentBitmap = true;
}

TEST(BitmapStorage, FragmentsDoubleUntilTheyFit) {
  // 64 rows of 192 bytes: blocks of more than 2 rows fail, so N must reach 32; fragments
  // below 10 MiB are given up after N = 4, so this ends in the file.
  TempFolderScope tmp;
  // The limit is 576 bytes. At N = 4 a fragment has 16 rows, or 3072 bytes, and still fails; only
  // two rows, 384 bytes, would fit.
  TLXAllocFailScope fail(3 * 192);
  TLXBitmap b;
  ASSERT_TRUE(b.Allocate(64, 64, lx24RGB));
  EXPECT_EQ(b.Location(), lxFile);
  EXPECT_EQ(b.FragmentsCount(), 0);
}

TEST(BitmapStorage, ExternalRasterRefusesFourFormats) {
  struct Case { TLXPixelFormat pf; const char* msg; } cases[] = {
      {lx32f, "lx32f pixel format not allowed when LXBitmap.Location=lxTBitmap"},
      {lxCMYK, "lxCMYK pixel format not allowed when LXBitmap.Location=lxTBitmap"},
      {lx48RGB, "lxRGB48 pixel format not allowed when LXBitmap.Location=lxTBitmap"},
      {lxCIELab, "lxCIELab pixel format not allowed when LXBitmap.Location=lxTBitmap"},
  };
  for (const auto& c : cases) {
    TLXBitmap b;
    // Allocation happens in the default location, where these formats are allowed, so the refusal
    // comes from the later move.
    ASSERT_TRUE(b.Allocate(4, 4, c.pf, 0));
    b.SetPixels(1, 1, TRGB{10, 20, 30});
    try {
      b.SetLocation(lxTBitmap);
      // This failure is not fatal, so the loop still tries the remaining formats.
      ADD_FAILURE() << "no exception for " << LXPixelFormatName(c.pf);
    } catch (const ELXException& e) {
      EXPECT_STREQ(e.what(), c.msg);
    }
    EXPECT_NE(b.Location(), lxTBitmap);  // the image stays where it was
    EXPECT_EQ(b.PixelFormat(), c.pf);
    EXPECT_EQ(b.Width(), 4);
  }
}

TEST(BitmapStorage, ExternalRasterTurns16BitGrayInto8Bit) {
  TLXBitmap b;
  ASSERT_TRUE(b.Allocate(3, 2, lx16g, 0x4000));
  b.SetLocation(lxTBitmap);
  EXPECT_EQ(b.Location(), lxTBitmap);
  EXPECT_EQ(b.PixelFormat(), lx8g);
  // The 16-bit value 0x4000 becomes 0x40. The last pixel of the last row is read, so the
  // conversion must have covered the whole image.
  EXPECT_EQ(static_cast<uint8_t*>(b.GetScanline(1))[2], 0x40);
  TLXBitmap c;
  // Here the location is set first: asking for lx16g then succeeds but yields lx8g, so callers
  // must read the format back.
  c.SetLocation(lxTBitmap);
  ASSERT_TRUE(c.Allocate(3, 2, lx16g));
  EXPECT_EQ(c.PixelFormat(), lx8g);
}

TEST(BitmapStorage, LocationChangesKeepPixelsPaletteAndAlpha) {
  TempFolderScope tmp;
  TLXBitmap b;
  ASSERT_TRUE(b.Allocate(9, 7, lx8p));
  for (int i = 0; i < 256; ++i) b.SetPalette(i, TRGB{uint8_t(i), uint8_t(255 - i), 7});
  WritePattern(b);
  b.AlphaChannel()->Fill(100);
  b.SetLocation(lxTBitmap);
  ASSERT_EQ(b.Location(), lxTBitmap);
  EXPECT_EQ(CountPatternMismatches(b), 0);
  // Entry 3 was set with green 255 - 3 = 252.
  EXPECT_EQ(b.GetPalette(3).g, 252);
  ASSERT_TRUE(b.HasAlphaChannel());
  // Only the colour pixels move to the raster; the alpha channel stays in memory.
  EXPECT_EQ(b.AlphaChannelOpt()->Location(), lxMemory);
  EXPECT_EQ(b.GetAlpha(4, 4), 100);
  b.SetMinFileSize(0);
  b.SetLocation(lxMemory);  // above MinFileSize: lands in the file
  EXPECT_EQ(b.Location(), lxFile);
  EXPECT_EQ(CountPatternMismatches(b), 0);
  EXPECT_EQ(b.GetPalette(3).g, 252);
  EXPECT_EQ(b.GetAlpha(4, 4), 100);
}

TEST(BitmapStorage, EncapsulatedExternalRasterIsUsedInPlace) {
  TLXMemoryRaster raster;
  ASSERT_TRUE(raster.Allocate(5, 4, lxrfBGR24));
  raster.Scanline(0)[0] = 42;
  {
    TLXBitmap b;
    ASSERT_TRUE(b.EncapsulateExternalRaster(&raster));
    EXPECT_EQ(b.PixelFormat(), lx24RGB);
    EXPECT_EQ(b.Width(), 5);
    EXPECT_EQ(static_cast<uint8_t*>(b.GetScanline(0))[0], 42);
    // Written through the bitmap but read from the raster after the bitmap is gone, which proves
    // that both use the same memory.
    static_cast<uint8_t*>(b.GetScanline(3))[1] = 43;
  }
  EXPECT_EQ(raster.Scanline(3)[1], 43);  // not freed with the bitmap
}

TEST(BitmapStorage, WriteBackErrorsAreReported) {
  // Lowering the file size limit below the end of the file makes the write-back of the
  // last rows fail (EFBIG), as a full disk would.
  TempFolderScope tmp;
  TLXBitmap b;
  b.SetMinFileSize(0);
  // The file takes its full 65536 bytes before the limit is lowered, so the later failure comes
  // from writing rows and not from creating the file.
  ASSERT_TRUE(b.Allocate(1024, 64, lx8g));
  ASSERT_EQ(b.Location(), lxFile);
  struct rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // By default this signal ends the process. Ignored, it lets the write return an error that the
  // bitmap can record.
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit low = old;
  // Only the soft limit is lowered, so an unprivileged process can raise it again afterwards.
  low.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
  static_cast<uint8_t*>(b.GetScanline(1))[0] = 1;   // inside the limit
  static_cast<uint8_t*>(b.GetScanline(60))[0] = 1;  // past it
  EXPECT_FALSE(b.HasStorageError());  // not yet written back
  // The result is stored so that limit and signal handling are restored before it is checked, and
  // the rest of the test program isn't left with the small limit.
  const bool flushed = b.FlushRows();
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_FALSE(flushed);
  EXPECT_TRUE(b.HasStorageError());
  EXPECT_NE(b.StorageErrorText().find("Cannot write temporary file"), std::string::npos) << b.StorageErrorText();
}

}  // namespace

// In the default order this runs after the tests above that change the settings, so it also shows
// that they put them back.
TEST(BitmapStorage, StorageSettingsDefaults) {
  auto& s = LXGlobalSettings();
  EXPECT_EQ(s.DefMinFileSize.load(), -1);
  EXPECT_TRUE(s.AutoFragmentBitmap.load());
  EXPECT_TRUE(s.AutoLocateOnDisk.load());
  EXPECT_EQ(s.DefaultPreviewsZoomFilter, rfFastLinear);
  EXPECT_EQ(s.GetTempPath(), "");
  // Negative DefMinFileSize: physical memory / 1.1 (or 32 MiB when unknown).
  TLXBitmap b;
  const uint64_t phys = LXTotalPhysicalMemory();
  EXPECT_EQ(b.MinFileSize(), phys ? int64_t(double(phys) / 1.1) : 33554432);
  s.DefMinFileSize = 12345;
  // A new bitmap is needed to see the changed setting, because this test only relies on it being
  // picked up by bitmaps made afterwards.
  TLXBitmap c;
  EXPECT_EQ(c.MinFileSize(), 12345);
  s.DefMinFileSize = -1;
}
