// The cell and background looks through the recording canvas: styles, wallpaper, frame
// pictures, check boxes, thumb buttons, rubber band, drop marker and the drawing events.
#include "tests/mview/fake_host.h"
#include "tests/mview/recording_canvas.h"
#include <gtest/gtest.h>

namespace {

struct Fixture {
  FakeHost host;
  TLumivexMView view{host};
  RecordingCanvas canvas;
  void Add(int n, int w = 40, int h = 30) {
    view.LockUpdate();
    for (int i = 0; i < n; ++i) view.AppendImage(w, h, lx24RGB);
    view.UnlockUpdate();
    view.Deselect();
  }
  void PaintAll() {
    canvas.ops.clear();
    view.Paint(canvas, LXRect(0, 0, host.ClientWidth(), host.ClientHeight()));
  }
  TLXRect Cell(int idx) const {
    const TLXPoint c = view.ThumbSizeInfo(itsCell);
    return LXRect(view.ImageX(idx) - view.ViewX(), view.ImageY(idx) - view.ViewY(),
                  view.ImageX(idx) - view.ViewX() + c.X, view.ImageY(idx) - view.ViewY() + c.Y);
  }
  std::vector<CanvasOp> Within(const TLXRect& r, const std::string& kind = "") const {
    std::vector<CanvasOp> v;
    for (auto& o : canvas.ops)
      if ((kind.empty() || o.kind == kind) && o.r.Left >= r.Left && o.r.Top >= r.Top && o.r.Right <= r.Right &&
          o.r.Bottom <= r.Bottom)
        v.push_back(o);
    return v;
  }
};

bool Inside(const TLXRect& in, const TLXRect& out) {
  return in.Left >= out.Left && in.Top >= out.Top && in.Right <= out.Right && in.Bottom <= out.Bottom;
}

std::unique_ptr<TLXBitmap> Solid(int w, int h, TRGBA c) {
  auto b = std::make_unique<TLXBitmap>(w, h, lx24RGB);
  b->Fill(c);
  return b;
}

}  // namespace

