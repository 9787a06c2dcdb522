// Painting through the recording canvas: which cells, which colours, which texts.
#include "mview/builtin_pictures.h"
#include "tests/mview/fake_host.h"
#include "tests/mview/recording_canvas.h"
#include <gtest/gtest.h>

namespace {
// The tests paint a view onto a canvas that records each drawing call, then check the kinds,
// rectangles, colours and texts recorded. Fixture ties a fake host, the view and the canvas
// together; the host comes first because the view is built on it and must be destroyed before it.
// PaintAll starts a new record and paints the whole client area, so checks see the last paint
// alone, and CellFills picks the cells out of that record. Some tests need no paint: they call the
// view's text functions or the icon cache directly.
struct Fixture {
  FakeHost host;
  TLumivexMView view{host};
  RecordingCanvas canvas;
  void Add(int n) {
    view.LockUpdate();
    for (int i = 0; i < n; ++i) view.AppendImage(40, 30, lx24RGB);
    view.UnlockUpdate();
  }
  void PaintAll() {
    canvas.ops.clear();
    view.Paint(canvas, LXRect(0, 0, host.ClientWidth(), host.ClientHeight()));
  }
  std::vector<CanvasOp> CellFills() const {
    std::vector<CanvasOp> v;
    const TLXPoint c = view.ThumbSizeInfo(itsCell);
    // Cell backgrounds are told from other rounded fills by their size alone, which must equal the
    // view's cell size.
    for (auto& o : canvas.Of("round"))
      if (o.r.Width() == c.X && o.r.Height() == c.Y) v.push_back(o);
    return v;
  }
};
}  // namespace

TEST(Paint, OnlyCellsMeetingTheRectangleAreDrawn) {
  Fixture f;
  f.Add(30);
  f.PaintAll();
  const size_t all = f.CellFills().size();
  EXPECT_EQ(all, 9u);  // 3 columns x 3 rows meet a 300-pixel-high client
  // Paint is called directly here, without PaintAll, so the old record has to be cleared by hand
  // or its nine fills would be counted too.
  f.canvas.ops.clear();
  f.view.Paint(f.canvas, LXRect(10, 10, 20, 20));
  EXPECT_EQ(f.CellFills().size(), 1u);
}

TEST(Paint, FillAndBorderColourRules) {
  Fixture f;
  f.Add(3);
  f.view.SetSelectedImage(0);
  // The same entry is selected and hovered, so its fill shows which state wins.
  f.view.SetHoverImage(0);
  f.PaintAll();
  auto fills = f.CellFills();
  ASSERT_EQ(fills.size(), 3u);
  EXPECT_EQ(fills[0].color, 0xFCEADAu);  // selected wins over hover
  auto frames = f.canvas.Of("roundframe");
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames[0].color, 0xCEA27Du);
  f.view.HideSelectionOnDefocus = true;
  // The option takes effect once the host has lost the focus, so both are set before painting
  // again.
  f.host.focus = false;
  f.PaintAll();
  EXPECT_EQ(f.CellFills()[0].color, 0xFFF3E5u);  // the hidden selection lets hover show
}

TEST(Paint, SingleModeSelectedCellHasNoBorder) {
  Fixture f;
  f.Add(3);
  f.view.SetSelectedImage(1);
  f.view.SetDisplayMode(mdSingle);
  f.view.SetVisibleFrame(1);
  f.PaintAll();
  // In the default mode a selected cell does get a frame, as the colour test above shows.
  EXPECT_TRUE(f.canvas.Of("roundframe").empty());
  EXPECT_EQ(f.canvas.Of("image").size(), 1u);
}

TEST(Paint, DisplayThumbnailsAreMadeOnceOverAScrollThrough) {
  Fixture f;
  f.Add(60);
  // Steps of 50 pixels are well below the client height of 300, so no row is skipped. If
  // thumbnails were dropped on the way, the second pass would make them again and the count would
  // pass 60.
  for (int pass = 0; pass < 2; ++pass)
    for (int y = 0; y <= f.view.ScrollLimitY(); y += 50) {
      f.view.SetViewY(y);
      f.PaintAll();
    }
  EXPECT_EQ(f.view.DisplayThumbnailsMade(), 60);
}

TEST(Paint, ImagesAreCentredInTheBox) {
  Fixture f;
  // With stretching on, the small image would be enlarged and the offsets below would not hold.
  f.view.SetThumbnailOptionsEx(f.view.ThumbnailOptionsEx() & ~uint32_t(lxtxStretchSmallImages));
  f.Add(1);
  f.PaintAll();
  auto imgs = f.canvas.Of("image");
  ASSERT_EQ(imgs.size(), 1u);
  const int x0 = f.view.ImageX(0), y0 = f.view.ImageY(0);
  // The margins are (100 - 40) / 2 = 30 across and (100 - 30) / 2 = 35 down.
  EXPECT_EQ(imgs[0].r, LXRect(x0 + 30, y0 + 35, x0 + 70, y0 + 65));  // 40 x 30 in 100 x 100
}

