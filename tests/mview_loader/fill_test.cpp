// Folder filling of the view and of the container: order, Limit, filters, progress, errors.
#include "loader_host.h"
#include "test_files.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Checks how a folder listing becomes entries of a view or of a TLXMultiBitmap: which names pass,
// in what order, how many, and what the callbacks report. Tests that need only names and sizes use
// Touch, whose files hold nothing but x bytes; the container test saves real PNG files because it
// loads one. Results are read from the entries right after the fill, without draining the host.
struct TempFolder {
  lxtest::TempDir temp;
  fs::path dir{temp.Path()};
  void Touch(const std::string& name, size_t bytes = 10) {
    std::ofstream(dir / name) << std::string(bytes, 'x');
  }
  std::string Path() const { return dir.string(); }
};

// The names are shown without their folder, so the expected lists do not depend on the temporary
// path.
std::vector<std::string> Names(TLXCustomMView& v) {
  std::vector<std::string> out;
  for (int i = 0; i < v.ImageCount(); ++i) out.push_back(LXDisplayName(v.ImageFileName(i), true));
  return out;
}

// One fill and the names it must give, in order. A limit of -1 takes everything, and an empty
// filter, mask or exclude restricts nothing.
struct FillCase {
  const char* what;
  int limit;
  const char* filter;
  const char* mask;
  const char* exclude;
  bool hidden, folders;
  std::vector<std::string> expected;
};

TEST(FolderFill, FillsInNameOrderThroughTheFilters) {
  TempFolder t;
  for (const char* n : {"b.jpg", "A.JPG", "c10.png", "c9.png", "ABC.png", "XAB.png", "xabab.gif", "notes.txt",
                        ".hidden.jpg", "d.bmp"})
    t.Touch(n);
  // The folder turns up only in the case that asks for folders, and there it is listed first
  // although "sub" does not match x*: the name filter applies to files.
  fs::create_directory(t.dir / "sub");
  const std::vector<FillCase> cases = {
      {"images in natural name order", -1, "", "", "", false, false,
       {"A.JPG", "ABC.png", "b.jpg", "c9.png", "c10.png", "d.bmp", "XAB.png", "xabab.gif"}},
      {"Limit 0 adds nothing", 0, "", "", "", false, false, {}},
      {"Limit 3 takes the first three by name", 3, "", "", "", false, false, {"A.JPG", "ABC.png", "b.jpg"}},
      {"a quoted name is the whole name, any case", -1, "\"a.jpg\"", "", "", false, false, {"A.JPG"}},
      {"ab* starts with", -1, "ab*", "", "", false, false, {"ABC.png"}},
      {"*ab ends with", -1, "*ab", "", "", false, false, {}},
      {"*ab.gif ends with", -1, "*ab.gif", "", "", false, false, {"xabab.gif"}},
      {"*ab* contains", -1, "*ab*", "", "", false, false, {"ABC.png", "XAB.png", "xabab.gif"}},
      {"a bare pattern contains", -1, "9", "", "", false, false, {"c9.png"}},
      {"filter mask", -1, "", "png, GIF", "", false, false, {"ABC.png", "c9.png", "c10.png", "XAB.png", "xabab.gif"}},
      {"excluded extensions", -1, "", "", "png,bmp", false, false, {"A.JPG", "b.jpg", "xabab.gif"}},
      {"hidden files when asked", -1, "*.jpg", "", "", true, false, {".hidden.jpg", "A.JPG", "b.jpg"}},
      {"folders when asked", -1, "x*", "", "", false, true, {"sub", "XAB.png", "xabab.gif"}},
  };
  for (const FillCase& c : cases) {
    // A fill appends to what the view holds, so each case needs a view of its own.
    ThreadedHost host;
    TLumivexMView v(host);
    // The exclude list goes before the mask here, the reverse of their order in FillCase. Both are
    // strings, so the compiler would not notice a swap.
    v.FillFromDirectory(t.Path(), c.limit, false, c.exclude, false, c.mask, false, true, lxdtNone, lxdtNone,
                        lxdtFilename, c.hidden, c.folders, c.filter);
    EXPECT_EQ(Names(v), c.expected) << c.what;
    EXPECT_EQ(v.SortOrder(), lxsbFilename) << c.what;
  }
}

TEST(FolderFill, EntriesCarryTheListingAndLoadOnlyWhenShown) {
  TempFolder t;
  t.Touch("one.jpg", 1234);
  t.Touch("two.jpg", 99);
  ThreadedHost host;
  TLumivexMView v(host);
  v.SetThreadPoolSize(0);
  std::vector<std::string> added;
  v.OnImageAdd = [&](TLXCustomMView*, int idx, const std::string& name, bool isFolder, bool, int64_t size, double,
                     double edit, bool& allow) {
    added.push_back(name);
    EXPECT_EQ(idx, v.ImageCount());  // the index the entry will get
    EXPECT_FALSE(isFolder);
    EXPECT_GT(edit, 40000.0);
    // Refuses two.jpg, the file of 99 bytes. The handler runs before the entry exists, so both
    // names are recorded but only one.jpg is added.
    allow = size != 99;  // the handler may skip an item
  };
  v.FillFromDirectory(t.Path());
  ASSERT_EQ(v.ImageCount(), 1);
  EXPECT_EQ(added.size(), 2u);
  TLXImageInfo* e = v.Entry(0);
  EXPECT_EQ(e->Filename, t.Path() + "/one.jpg");
  EXPECT_TRUE(e->OnDemand);
  EXPECT_EQ(e->FileSize, 1234);
  EXPECT_EQ(e->image, nullptr);  // nothing decoded by the fill
  EXPECT_EQ(v.ImageBottomText(0), "one.jpg");
  // Filling twice appends.
  v.FillFromDirectory(t.Path());
  // The handler is still set and refuses two.jpg again, so the count goes from 1 to 2, with
  // one.jpg listed twice: a repeated name is not dropped.
  EXPECT_EQ(v.ImageCount(), 2);
  // The last entry on screen is selected.
  EXPECT_EQ(v.SelectedImage(), 1);
}