// Every style paints the cell with its own kind of drawing, and nothing outside the cell.
TEST(Looks, EveryCellStyleHasItsOwnDrawing) {
  struct Case { TLXBackgroundStyle style; const char* kind; int atLeast; };
  const Case cases[] = {
      {lxbsHorizontal, "hatch", 1}, {lxbsVertical, "hatch", 1},    {lxbsFDiagonal, "hatch", 1},
      {lxbsBDiagonal, "hatch", 1},  {lxbsCross, "hatch", 1},       {lxbsDiagCross, "hatch", 1},
      {lxbsChessboard, "fill", 3},  {lxbsPhotoLike, "fill", 3},    {lxbsDiagonals, "line", 2},
      {lxbsCropped, "line", 4},     {lxbsCropShadow, "alpha", 2},  {lxbsGradient, "gradient", 1},
      {lxbsSoftShadow, "alpha", 3}, {lxbsBlurredImage, "fill", 1}, {lxbsPaper, "alpha", 2},
      {lxbsMetal, "alpha", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    Fixture f;
    f.Add(2);
    f.view.ChessboardSize = 8;
    f.view.ThumbnailsBackground = 0x00C000;
    f.view.ThumbnailsBackgroundStyle = c.style;
    f.PaintAll();
    const TLXRect cell = f.Cell(1);
    int n = 0;
    const TLXRect client = LXRect(0, 0, f.host.ClientWidth(), f.host.ClientHeight());
    for (auto& o : f.canvas.ops) {
      if (o.kind != c.kind || o.r == client) continue;  // the control's own background
      // Lines are recorded by their end points, the rest by their rectangles.
      const TLXRect r = o.kind == "line" ? LXRect(std::min(o.r.Left, o.r.Right), std::min(o.r.Top, o.r.Bottom),
                                                  std::max(o.r.Left, o.r.Right) + 1, std::max(o.r.Top, o.r.Bottom) + 1)
                                         : o.r;
      if (LXRectsMeet(r, cell)) {
        EXPECT_TRUE(Inside(r, cell)) << o.kind << " at " << r.Left << "," << r.Top;
        ++n;
      }
    }
    EXPECT_GE(n, c.atLeast) << c.kind;
    if (c.style <= lxbsDiagCross) {
      const auto hatches = f.Within(cell, "hatch");
      ASSERT_FALSE(hatches.empty());
      EXPECT_EQ(hatches[0].width, (int)c.style);
    }
  }
}

TEST(Looks, ChessboardSquaresFollowTheCellNotTheScroll) {
  Fixture f;
  f.Add(30);
  f.view.ChessboardSize = 8;
  f.view.ThumbnailsBackgroundStyle = lxbsChessboard;
  f.view.ThumbnailsBackground = 0x00C000;
  auto squares = [&](int idx) {
    f.PaintAll();
    const TLXRect c = f.Cell(idx);
    std::vector<std::pair<int, int>> v;
    for (auto& o : f.Within(c, "fill"))
      if (o.r.Width() == 8 && o.r.Height() == 8) v.push_back({o.r.Left - c.Left, o.r.Top - c.Top});
    return v;
  };
  f.view.SetViewXY(0, 0);
  const auto before = squares(4);
  f.view.SetViewXY(0, 37);
  EXPECT_EQ(squares(4), before);
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(before[0], (std::pair<int, int>{8, 0}));  // the corner square is the first colour
}

TEST(Looks, WallpaperStyles) {
  struct Case { TLXWallpaperStyle style; size_t images; TLXRect first; };
  // A 100 x 80 picture on the 340 x 300 client.
  const Case cases[] = {{lxwoNormal, 1, LXRect(0, 0, 100, 80)},
                        {lxwoStretch, 1, LXRect(0, 0, 340, 300)},
                        {lxwoTile, 4 * 4, LXRect(0, 0, 100, 80)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    Fixture f;
    auto pic = Solid(100, 80, TRGBA{10, 20, 30, 255});
    f.view.SetWallpaper(pic.get());
    f.view.WallpaperStyle = c.style;
    f.PaintAll();
    const auto images = f.canvas.Of("image");
    ASSERT_EQ(images.size(), c.images);
    EXPECT_EQ(images[0].r, c.first);
    EXPECT_EQ(images[0].color, 0xFF1E140Au);  // B G R A of the picture
    // Over the background, under everything else.
    EXPECT_EQ(f.canvas.ops[0].kind, "fill");
    EXPECT_EQ(f.canvas.ops[1].kind, "image");
  }
  Fixture f;
  f.view.SetWallpaper(nullptr);
  f.PaintAll();
  EXPECT_TRUE(f.canvas.Of("image").empty());
}

TEST(Looks, FramePicturesTakeTheCellAndTheFrameRectHoldsTheContent) {
  Fixture f;
  f.Add(2, 90, 60);
  auto normal = Solid(50, 50, TRGBA{0, 0, 200, 255}), sel = Solid(50, 50, TRGBA{200, 0, 0, 255});
  f.view.SetThumbnailFrame(normal.get());
  f.PaintAll();
  EXPECT_EQ(f.canvas.Of("image").size(), 2u);           // only one of the two set: no frame
  EXPECT_FALSE(f.canvas.Of("roundframe").empty());     // and the border as usual
  f.view.SetThumbnailFrameSelected(sel.get());
  f.view.SetThumbnailFrameRect(LXRect(10, 12, 70, 62));
  f.view.SetSelectedImage(1);
  f.PaintAll();
  const TLXRect c0 = f.Cell(0), c1 = f.Cell(1);
  auto images = f.canvas.Of("image");
  ASSERT_EQ(images.size(), 4u);  // frame and thumbnail of each cell
  EXPECT_EQ(images[0].r, c0);
  EXPECT_EQ(images[0].color, 0xFFC80000u);  // the unselected picture (red: B G R A bytes 00 00 C8 FF)
  EXPECT_EQ(images[2].r, c1);
  EXPECT_EQ(images[2].color, 0xFF0000C8u);  // the selected one (blue)
  // The fill and the thumbnail lie inside the frame rectangle.
  const TLXRect inner = LXRect(c0.Left + 10, c0.Top + 12, c0.Left + 70, c0.Top + 62);
  const auto fills = f.canvas.Of("round");
  ASSERT_FALSE(fills.empty());
  EXPECT_EQ(fills[0].r, inner);
  EXPECT_TRUE(Inside(images[1].r, inner));
  EXPECT_TRUE(f.canvas.Of("roundframe").empty());  // frames replace the border
}

TEST(Looks, CustomCheckboxesAndMargins) {
  Fixture f;
  f.Add(2);
  f.view.Checkboxes = lxcbAlways;
  f.view.SetChecked(1, true);
  auto on = Solid(9, 7, TRGBA{0, 255, 0, 255}), off = Solid(9, 7, TRGBA{0, 0, 255, 255});
  f.view.SetCheckboxParams(6, 3, on.get(), off.get());
  f.PaintAll();
  EXPECT_TRUE(f.canvas.Of("check").empty());
  const TLXRect c0 = f.Cell(0), c1 = f.Cell(1);
  auto find = [&](const TLXRect& cell) {
    for (auto& o : f.canvas.Of("image"))
      if (o.r.Width() == 9 && o.r.Height() == 7 && Inside(o.r, cell)) return o;
    return CanvasOp{};
  };
  EXPECT_EQ(find(c0).r, LXRect(c0.Left + 6, c0.Top + 3, c0.Left + 15, c0.Top + 10));
  EXPECT_EQ(find(c0).color, 0xFFFF0000u);  // unchecked picture
  EXPECT_EQ(find(c1).color, 0xFF00FF00u);  // checked picture
  f.view.CheckboxPos = lxcpBottomRight;
  f.PaintAll();
  EXPECT_EQ(find(c0).r, LXRect(c0.Right - 6 - 9, c0.Bottom - 3 - 7, c0.Right - 6, c0.Bottom - 3));
  f.view.SetCheckboxParams(4, 4, nullptr, nullptr);
  f.view.CheckboxPos = lxcpAutomatic;
  f.PaintAll();
  const auto checks = f.canvas.Of("check");
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_EQ(checks[0].r, LXRect(c0.Left + 4, c0.Top + 4, c0.Left + 17, c0.Top + 17));
}

TEST(Looks, ThumbButtons) {
  Fixture f;
  f.Add(2, 60, 60);
  std::vector<std::pair<int, int>> asked;
  auto draw = [&](TLXCustomMView*, int thumb, int button, TLXBitmap& b) {
    asked.push_back({thumb, button});
    if (button == 1) return;  // left untouched: not drawn
    b.Fill(TRGBA{uint8_t(button * 50), 10, 10, 255});
  };
  f.view.AddThumbButtons(3, 16, 16, draw, nullptr);
  f.PaintAll();
  EXPECT_TRUE(asked.empty());  // no click handler: no buttons
  int clicked = -1;
  f.view.AddThumbButtons(3, 16, 16, draw, [&](TLXCustomMView*, int, int b) { clicked = b; });
  f.PaintAll();
  const TLXRect c = f.Cell(0);
  std::vector<TLXRect> drawn;
  for (auto& o : f.canvas.Of("image"))
    if (o.r.Width() == 16 && Inside(o.r, c)) drawn.push_back(o.r);
  // From the top-right corner leftward, 6 from the edges, 4 apart; the middle one untouched.
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0], LXRect(c.Right - 22, c.Top + 6, c.Right - 6, c.Top + 22));
  EXPECT_EQ(drawn[1], LXRect(c.Right - 62, c.Top + 6, c.Right - 46, c.Top + 22));
  EXPECT_EQ(asked.size(), 6u);
  EXPECT_EQ(f.view.ThumbButtonAt(0, c.Right - 30, c.Top + 10), 1);
  EXPECT_EQ(f.view.ThumbButtonAt(0, c.Right - 24, c.Top + 10), -1);  // the spacing
  EXPECT_EQ(f.view.ThumbButtonAt(0, c.Right - 10, c.Bottom - 3), -1);
  (void)clicked;

  // Stacked at the bottom-left, upward.
  f.view.AddThumbButtons(2, 16, 16, draw, [](TLXCustomMView*, int, int) {}, lxcpBottomLeft, true);
  EXPECT_EQ(f.view.ThumbButtonAt(0, c.Left + 8, c.Bottom - 10), 0);
  EXPECT_EQ(f.view.ThumbButtonAt(0, c.Left + 8, c.Bottom - 30), 1);

  // Too many for 75 % of the cell's width: none at all.
  asked.clear();
  f.view.AddThumbButtons(5, 16, 16, draw, [](TLXCustomMView*, int, int) {});
  f.PaintAll();
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(f.view.ThumbButtonAt(0, c.Right - 10, c.Top + 10), -1);
}

