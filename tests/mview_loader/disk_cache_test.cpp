// Real decodes through the background loaders: reduced JPEG decoding, the disk cache of
// reduced images, and frames of multi-frame files.
#include "loader_host.h"
#include "test_files.h"
#include "io/lumivex_io.h"
#include "mview/disk_cache.h"
#include "platform/hash.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Runs a view with two loader threads over real image files in a temporary folder. A wrapper
// around the decoder counts how many results came from a cache and how many were decoded. The
// loading tests write their files, build a RealFixture, fill the view and call Settle. Only then
// do they read entries and counters, because work posted to the host takes effect when the test
// thread drains it. The caches are checked by visiting the same files again with a fresh view and
// comparing the two counters.
struct TempFolder {
  lxtest::TempDir temp;
  fs::path dir{temp.Path()};
};

// A JPEG of w x h with a gradient, so that it is not trivially small.
void WriteJpeg(const std::string& path, int w, int h) {
  TLXBitmap b;
  // A failed ASSERT returns from this helper only; the calling test is marked as failed but
  // carries on.
  ASSERT_TRUE(b.Allocate(w, h, lx24RGB));
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(b.GetScanline(y));
    for (int x = 0; x < w; ++x) {
      // The casts keep the low eight bits, so the ramps restart every 256 pixels: x = 300 stores
      // 44.
      row[3 * x] = uint8_t(x);
      row[3 * x + 1] = uint8_t(y);
      row[3 * x + 2] = uint8_t(x + y);
    }
  }
  TLumivexIO io(b);
  ASSERT_TRUE(io.SaveToFile(path));
}

// The host is declared before the view, so it is built first and still exists while the view is
// destroyed.
struct RealFixture {
  ThreadedHost host;
  RecordingCanvas canvas;
  std::unique_ptr<TLumivexMView> view;
  // Atomic because the decoder callback adds to them from loader threads while the test thread
  // reads them.
  std::atomic<int> decoded{0}, fromCache{0};
  explicit RealFixture(const std::string& cacheFolder) {
    host.width = 700;
    host.height = 500;
    view = std::make_unique<TLumivexMView>(host);
    view->SetStoreType(lxtThumb);
    view->SetThreadPoolSize(2);
    if (!cacheFolder.empty()) {
      view->DiskCache().Enabled = true;
      view->DiskCache().Folder = cacheFolder;
    }
    view->BackgroundDecoder = [this](const TLXLoadRequest& r, const std::atomic<bool>& a, TLXLoadResult& o) {
      const bool ok = LXDecodeLoadRequest(r, a, o);
      // Each call counts once, by where the result came from, whatever ok says; a failed decode
      // adds to decoded.
      ++(o.FromCache ? fromCache : decoded);
      return ok;
    };
  }
  // Repeats paint, wait and drain until a round changes nothing. Drained closures can alter the
  // view, so one more paint must show that no further loads are wanted.
  void Settle() {
    for (int round = 0; round < 200; ++round) {
      view->Paint(canvas, LXRect(0, 0, host.ClientWidth(), host.ClientHeight()));
      view->WaitForLoads();
      // Drain comes first in the condition, so posted work runs in every round, even while jobs
      // are still waiting.
      if (host.Drain() == 0 && view->JobsWaiting() == 0 && view->JobsRunning() == 0) return;
    }
    FAIL() << "loads did not settle";
  }
};