TEST(Paint, CaptionsPlacementAndFilenamesStyle) {
  Fixture f;
  f.Add(1);
  f.view.SetImageTopText(0, "top");
  f.PaintAll();
  auto texts = f.canvas.Of("text");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "top");
  EXPECT_EQ(texts[0].r.Top, f.view.ImageY(0));
  // "top" is 21 pixels wide, 7 for each character, so the text starts 1 + 77 / 2 = 39 pixels in,
  // the half pixel being dropped.
  EXPECT_EQ(texts[0].r.Left, f.view.ImageX(0) + 1 + (100 - 21 - 2) / 2);
  f.view.SetStyle(lxmsFilenames);
  f.PaintAll();
  texts = f.canvas.Of("text");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "top");  // drawn in the bottom row
}

TEST(Paint, FileSizeTexts) {
  struct Case { int64_t size; const char* want; };
  // Units step by 1024. Kilobytes are cut to whole numbers (1536 / 1024 = 1.5 gives "1 KB"),
  // larger units get one rounded decimal, left out when it is zero: 1181116006 bytes are a hair
  // under 1.1 GB and still read "1.1 GB".
  const Case cases[] = {{0, ""}, {1000, "1,000 bytes"}, {1536, "1 KB"}, {16252928, "15.5 MB"},
                        {20971520, "20 MB"}, {5368709120LL, "5 GB"}, {1181116006LL, "1.1 GB"}};
  for (const Case& c : cases) EXPECT_EQ(LXFileSizeText(c.size, '.', ','), c.want) << c.size;
}

TEST(Paint, TruncationOnEitherSide) {
  Fixture f;
  TLXFont font;
  // The side named is the one whose text is kept. At 7 pixels a character, 35 pixels hold five:
  // two letters and the three dots.
  EXPECT_EQ(f.view.TruncateText("abcdefghij", font, 35, lxmtsLeft), "ab...");
  EXPECT_EQ(f.view.TruncateText("abcdefghij", font, 35, lxmtsRight), "...ij");
  // Ten characters take exactly 70 pixels, and an exact fit is not cut.
  EXPECT_EQ(f.view.TruncateText("abcdefghij", font, 70, lxmtsLeft), "abcdefghij");
  EXPECT_EQ(f.view.TruncateText("ab cdefghij", font, 35, lxmtsLeft), "ab...");
  EXPECT_EQ(f.view.TruncateText("abc", font, 0, lxmtsLeft), "");
  EXPECT_EQ(f.view.TruncateText("abcdef", font, 14, lxmtsLeft), "");  // not even "..." fits
}

TEST(Paint, DictionaryCaptionsAndAutomaticTexts) {
  Fixture f;
  f.Add(1);
  TLXImageInfo* e = f.view.Entry(0);
  e->userDict = std::make_unique<TLXDictionary>();
  e->userDict->Insert("where", std::string("Lisbon"));
  EXPECT_EQ(f.view.ImageGetDisplayText(0, "$LXM_IMAGEDICT$\"where\""), "Lisbon");
  // A key that is not in the dictionary gives an empty text, not the raw placeholder.
  EXPECT_EQ(f.view.ImageGetDisplayText(0, "$LXM_IMAGEDICT$missing"), "");
  f.view.SetImageFileName(0, "/p/q/pic.tar.png");
  f.view.SetImageFileSize(0, 1536);
  // Only the last extension is cut off, so "pic.tar.png" keeps its ".tar".
  EXPECT_EQ(f.view.ImageGetDisplayText(0, lxdtFilenameNoExt), "pic.tar");
  EXPECT_EQ(f.view.ImageGetDisplayText(0, lxdtFileExt), "PNG");
  EXPECT_EQ(f.view.ImageGetDisplayText(0, lxdtFilePath), "/p/q/");
  EXPECT_EQ(f.view.ImageGetDisplayText(0, lxdtImageDimAndSize), "40 x 30, 1 KB");
}

TEST(Paint, FailedOnDemandLoadShowsThePlaceholderOnce) {
  Fixture f;
  f.view.AppendImage(std::string("/nonexistent/x.png::0"));
  f.PaintAll();
  EXPECT_EQ(f.view.Entry(0)->SourceType, lxstFileIcon);
  EXPECT_FALSE(f.view.Entry(0)->OnDemand);  // not retried on every paint
  // The built-in missing-file picture, as drawn at its own size.
  TLXLooksPicture missing;
  ASSERT_TRUE(missing.Set(&LXBuiltinPicture(lxbpMissing)));
  bool shown = false;
  // The picture is recognised by its pixels, and one match among the images drawn is enough.
  for (auto& o : f.canvas.Of("image")) shown |= o.pixels == missing.Pixels;
  EXPECT_TRUE(shown);
}