TEST(Looks, RubberBandIsHalfOpaqueWithAnOutline) {
  Fixture f;
  f.Add(4);
  f.view.SetRubberBand(LXRect(120, 90, 20, 10));  // dragged up and left
  f.PaintAll();
  ASSERT_GE(f.canvas.ops.size(), 2u);
  const TLXRect want = LXRect(20, 10, 120, 90);
  const auto& fill = f.canvas.ops[f.canvas.ops.size() - 2];
  const auto& frame = f.canvas.ops.back();
  EXPECT_EQ(fill.kind, "alpha");
  EXPECT_EQ(fill.r, want);
  EXPECT_EQ(fill.color, 0xCEA27Du);
  EXPECT_EQ(fill.width, 128);
  EXPECT_EQ(frame.kind, "frame");
  EXPECT_EQ(frame.r, want);
  f.view.SetRubberBand({});
  f.PaintAll();
  EXPECT_TRUE(f.canvas.Of("alpha").empty());
}

TEST(Looks, DropMarkerAtTheInsertingPoint) {
  Fixture f;
  f.Add(5);
  f.view.SetDropMarker(1);
  f.view.SetThumbnailOptionsEx(f.view.ThumbnailOptionsEx() & ~lxtxShowInsertPointWhileDragging);
  f.PaintAll();
  EXPECT_TRUE(f.canvas.Of("line").empty());  // the option is off
  f.view.SetThumbnailOptionsEx(f.view.ThumbnailOptionsEx() | lxtxShowInsertPointWhileDragging);
  f.PaintAll();
  auto lines = f.canvas.Of("line");
  ASSERT_EQ(lines.size(), 2u);
  const TLXRect c = f.Cell(1);
  for (auto& l : lines) {
    EXPECT_EQ(l.color, 0x3539E5u);
    EXPECT_EQ(l.r.Left, l.r.Right);  // vertical
    EXPECT_LT(l.r.Left, c.Left);     // just left of the target cell
    EXPECT_GE(l.r.Left, f.Cell(0).Right - 1);
    EXPECT_EQ(l.r.Top, c.Top + 10);
    EXPECT_EQ(l.r.Bottom, c.Top + f.view.ThumbHeight() - 10);
  }
  EXPECT_EQ(lines[1].r.Left, lines[0].r.Left + 1);  // two parallel lines
  // In one column the marker lies across, above the target, or below the last cell.
  f.view.SetGridWidth(1);
  f.view.SetDropMarker(5);
  f.PaintAll();
  lines = f.canvas.Of("line");
  ASSERT_EQ(lines.size(), 2u);
  const TLXRect last = f.Cell(4);
  EXPECT_EQ(lines[0].r.Top, lines[0].r.Bottom);
  EXPECT_GE(lines[0].r.Top, last.Bottom);
  EXPECT_EQ(lines[0].r.Left, last.Left + 10);
  EXPECT_EQ(lines[0].r.Right, last.Left + f.view.ThumbWidth() - 10);
  f.view.SetDropMarker(-1);
  f.PaintAll();
  EXPECT_TRUE(f.canvas.Of("line").empty());
}