TEST(DiskCache, ASecondVisitDecodesNothingAndTheFilesAreTheUsersOnly) {
  TempFolder t;
  // Only src is created here; the view has to make both levels of the cache path itself.
  const std::string src = (t.dir / "src").string(), cache = (t.dir / "cache" / "thumbs").string();
  fs::create_directory(src);
  for (int i = 0; i < 6; ++i) WriteJpeg(src + "/p" + std::to_string(i) + ".jpg", 1000, 900);
  WriteJpeg(src + "/small.jpg", 300, 200);  // below MinWidth: never written
  int firstDecoded = 0;
  {
    // The scope destroys this view before the files are examined, so the next fixture can get its
    // images only from disk or by decoding.
    RealFixture f(cache);
    f.view->FillFromDirectory(src);
    f.Settle();
    firstDecoded = f.decoded;
    EXPECT_EQ(f.fromCache, 0);
    for (int i = 0; i < f.view->ImageCount(); ++i) EXPECT_NE(f.view->Entry(i)->image, nullptr) << i;
  }
  EXPECT_EQ(firstDecoded, 7);
  struct stat st;
  ASSERT_EQ(::stat(cache.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  int files = 0;
  for (auto& e : fs::directory_iterator(cache)) {
    ++files;
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(e.path().filename().string().rfind("~lx", 0), 0u);
    ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  EXPECT_EQ(files, 6);
  {
    RealFixture f(cache);
    f.view->FillFromDirectory(src);
    f.Settle();
    EXPECT_EQ(f.fromCache, 6);
    EXPECT_EQ(f.decoded, 1);  // only the small one
    std::string path;
    int count = 0;
    int64_t size = 0;
    f.view->DiskCache().CacheInfo(path, count, size);
    EXPECT_EQ(path, cache);
    EXPECT_EQ(count, 6);
    EXPECT_GT(size, 0);
  }
  // A changed file is decoded again; its old cache file no longer matches.
  WriteJpeg(src + "/p0.jpg", 1000, 901);
  {
    RealFixture f(cache);
    f.view->FillFromDirectory(src);
    f.Settle();
    // The two are p0.jpg, whose content changed, and small.jpg, which has no cache file; the other
    // five come from the cache.
    EXPECT_EQ(f.decoded, 2);
  }
  TLXMDiskCache c;
  c.Folder = cache;
  // Six files from the first visit plus the new one for p0.jpg make seven: the outdated file stays
  // until this call, which also removes the folder.
  EXPECT_EQ(c.CleanUp(-1, true), 7);
  EXPECT_FALSE(fs::exists(cache));
}

TEST(DiskCache, TheNameCoversTheWholeKey) {
  // Keys that differ only at their end (box size, format) get different digests.
  const std::string a = TLXMDiskCache::NameForKey("/photos/a-rather-long-name.jpg~45000.5~45000.5~123~0~0~96~96~3");
  const std::string b = TLXMDiskCache::NameForKey("/photos/a-rather-long-name.jpg~45000.5~45000.5~123~0~0~96~97~3");
  // Comparing only the first 43 characters, the ~lx prefix and 40 more, means a difference further
  // back in the name would not be enough.
  EXPECT_NE(a.substr(0, 43), b.substr(0, 43));
  EXPECT_EQ(a.rfind("~lx", 0), 0u);
  // Each step is h * 16 + c: 97, then 97 * 16 + 98 = 1650, then 1650 * 16 + 99 = 26499.
  EXPECT_EQ(TLXMDiskCache::ElfHash("abc"), 26499u);
  // A cache file that is not a regular file of ours is never read.
  TempFolder t;
  const std::string link = (t.dir / "~lxlink").string();
  fs::create_symlink("/etc/hostname", link);
  TLXBitmap out;
  EXPECT_FALSE(TLXMDiskCache::Read(link, 3, out));
}

TEST(ReducedLoading, JpegsDecodeScaledToTheBoxAndKeepTheirOriginalSize) {
  TempFolder t;
  WriteJpeg((t.dir / "big.jpg").string(), 1600, 1200);
  RealFixture f("");
  f.view->FillFromDirectory(t.dir.string());
  f.Settle();
  ASSERT_EQ(f.view->ImageCount(), 1);
  const TLXPoint box = f.view->ThumbSizeInfo(itsImage, true);
  EXPECT_LE(f.view->ImageWidth(0), box.X);
  EXPECT_LE(f.view->ImageHeight(0), box.Y);
  EXPECT_EQ(f.view->ImageOriginalWidth(0), 1600);
  EXPECT_EQ(f.view->ImageOriginalHeight(0), 1200);
  // The decoder scaled by DCT (1/8 reaches 200 x 150, still larger than the box).
  EXPECT_EQ(f.view->LXMBitmap().Params(0)->JPEG_Scale_Used, 8);
}

TEST(ReducedLoading, AnEmbeddedThumbnailIsUsedOnlyWhenItIsLargeEnough) {
  if (std::system("exiftool -ver > /dev/null 2>&1") != 0) GTEST_SKIP() << "exiftool is not installed";
  TempFolder t;
  const std::string big = (t.dir / "big.jpg").string(), thumb = (t.dir / "t.jpg").string();
  WriteJpeg(big, 1200, 900);
  WriteJpeg(thumb, 160, 120);
  // The single quotes keep the shell from taking the < as a redirection.
  ASSERT_EQ(std::system(("exiftool -q -overwrite_original '-ThumbnailImage<=" + thumb + "' " + big).c_str()), 0);
  // The thumbnail lies in the folder that is filled below and would otherwise become a second
  // entry.
  std::filesystem::remove(thumb);
  // The 160 x 120 thumbnail covers a box of 100 but not one of 400.
  struct Case {
    int box;
    bool thumbnailUsed;
  } cases[] = {{100, true}, {400, false}};
  for (const Case& c : cases) {
    RealFixture f("");
    f.view->EnableLoadEXIFThumbnails = true;
    f.view->SetThumbWidth(c.box);
    f.view->SetThumbHeight(c.box);
    f.view->FillFromDirectory(t.dir.string());
    f.Settle();
    ASSERT_EQ(f.view->ImageCount(), 1);
    // The parameters tell what was decoded: the 160 x 120 thumbnail, or the image by DCT scaling.
    const TIOParams* p = f.view->LXMBitmap().Params(0);
    // Width 160 identifies the thumbnail: scaling 1200 by 1/2, 1/4 or 1/8 gives 600, 300 or 150.
    EXPECT_EQ(p->Width == 160, c.thumbnailUsed) << "box " << c.box << " width " << p->Width;
    EXPECT_EQ(f.view->ImageOriginalWidth(0), 1200);
  }
}

TEST(ReducedLoading, TheDesktopsThumbnailCacheIsUsedWhenAskedFor) {
  TempFolder t;
  const std::string img = (t.dir / "photo.jpg").string();
  WriteJpeg(img, 1000, 800);
  struct stat st;
  ASSERT_EQ(::stat(img.c_str(), &st), 0);
  // A file manager's thumbnail: green, named by the MD5 of the file's URI, with its MTime.
  const std::string home = (t.dir / "cachehome").string();
  fs::create_directories(home + "/thumbnails/normal");
  {
    TLXBitmap g;
    // 1000 x 800 fitted into 128 x 128 gives 128 x 102.
    ASSERT_TRUE(g.Allocate(128, 102, lx24RGB, 0x00FF00));
    TLumivexIO io(g);
    // Keys and values pair up by position, so both lists must keep the same order.
    io.Params().PNG_TextKeys = {"Thumb::URI", "Thumb::MTime"};
    io.Params().PNG_TextValues = {"file://" + img, std::to_string((long long)st.st_mtime)};
    ASSERT_TRUE(io.SaveToFile(home + "/thumbnails/normal/" + LXMD5Hex("file://" + img) + ".png"));
  }
  const char* old = std::getenv("XDG_CACHE_HOME");
  // The text is copied before setenv, which may invalidate the pointer from getenv; afterwards old
  // only tells whether the variable was set.
  const std::string keep = old ? old : "";
  ::setenv("XDG_CACHE_HOME", home.c_str(), 1);
  for (bool enabled : {false, true}) {
    RealFixture f("");
    f.view->EnableLoadExplorerThumbnails = enabled;
    f.view->FillFromDirectory(t.dir.string());
    f.Settle();
    // The thumbnail folder lies below the filled one, so a count of 1 also shows that its PNG is
    // not listed.
    ASSERT_EQ(f.view->ImageCount(), 1);
    EXPECT_EQ(f.fromCache, enabled ? 1 : 0);
    EXPECT_EQ(f.decoded, enabled ? 0 : 1);
  }
  if (old) ::setenv("XDG_CACHE_HOME", keep.c_str(), 1);
  else ::unsetenv("XDG_CACHE_HOME");
}

TEST(ReducedLoading, FramesOfAMultiFrameFileLoadOnDemand) {
  TempFolder t;
  const std::string tif = (t.dir / "pages.tif").string();
  {
    TLXMultiBitmap m;
    for (int i = 0; i < 3; ++i) {
      TLXBitmap b;
      // Widths of 50, 60 and 70 tell the frames apart in the checks below.
      ASSERT_TRUE(b.Allocate(50 + 10 * i, 40, lx24RGB, 0x204080));
      m.AppendImage(b);
    }
    ASSERT_TRUE(m.SaveToFile(tif));
  }
  RealFixture f("");
  f.view->LoadFromFileOnDemand(tif);
  ASSERT_EQ(f.view->ImageCount(), 3);
  EXPECT_EQ(f.view->ImageFileName(2), tif + "::2");
  f.Settle();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f.view->ImageOriginalWidth(i), 50 + 10 * i) << i;
  // A single-frame file keeps its plain name.
  WriteJpeg((t.dir / "one.jpg").string(), 64, 48);
  // With true the file is added to the three frames already there, giving index 3.
  f.view->LoadFromFileOnDemand((t.dir / "one.jpg").string(), true);
  ASSERT_EQ(f.view->ImageCount(), 4);
  EXPECT_EQ(f.view->ImageFileName(3), (t.dir / "one.jpg").string());
}

}  // namespace