TEST(Paint, CheckBoxes) {
  Fixture f;
  f.Add(2);
  f.view.Checkboxes = lxcbAlways;
  f.view.SetChecked(1, true);
  f.PaintAll();
  auto boxes = f.canvas.Of("check");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_FALSE(boxes[0].checked);
  EXPECT_TRUE(boxes[1].checked);
  EXPECT_EQ(boxes[0].r.Left, f.view.ImageX(0) + 4);
}

TEST(IconCache, KeysMostRecentFirstAndExclusions) {
  TLXCachedIconList c(3);
  TLXBitmap icon(32, 32, lx24RGB), thin(1, 32, lx24RGB);
  // The key is the upper-case extension, or ~FOLDER, plus a mark for the way of drawing. The rest
  // of the path plays no part, so files of one type share an icon.
  EXPECT_EQ(TLXCachedIconList::Key("/a/b.Txt", false, citFullDraw), "TXT~F");
  EXPECT_EQ(TLXCachedIconList::Key("/a/dir", true, citIconOnly), "~FOLDER~I");
  EXPECT_EQ(c.Lookup("x.txt", false, citFullDraw, false, 3), nullptr);
  for (const char* n : {"a.txt", "b.doc", "c.pdf"}) c.Save(n, false, citFullDraw, icon);
  c.Save("d.exe", false, citFullDraw, icon);  // programs have their own icons
  c.Save("e.zip", false, citFullDraw, thin);  // too narrow to keep
  EXPECT_EQ(c.Count(), 3);
  // The order was PDF, DOC, TXT. This hit makes it TXT, PDF, DOC; without the move the next save
  // would drop TXT and not DOC.
  EXPECT_NE(c.Lookup("other.TXT", false, citFullDraw, false, 3), nullptr);  // moves TXT to the front
  EXPECT_EQ(c.Lookup("other.txt", false, citIconOnly, false, 3), nullptr);
  c.Save("f.png", false, citFullDraw, icon);  // drops the least recent (DOC)
  EXPECT_EQ(c.Lookup("b.doc", false, citFullDraw, false, 3), nullptr);
  EXPECT_NE(c.Lookup("a.txt", false, citFullDraw, false, 3), nullptr);
  EXPECT_EQ(c.Lookup("a.txt", false, citFullDraw, true, 3), nullptr);  // the shadow changed: emptied
  EXPECT_EQ(c.Count(), 0);
}

TEST(IconCache, EmptiedByGapsAndClear) {
  Fixture f;
  TLXBitmap icon(32, 32, lx24RGB);
  f.view.IconCache().Save("a.txt", false, citFullDraw, icon);
  // Keys say nothing about gaps, so an icon kept across this change would still be found under its
  // old key.
  f.view.SetLeftGap(3);
  EXPECT_EQ(f.view.IconCache().Count(), 0);
  f.view.IconCache().Save("a.txt", false, citFullDraw, icon);
  f.view.Clear();
  EXPECT_EQ(f.view.IconCache().Count(), 0);
}

TEST(Paint, RoundedCornersAreTransparent) {
  Fixture f;
  f.view.ThumbsRounded = 4;
  f.Add(1);
  f.PaintAll();
  auto imgs = f.canvas.Of("image");
  ASSERT_EQ(imgs.size(), 1u);
  EXPECT_EQ(imgs[0].color >> 24, 0u);  // the top-left pixel is outside the rounded corner
  // The cached thumbnail exists after the paint above. The pin is held in a variable so that the
  // bits can be read below.
  TLXPinnedBlock pin = f.view.CacheList().GetImageBits(f.view.Entry(0)->cacheImage);
  ASSERT_TRUE(pin);
  const int w = f.view.CacheList().GetImageWidth(f.view.Entry(0)->cacheImage);
  const int h = f.view.CacheList().GetImageHeight(f.view.Entry(0)->cacheImage);
  // Four bytes a pixel with alpha last: in a 100 x 75 image the middle is pixel 37 * 100 + 50 =
  // 3750, its alpha byte 15003.
  EXPECT_EQ(pin.Bits()[((size_t)(h / 2) * w + w / 2) * 4 + 3], 255);  // the middle stays opaque
}

TEST(Paint, BackgroundStyles) {
  for (TLXBackgroundStyle s : {lxbsSolid, lxbsHorizontal, lxbsChessboard, lxbsDiagonals, lxbsCropped, lxbsCropShadow,
                               lxbsGradient, lxbsPaper, lxbsMetal}) {
    Fixture f;
    f.view.BackgroundStyle = s;
    f.Add(1);
    f.PaintAll();
    EXPECT_FALSE(f.canvas.ops.empty()) << s;
  }
  Fixture f;
  f.view.BackgroundStyle = lxbsHorizontal;
  f.view.Background = 0x102030;
  f.PaintAll();
  auto h = f.canvas.Of("hatch");
  ASSERT_FALSE(h.empty());
  // The mask drops the top byte that the inversion sets: 0x102030 becomes 0xEFDFCF.
  EXPECT_EQ(h[0].color, (~0x102030u) & 0xFFFFFFu);  // no second colour: the inverted first one
}