TEST(Looks, DrawingEvents) {
  Fixture f;
  f.Add(2, 40, 30);
  f.view.SetImageTopText(0, "hello");
  f.view.SetImageTopText(1, "skip me");
  // OnBeforeImageDrawEx moves and shrinks the cell; the border is then left out.
  f.view.OnBeforeImageDrawEx = [](TLXCustomMView*, int idx, int, int, Canvas&, TLXRect& r) {
    if (idx == 0) r = LXRect(5, 6, 55, 66);
  };
  TLXRect drawnImage{};
  f.view.OnImageDraw2 = [&](TLXCustomMView*, int idx, int, int, const TLXRect& imageRect, Canvas&) {
    if (idx == 0) drawnImage = imageRect;
  };
  f.view.OnGetTextEx = [](TLXCustomMView*, int idx, int, std::string& text, TLXFont& font, TLXBackgroundStyle& bs,
                          TColor& bc, TLXMTruncSide&) {
    if (idx == 1) text.clear();
    else text = "HELLO", font.Bold = true, bs = lxbsSolid, bc = 0x123456;
  };
  f.PaintAll();
  const TLXRect c0 = f.Cell(0);
  const auto fills = f.canvas.Of("round");
  ASSERT_GE(fills.size(), 2u);
  EXPECT_EQ(fills[0].r, LXRect(c0.Left + 5, c0.Top + 6, c0.Left + 55, c0.Top + 66));
  EXPECT_TRUE(f.canvas.Of("roundframe").empty());
  const auto texts = f.canvas.Of("text");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "HELLO");
  bool background = false;
  for (auto& o : f.canvas.Of("fill")) background |= o.color == 0x123456u && o.r.Top == texts[0].r.Top;
  EXPECT_TRUE(background);
  const auto images = f.canvas.Of("image");
  ASSERT_FALSE(images.empty());
  EXPECT_EQ(drawnImage, images[0].r);

  // OnImageOut replaces the picture before it is reduced: a 2:1 picture gives a 2:1 thumbnail.
  Fixture g;
  g.Add(1, 40, 40);
  g.view.OnImageOut = [](TLXCustomMView*, int, TLXBitmap& out) { out.Allocate(80, 40, lx24RGB); };
  g.PaintAll();
  const auto thumbs = g.canvas.Of("image");
  ASSERT_EQ(thumbs.size(), 1u);
  EXPECT_EQ(thumbs[0].r.Width(), 2 * thumbs[0].r.Height());
}

