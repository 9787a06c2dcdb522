/*
 * Loads GIF and BMP files from the corpus through TLumivexMIO, into its own list or the list of an
 * attached view, then checks the count, order and per-image parameters of what arrived. The saving
 * tests write into a folder that tempDir has just emptied and load the result into a second
 * engine, so a writer is judged by what a reader gets back. Success is read from the return value
 * of a load, but from Aborting after a save. The last test goes through TLXMultiBitmap itself,
 * whose entries can stay without pixels until something asks for them.
 */
#include "io/lumivex_io.h"
#include "io/lumivex_mio.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

const std::string kCorpus = LUMIVEX_CORPUS_DIR;

// Wipes what an earlier run left, since checks such as "no file was written" would otherwise see
// stale files. Give each test its own name: two that share one would delete each other's folder.
std::string tempDir(const std::string& name) {
  std::string d = std::string(LUMIVEX_BINARY_DIR) + "/mio_" + name;
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// A view stand-in: a list with a selected image.
class FakeView : public TLXMIOView {
public:
  // The engine works on this list through the view, so the tests declare the view before the
  // engine, which makes it outlive the engine.
  TLXMultiBitmap list;
  int selected = -1;
  int loadedSignals = 0;
  TLXCustomMultiBitmap& MIOList() override { return list; }
  int MIOSelectedImage() override { return selected; }
  // In descending order, so that a writer which sorted the selection would be noticed.
  std::vector<int> MIOMultiSelected() override { return {2, 0}; }
  void MIOImageLoaded(int) override { ++loadedSignals; }
};

TEST(MultiImageEngine, LoadsEveryFrameOfAnAnimationAsAFullImage) {
  TLumivexMIO mio;
  ASSERT_TRUE(mio.LoadFromFile(kCorpus + "/gif/dispose-previous.gif")) << mio.LastError();
  TLXCustomMultiBitmap& l = *mio.LXMBitmap();
  ASSERT_EQ(l.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(l.ImageWidth(i), 100);
    EXPECT_EQ(l.ImageHeight(i), 100);
    // In an otherwise empty list, the position in the list and the frame number in the file are
    // the same. The next test tells them apart.
    EXPECT_EQ(l.Params(i)->ImageIndex, i);
    EXPECT_EQ(l.Params(i)->FileType, fmtGIF);
    EXPECT_EQ(l.Params(i)->Filename, kCorpus + "/gif/dispose-previous.gif");
    EXPECT_GT(l.ImageDelayTime(i), 0);
  }
  // Filling the list from a file does not count as a change to it.
  EXPECT_FALSE(l.Modified());
  EXPECT_EQ(mio.LastFilename(), kCorpus + "/gif/dispose-previous.gif");
  EXPECT_EQ(TLumivexMIO::FrameCount(kCorpus + "/gif/dispose-previous.gif"), 3);
}

TEST(MultiImageEngine, FramesGoAfterTheSelectedImageOfAView) {
  FakeView view;
  for (int i = 0; i < 10; ++i) view.list.AppendImage(2, 2, lx8g);
  // With image 4 selected, the three frames take places 5 to 7 and the old image 5 moves to 8,
  // which gives 13 in all.
  view.selected = 4;
  TLumivexMIO mio;
  mio.SetAttachedMView(&view);
  ASSERT_TRUE(mio.LoadFromFile(kCorpus + "/gif/dispose-background.gif"));
  ASSERT_EQ(view.list.Count(), 13);
  for (int i = 5; i <= 7; ++i) {
    EXPECT_EQ(view.list.ImageWidth(i), 192);
    // ImageIndex is the place in the list, 5 to 7 here, not the frame number 0 to 2 within the
    // file.
    EXPECT_EQ(view.list.Params(i)->ImageIndex, i);
  }
  EXPECT_EQ(view.list.ImageWidth(8), 2);
  EXPECT_EQ(view.loadedSignals, 3);
}

TEST(MultiImageEngine, AFailedLoadLeavesNoHalfMadeEntry) {
  const std::string d = tempDir("bad");
  { std::ofstream(d + "/broken.gif") << "GIF89a this is not a picture"; }
  TLumivexMIO mio;
  // This entry was there before the failed load and must be the only one left after it.
  mio.LXMBitmap()->AppendImage(3, 3, lx8g);
  EXPECT_FALSE(mio.LoadFromFile(d + "/broken.gif"));
  EXPECT_TRUE(mio.Aborting());
  EXPECT_FALSE(mio.LastError().empty());
  EXPECT_EQ(mio.LXMBitmap()->Count(), 1);
  EXPECT_FALSE(mio.LoadFromFile(d + "/missing.tif"));
  EXPECT_FALSE(mio.LoadFromFile(""));
}

TEST(MultiImageEngine, SavingChoosesTheFormatAndNeverWritesTheWrongOne) {
  const std::string d = tempDir("save");
  TLumivexMIO mio;
  // Nothing to save: a failure, and no file.
  mio.SaveToFile(d + "/empty.gif");
  EXPECT_TRUE(mio.Aborting());
  EXPECT_FALSE(fs::exists(d + "/empty.gif"));

  ASSERT_TRUE(mio.LoadFromFile(kCorpus + "/gif/animated-red-blue.gif"));
  const int n = mio.LXMBitmap()->Count();
  ASSERT_EQ(n, 4);

  // A single-image format cannot hold the list: nothing written, the old file kept.
  { std::ofstream(d + "/keep.bmp") << "old"; }
  mio.SaveToFile(d + "/keep.bmp");
  EXPECT_TRUE(mio.Aborting());
  // Three bytes is the length of "old": the refused save neither truncated nor replaced the file.
  EXPECT_EQ(fs::file_size(d + "/keep.bmp"), 3u);

  // No extension: the format of the file last loaded.
  mio.SaveToFile(d + "/noext");
  // Aborting was true after the refused save above, so a new save has to clear it.
  ASSERT_FALSE(mio.Aborting()) << mio.LastError();
  TLumivexMIO back;
  ASSERT_TRUE(back.LoadFromFile(d + "/noext", true));
  EXPECT_EQ(back.LXMBitmap()->Count(), n);
  EXPECT_EQ(back.LXMBitmap()->Params(0)->FileType, fmtGIF);

  mio.SaveToFile(d + "/pages.dcx");
  ASSERT_FALSE(mio.Aborting()) << mio.LastError();
  TLumivexMIO dcx;
  ASSERT_TRUE(dcx.LoadFromFile(d + "/pages.dcx"));
  EXPECT_EQ(dcx.LXMBitmap()->Count(), n);
}

TEST(MultiImageEngine, SelectedOnlyWritesTheMultiSelectionInItsOrder) {
  const std::string d = tempDir("selected");
  FakeView view;
  for (int i = 0; i < 3; ++i) view.list.AppendImage(10 + i, 5, lx24RGB);
  TLumivexMIO mio;
  mio.SetAttachedMView(&view);
  // The widths are 10, 11 and 12 and the multi-selection is {2, 0}, so the file holds widths 12
  // and 10 in that order. The single selection stays at -1 and plays no part.
  mio.SaveToFileDCX(d + "/sel.dcx", true);
  ASSERT_FALSE(mio.Aborting()) << mio.LastError();
  TLumivexMIO back;
  ASSERT_TRUE(back.LoadFromFileDCX(d + "/sel.dcx"));
  ASSERT_EQ(back.LXMBitmap()->Count(), 2);
  EXPECT_EQ(back.LXMBitmap()->ImageWidth(0), 12);
  EXPECT_EQ(back.LXMBitmap()->ImageWidth(1), 10);
}

TEST(MultiImageEngine, LoadFromFilesTrimsEachName) {
  TLumivexMIO mio;
  // Blanks surround the separators and a separator ends the text. The blanks must not become part
  // of a name, and the empty piece at the end must neither add an entry nor fail the load.
  std::string names = kCorpus + "/gif/cogs.gif | " + kCorpus + "/bmp/hopper.bmp |";
  ASSERT_TRUE(mio.LoadFromFiles(names));
  EXPECT_EQ(mio.LXMBitmap()->Count(), 5 + 1);
  EXPECT_EQ(mio.LXMBitmap()->ImageFileName(5), kCorpus + "/bmp/hopper.bmp");
}

TEST(MultiImageEngine, ParametersOnlyFillTheListWithoutImages) {
  TLumivexMIO mio;
  ASSERT_TRUE(mio.ParamsFromFile(kCorpus + "/gif/cogs.gif"));
  EXPECT_EQ(mio.ParamsCount(), 5);
  EXPECT_EQ(mio.LXMBitmap()->Count(), 0);
  EXPECT_EQ(mio.Params(0), nullptr);  // no entries: the list has no parameters to show
}

TEST(MultiImageEngine, StreamsAndBuffersLoadLikeFiles) {
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(LXReadFile(kCorpus + "/gif/cogs.gif", bytes));
  TLumivexMIO mio;
  ASSERT_TRUE(mio.LoadFromBuffer(bytes.data(), (int64_t)bytes.size()));
  EXPECT_EQ(mio.LXMBitmap()->Count(), 5);
  EXPECT_TRUE(mio.LXMBitmap()->Params(0)->Filename.empty());
  EXPECT_FALSE(mio.LoadFromBuffer(nullptr, 0));
}

TEST(MultiImageEngine, ContainerLoadsOnDemandByFrameNames) {
  TLXMultiBitmap mb;
  ASSERT_TRUE(mb.LoadFromFile(kCorpus + "/gif/cogs.gif", false, true));
  ASSERT_EQ(mb.Count(), 5);
  EXPECT_EQ(mb.ImageFileName(3), kCorpus + "/gif/cogs.gif::3");
  // Look at the image pointer before asking for the width, because ImageWidth is what loads the
  // frame.
  EXPECT_EQ(mb.ImageInfo(3)->image, nullptr);
  EXPECT_EQ(mb.ImageWidth(3), 85);  // frame 3 loads when first looked at
  EXPECT_NE(mb.ImageInfo(3)->image, nullptr);
  // Loading frame 3 leaves its neighbour unloaded.
  EXPECT_EQ(mb.ImageInfo(2)->image, nullptr);
  TLXMultiBitmap direct;
  ASSERT_TRUE(direct.LoadFromFile(kCorpus + "/gif/cogs.gif"));
  EXPECT_EQ(direct.ImageHash(3), mb.ImageHash(3));
}

}  // namespace