TEST(FolderFill, ProgressNeverDividesByZeroNorPassesAHundred) {
  TempFolder t;
  for (int i = 0; i < 20; ++i) t.Touch("p" + std::to_string(i) + ".jpg");
  t.Touch("skip.txt");
  // 0 leaves no items to divide by, 5 stops early, and -1 takes all 20 pictures.
  for (int limit : {0, 5, -1}) {
    ThreadedHost host;
    TLumivexMView v(host);
    v.SetThreadPoolSize(0);
    std::vector<int> seen;
    int finished = 0;
    v.OnProgress = [&](TLXCustomMView*, int per) { seen.push_back(per); };
    v.OnFinishWork = [&](TLXCustomMView*) { ++finished; };
    v.FillFromDirectory(t.Path(), limit, false, "", false, "", false, /*loadOnDemand*/ false, lxdtNone, lxdtNone,
                        lxdtNone, false, false, "");
    // skip.txt is not counted, and the files give entries although they hold no picture data.
    EXPECT_EQ(v.ImageCount(), limit < 0 ? 20 : limit);
    // Calling back() on an empty vector is undefined, so the test must stop here if nothing was
    // reported.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 100);
    for (int p : seen) EXPECT_TRUE(p >= 0 && p <= 100) << p;
    // Equal neighbours are allowed; the percentage may repeat but not fall.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // The end is reported exactly once, even when the limit is 0 and nothing was added.
    EXPECT_EQ(finished, 1);
  }
}

TEST(FolderFill, AFolderThatDoesNotExistIsAnInvalidPath) {
  ThreadedHost host;
  TLumivexMView v(host);
  // Both spellings must give the same message, in which the trailing slash is gone.
  for (const std::string& p : {std::string("/nowhere/at/all/"), std::string("/nowhere/at/all")}) {
    try {
      v.FillFromDirectory(p);
      FAIL() << "no error for " << p;
    } catch (const ELXException& e) {
      EXPECT_STREQ(e.what(), "Invalid Path: /nowhere/at/all");
    }
    // The error must not leave the paint lock held, since an unbalanced count would outlast the
    // failed fill.
    EXPECT_EQ(v.LockPaintCount(), 0);
  }
  TLXMultiBitmap m;
  EXPECT_THROW(m.FillFromDirectory("/nowhere/at/all"), ELXException);
}

TEST(FolderFill, DrivesAreFolderEntries) {
  ThreadedHost host;
  TLumivexMView v(host);
  // The assertion stops the test if there are no drives, before entry 0 is read.
  ASSERT_TRUE(v.FillWithDrives());
  EXPECT_EQ(v.ImageFileName(0), "/");
  for (int i = 0; i < v.ImageCount(); ++i) EXPECT_EQ(v.Entry(i)->SourceType, lxstFolderIcon);
  // The drives folder name fills the same way.
  TLumivexMView w(host);
  w.FillFromDirectory("lxf_drives_folder");
  EXPECT_EQ(w.ImageCount(), v.ImageCount());
}

TEST(FolderFill, TheContainerFillsOnDemandEntriesThatLoadWhenUsed) {
  TempFolder t;
  TLXBitmap b;
  ASSERT_TRUE(b.Allocate(40, 30, lx24RGB, 0x808080));
  // Saved out of name order, so that a.png in first place shows the fill sorts.
  for (const char* n : {"b.png", "a.png", "c.png"}) {
    TLumivexIO io(b);
    ASSERT_TRUE(io.SaveToFile((t.dir / n).string()));
  }
  t.Touch("z.txt");
  TLXMultiBitmap m;
  std::vector<int> progress;
  m.OnProgress = [&](void*, int per) { progress.push_back(per); };
  // The result is the number of entries added. The limit cuts after sorting, so a.png and b.png
  // stay and c.png is left out.
  EXPECT_EQ(m.FillFromDirectory(t.Path(), 2), 2);
  ASSERT_EQ(m.Count(), 2);
  EXPECT_EQ(m.ImageFileName(0), t.Path() + "/a.png");
  EXPECT_EQ(m.ImageFileName(1), t.Path() + "/b.png");
  // This has to come before any size is asked for, because asking loads the image.
  EXPECT_EQ(m.ImageInfo(0)->image, nullptr);
  EXPECT_EQ(m.ImageWidth(1), 40);  // loaded when first used
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100);
}

}  // namespace