// Cell painting must leave the clip to the caller: a style that set its own clip once hid every
// cell drawn after it.
TEST(Looks, CellStylesLeaveTheClipAlone) {
  struct ClipCanvas : RecordingCanvas {
    int clips = 0;
    void SetClip(const TLXRect&) override { ++clips; }
  };
  for (int s = lxbsHorizontal; s <= lxbsMetal; ++s) {
    SCOPED_TRACE(s);
    Fixture f;
    f.Add(3);
    f.view.ThumbnailsBackgroundStyle = TLXBackgroundStyle(s);
    ClipCanvas c;
    f.view.Paint(c, LXRect(0, 0, f.host.ClientWidth(), f.host.ClientHeight()));
    EXPECT_EQ(c.clips, 1);  // the paint rectangle, once
  }
}

namespace {
// A host whose desktop has an icon for every file: a square of the size asked for.
struct IconHost : FakeHost {
  mutable std::vector<std::pair<std::string, int>> asked;
  bool FileIcon(const std::string& name, bool, int size, TLXBitmap& out) const override {
    asked.push_back({name, size});
    out.Allocate(size, size, lx24RGB);
    out.Fill(TRGBA{200, 100, 50, 255});
    return true;
  }
};
}  // namespace

TEST(Looks, FileIconsForEntriesWithoutPictures) {
  struct Case { TLXLumivexMViewIconSize size; int thumb; int want; };
  const Case cases[] = {{lxicStandardSize, 100, 32}, {lxicDoubleSize, 100, 64}, {lxicDoubleSize, 60, 32},
                        {lxicStretchHD, 100, 100}, {lxicStretchAll, 60, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " in " << c.thumb);
    IconHost host;
    TLumivexMView view(host);
    view.SetThumbnailSize(c.thumb, c.thumb);
    view.IconSize = c.size;
    view.AppendImage();
    view.SetImageFileName(0, "/docs/notes.txt");
    RecordingCanvas canvas;
    view.Paint(canvas, LXRect(0, 0, host.ClientWidth(), host.ClientHeight()));
    const auto images = canvas.Of("image");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].r.Width(), std::min(c.want, view.ThumbSizeInfo(itsImage).X));
    EXPECT_EQ(images[0].color, 0xFF3264C8u);
  }
}

TEST(Looks, FileIconsAreCachedByExtensionExceptPrograms) {
  IconHost host;
  TLumivexMView view(host);
  for (const char* name : {"/a/one.txt", "/a/two.txt", "/a/tool.exe", "/a/other.exe"}) {
    view.AppendImage();
    view.SetImageFileName(view.ImageCount() - 1, name);
  }
  RecordingCanvas canvas;
  for (int round = 0; round < 2; ++round) view.Paint(canvas, LXRect(0, 0, host.ClientWidth(), host.ClientHeight()));
  int txt = 0, exe = 0;
  for (auto& [name, size] : host.asked) (name.find(".txt") != std::string::npos ? txt : exe)++;
  EXPECT_EQ(txt, 1);  // one icon for every .txt file, paint after paint
  EXPECT_EQ(exe, 4);  // programs have icons of their own: asked each time
  EXPECT_EQ(canvas.Of("image").size(), 8u);
  // Without the option no icon is asked for: the built-in picture stands in.
  host.asked.clear();
  view.SetThumbnailOptionsEx(view.ThumbnailOptionsEx() & ~lxtxShowIconWhileLoading);
  view.Paint(canvas, LXRect(0, 0, host.ClientWidth(), host.ClientHeight()));
  EXPECT_TRUE(host.asked.empty());
}

TEST(Looks, DisplayFilterMakesTheThumbnails) {
  // A 4 x 4 black-and-white check enlarged into the box: nearest neighbour keeps black and
  // white only, the built-in filter blends greys in between.
  auto greys = [](TResampleFilter filter, int* made) {
    FakeHost host;
    TLumivexMView view(host);
    TLXBitmap check(4, 4, lx24RGB);
    for (int y = 0; y < 4; ++y) {
      auto* p = static_cast<uint8_t*>(check.GetScanline(y));
      for (int x = 0; x < 12; ++x) p[x] = ((x / 3 + y) & 1) ? 255 : 0;
    }
    view.AppendImage(check);
    view.SetThumbnailDisplayFilter(filter);
    RecordingCanvas canvas;
    view.Paint(canvas, LXRect(0, 0, host.ClientWidth(), host.ClientHeight()));
    *made = view.DisplayThumbnailsMade();
    TLXImageInfo* e = view.Entry(0);
    TLXPinnedBlock pin = view.CacheList().GetImageBits(e->cacheImage);
    const int n = view.CacheList().GetImageWidth(e->cacheImage) * view.CacheList().GetImageHeight(e->cacheImage);
    int grey = 0;
    for (int i = 0; i < n; ++i) grey += pin.Bits()[i * 4] != 0 && pin.Bits()[i * 4] != 255;
    return grey;
  };
  int made = 0;
  EXPECT_GT(greys(rfFastLinear, &made), 100);
  EXPECT_EQ(greys(rfNearest, &made), 0);
  EXPECT_EQ(made, 1);
}

TEST(Looks, ChessboardStyleSetsSizeBrushAndColours) {
  struct Case {
    TLXBrushStyle brush;
    TColor c1, c2;
    TColor wantFirst, wantSecond;
    const char* squareKind;  // how the second squares are drawn ("" none)
  };
  const TColor green = 0x00C000, red = 0x0000FF, blue = 0xFF0000;
  const Case cases[] = {
      {bsSolid, red, blue, red, blue, "fill"},
      {bsSolid, clNone, clNone, green, 0xFF3FFF, "fill"},  // the style's own colours
      {bsSolid, clNone, blue, green, blue, "fill"},
      {bsCross, red, blue, red, blue, "hatch"},
      {bsFDiagonal, red, blue, red, blue, "hatch"},
      {bsClear, red, blue, red, blue, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.brush);
    Fixture f;
    f.Add(2);
    f.view.ThumbnailsBackground = green;
    f.view.ThumbnailsBackgroundStyle = lxbsChessboard;
    f.view.SetChessboardStyle(4, c.brush, c.c1, c.c2);
    EXPECT_EQ(f.view.ChessboardSize, 4);
    f.PaintAll();
    const TLXRect cell = f.Cell(1);
    const auto fills = f.Within(cell, "fill");
    ASSERT_FALSE(fills.empty());
    EXPECT_EQ(fills[0].color, c.wantFirst);
    int squares = 0;
    for (const char* kind : {"fill", "hatch"})
      for (auto& o : f.Within(cell, kind)) {
        if (o.r.Width() != 4 || o.r.Height() != 4) continue;
        ++squares;
        EXPECT_EQ(std::string(kind), c.squareKind);
        EXPECT_EQ(o.color, c.wantSecond);
        if (o.kind == "hatch") EXPECT_EQ(o.width, c.brush == bsCross ? (int)lxbsCross : (int)lxbsFDiagonal);
      }
    if (*c.squareKind) EXPECT_GT(squares, 10);
    else EXPECT_EQ(squares, 0);
  }
}
