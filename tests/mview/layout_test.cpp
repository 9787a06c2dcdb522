// Grid geometry, scrolling, wheel and zoom on the fake host.
#include "tests/mview/fake_host.h"
#include "tests/mview/recording_canvas.h"
#include <gtest/gtest.h>

namespace {
// Checks the view's grid geometry, scrolling, zooming and resizing against a fake host whose
// client area starts at 340 by 300. A test fills the view with blank images, changes a setting or
// sends wheel or resize input, then compares boxes, positions and pass counts with worked-out
// values. The host fields stand in for the window, so a test alters size, density or clock
// directly and then calls the view to make it react. The resize tests also drive a timer by hand:
// a density change locks the view, and the layout follows when the wait has run out.
struct Fixture {
  FakeHost host;
  TLumivexMView view{host};
  void Add(int n) {
    // The lock holds layout back until the whole batch is in.
    view.LockUpdate();
    for (int i = 0; i < n; ++i) view.AppendImage(40, 30, lx24RGB);
    view.UnlockUpdate();
    view.SetViewXY(0, 0);  // adding scrolled the new selection into view
  }
};
}  // namespace

TEST(Layout, DefaultBoxesAndPositions) {
  Fixture f;
  // Padding would widen the gaps and upset the plain 104-pixel steps expected below, so it is
  // switched off first.
  f.view.SetThumbnailOptionsEx(f.view.ThumbnailOptionsEx() & ~uint32_t(lxtxAutoPadThumbnailColumns));
  f.Add(5);
  EXPECT_EQ(f.view.ThumbSizeInfo(itsImage), (TLXPoint{100, 100}));
  EXPECT_EQ(f.view.ThumbSizeInfo(itsCell), (TLXPoint{100, 100}));
  EXPECT_EQ(f.view.ThumbSizeInfo(itsOuter), (TLXPoint{104, 104}));
  EXPECT_EQ(f.view.CalcGridWidth(), 3);  // (340 - 4) / 104
  // (300 - 4) / 104 gives 2 whole rows.
  EXPECT_EQ(f.view.CalcGridHeight(), 2);
  EXPECT_EQ(f.view.ImageX(4), 4 + 104);
  EXPECT_EQ(f.view.ImageY(4), 4 + 104);
  // With three columns, index 4 is the second entry of the second row: 4 / 3 = 1 and 4 % 3 = 1.
  EXPECT_EQ(f.view.ImageRow(4), 1);
  EXPECT_EQ(f.view.ImageCol(4), 1);
  EXPECT_EQ(f.view.VWidth(), 4 + 3 * 104);
  EXPECT_EQ(f.view.VHeight(), 4 + 2 * 104);
}

TEST(Layout, AutoPadSpreadsTheSpareWidthOverTheGaps) {
  Fixture f;
  f.view.SetThumbnailSize(96, 96);
  f.Add(3);
  // Three columns of 96 + 4 take 300 of the 336 pixels left after the first border. The spare 36
  // is shared by four gaps, the outer two included, so each border grows by 9 to 13.
  EXPECT_EQ(f.view.EffectiveHorizBorder(), 4 + (340 - 4 - 300) / 4);
  EXPECT_EQ(f.view.ImageX(1) - f.view.ImageX(0), 96 + 13);
}

TEST(Layout, GridWidthZeroIsOneRowAndTheWheelScrollsSideways) {
  Fixture f;
  f.view.SetGridWidth(0);
  f.Add(10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(f.view.ImageRow(i), 0);
  EXPECT_EQ(f.view.ImageCol(9), 9);
  f.view.MouseWheel(-120, 0, 10, 10);
  EXPECT_EQ(f.view.ViewY(), 0);
  // The sideways step is the outer height, not the width, so a notch has the same length on either
  // axis.
  EXPECT_EQ(f.view.ViewX(), f.view.ThumbSizeInfo(itsOuter).Y);
}

TEST(Layout, OneRowCountsEntriesShownByThisPassAfterAFilterChange) {
  Fixture f;
  bool hideOdd = true;
  // Captured by reference, so flipping hideOdd later changes the filter's answer without
  // installing it again.
  f.view.OnFilter = [&](TLXCustomMView*, int idx, const std::string&, bool& show) { show = !(hideOdd && (idx & 1)); };
  f.view.SetGridWidth(0);
  f.Add(8);
  EXPECT_EQ(f.view.FilteredCount(), 4);
  hideOdd = false;
  // The filter runs again here. A row computed from the earlier count of 4 would wrap the eight
  // entries now shown, which the row checks below would catch.
  f.view.UpdateEx(false, false);
  EXPECT_EQ(f.view.FilteredCount(), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(f.view.ImageRow(i), 0) << i;
}

TEST(Layout, WheelNotchIsOneOuterRowAndPartialDeltasAccumulate) {
  Fixture f;
  f.Add(30);
  const int row = f.view.ThumbSizeInfo(itsOuter).Y;
  f.view.MouseWheel(-120, 0, 0, 0);
  EXPECT_EQ(f.view.ViewY(), row);
  f.view.MouseWheel(-60, 0, 0, 0);
  // Half a notch moves nothing but is remembered; the next -60 completes 120 and scrolls one row.
  EXPECT_EQ(f.view.ViewY(), row);
  f.view.MouseWheel(-60, 0, 0, 0);
  EXPECT_EQ(f.view.ViewY(), 2 * row);
  f.view.MouseWheel(120, 0, 0, 0);
  EXPECT_EQ(f.view.ViewY(), row);
}

TEST(Layout, CtrlWheelZooms) {
  Fixture f;
  f.Add(3);
  double seen = 0;
  f.view.OnZoomOut = [&](TLXCustomMView*, double& z) { seen = z; };
  f.view.MouseWheel(120, lxssCtrl, 0, 0);
  // seen starts at 0, so this also proves that the event fired, and with the same zoom the view
  // ends up using.
  EXPECT_DOUBLE_EQ(seen, 92);
  EXPECT_DOUBLE_EQ(f.view.Zoom(), 92);
}

TEST(Layout, NegativeZoomAsksForPixelHeight) {
  Fixture f;
  f.Add(3);
  f.view.SetZoom(-64);
  EXPECT_EQ(f.view.ThumbSizeInfo(itsCell).Y, 64);
}

TEST(Layout, TinyZoomAndNoBordersNeverDivideByZero) {
  Fixture f;
  f.Add(20);
  // Without borders the outer box is as small as the cell, and a zoom of 0.5 shrinks that towards
  // zero. The boxes must stay at least 1 pixel because column counts and hit tests divide by them.
  f.view.SetHorizBorder(0);
  f.view.SetVertBorder(0);
  f.view.SetZoom(0.5);
  EXPECT_GE(f.view.ThumbSizeInfo(itsOuter).X, 1);
  EXPECT_GE(f.view.ThumbSizeInfo(itsImage).Y, 1);
  EXPECT_GE(f.view.CalcGridWidth(), 1);
  (void)f.view.ImageAtPos(5, 5);
  f.host.width = 10;  // narrower than a thumbnail
  f.view.SetStyle(lxmsFlatAndWide);
  EXPECT_GE(f.view.SideTextBlockWidth(), 0);
  EXPECT_GE(f.view.ThumbSizeInfo(itsOuter).X, 1);
}

TEST(Layout, SetViewXKeepsTheOtherAxis) {
  Fixture f;
  f.Add(40);
  f.view.SetViewY(50);
  std::vector<int> axes;
  // Installed after SetViewY, so the list holds just what SetViewX reports.
  f.view.OnViewChanging = [&](TLXView*, int change, double) { axes.push_back(change); };
  f.view.SetViewX(0);
  // One report, for axis 0, although x was already 0. A second entry would mean that the vertical
  // position had been set as well.
  EXPECT_EQ(axes, std::vector<int>{0});
  EXPECT_EQ(f.view.ViewY(), 50);
}

TEST(Layout, LastRowReachableWithOuterMargin) {
  Fixture f;
  f.view.SetOuterMargin(20);
  f.Add(40);
  // Far beyond the content, so the view has to clamp it to the last scroll position.
  f.view.SetViewY(1000000);
  const int last = f.view.ImageCount() - 1;
  const int bottom = f.view.ImageY(last) + f.view.ThumbSizeInfo(itsCell).Y - f.view.ViewY();
  EXPECT_LE(bottom, f.host.ClientHeight());
  // The gap under the last row may be at most the margin plus one border: with a height of 300 and
  // a border of 4, the bottom lies between 276 and 300.
  EXPECT_GE(bottom, f.host.ClientHeight() - 20 - f.view.VertBorder());
  EXPECT_EQ(f.view.MaximumViewY(), f.view.VHeight() - f.host.ClientHeight());
}

TEST(Layout, ScrollBarsFollowTheContent) {
  Fixture f;
  f.Add(3);
  EXPECT_FALSE(f.host.bars[sbVertical].Visible);
  f.Add(30);
  EXPECT_TRUE(f.host.bars[sbVertical].Visible);
  EXPECT_EQ(f.host.bars[sbVertical].Max, f.view.ScrollLimitY());
  // The bar takes 17 pixels from the client, so showing it changes the width that the columns are
  // computed from.
  EXPECT_EQ(f.host.ClientWidth(), 340 - 17);
  // The narrower client is what the columns were computed for.
  EXPECT_EQ(f.view.CalcGridWidth(), (340 - 17 - 4) / f.view.ThumbSizeInfo(itsOuter).X);
}

TEST(Layout, CaptionRowGetsItsHeightWhenACaptionAppears) {
  Fixture f;
  f.Add(2);
  EXPECT_EQ(f.view.CaptionRowHeight(0), 0);
  f.view.SetImageTopText(1, "abc");
  // A caption on one entry reserves the row for the grid: 13 for the text plus 2. Row 0 is the top
  // text and row 1 the bottom text.
  EXPECT_EQ(f.view.CaptionRowHeight(0), 13 + 2);
  // The caption's 15 pixels come out of the image box, leaving 85.
  EXPECT_EQ(f.view.ThumbSizeInfo(itsImage).Y, 100 - 15);
  f.view.SetDefaultBottomText(lxdtFilename);
  EXPECT_EQ(f.view.CaptionRowHeight(1), 15);
  f.view.SetDefaultBottomText(lxdtNone);
  EXPECT_EQ(f.view.CaptionRowHeight(1), 0);
}

TEST(Layout, HitTests) {
  Fixture f;
  f.view.SetThumbnailOptionsEx(f.view.ThumbnailOptionsEx() & ~uint32_t(lxtxAutoPadThumbnailColumns));
  f.Add(7);
  EXPECT_EQ(f.view.ImageAtPos(10, 10), 0);
  EXPECT_EQ(f.view.ImageAtPos(4 + 104 + 50, 4 + 104 + 50), 4);
  // Cell 0 covers x from 4 up to 104, so 105 falls in the gap before the next cell at 108.
  EXPECT_EQ(f.view.ImageAtPos(4 + 101, 50), -1);         // in the border
  EXPECT_EQ(f.view.ImageAtPos(4 + 101, 50, false), 0);   // without bounds checking
  EXPECT_EQ(f.view.ImageAtPos(4 + 2 * 104 + 10, 4 + 2 * 104 + 10), -1);  // past the last entry
  // The row comes first: row 2, column 0 is 2 * 3 + 0 = 6.
  EXPECT_EQ(f.view.ImageAtGridPos(2, 0), 6);
  // Right of the first row's last cell, the insertion point is after entry 2, hence 3.
  EXPECT_EQ(f.view.InsertingPoint(1000, 10), 3);
  // 2 means wholly visible and 1 partly: entry 6 starts at y = 4 + 2 * 104 = 212 and ends at 312.
  EXPECT_EQ(f.view.GetImageVisibility(0), 2);
  EXPECT_EQ(f.view.GetImageVisibility(6), 1);  // crosses the bottom edge (300)
  EXPECT_THROW(f.view.IsVisibleInRect(99, {0, 0, 10, 10}), ELXException);
}

TEST(Layout, StyleLadderAndZoomView) {
  Fixture f;
  f.Add(3);
  f.view.MouseWheelParams.Action = lxmwZoomView;
  f.view.MouseWheel(-120, 0, 0, 0);  // direction +1: one step down the ladder
  EXPECT_EQ(f.view.Style(), lxmsFlatAndWide);
  f.view.MouseWheel(120, 0, 0, 0);
  EXPECT_EQ(f.view.Style(), lxmsFlat);
  f.view.MouseWheel(120, 0, 0, 0);
  EXPECT_EQ(f.view.Style(), lxmsLargeFlat);
  EXPECT_DOUBLE_EQ(f.view.Zoom(), 150);
}

TEST(Layout, NoWindowMeansNoLayout) {
  Fixture f;
  f.host.window = false;
  f.Add(3);
  // Without a window the additions are stored but not laid out; the Update below catches up once
  // there is one.
  EXPECT_EQ(f.view.LayoutPasses(), 0);
  f.host.window = true;
  f.view.Update();
  EXPECT_GT(f.view.LayoutPasses(), 0);
}

// ---- resizing across device densities ----

namespace {
// Text twice as high at twice the density, as a desktop's fonts are.
struct DensityHost : FakeHost {
  int TextHeight(const TLXFont&) const override { return dpr > 1 ? 26 : 13; }
};

// Starts with the last entry selected but scrolled out of sight and with thumbnails already
// painted. A test can then tell whether a density change scrolled the selection into view and made
// the thumbnails again.
struct DensityFixture {
  DensityHost host;
  TLumivexMView view{host};
  static constexpr int kTimer = TLXCustomMView::kTimerDpiChange;
  explicit DensityFixture(int n = 40) {
    host.width = 600;
    host.height = 400;
    view.SetGridWidth(4);
    view.SetDefaultBottomText(lxdtFilename);
    view.LockUpdate();
    for (int i = 0; i < n; ++i) {
      view.AppendImage(8, 8, lx24RGB);
      view.SetImageFileName(i, "/p/img" + std::to_string(i) + ".png");
    }
    view.UnlockUpdate();
    // Only the end of a density change may bring the selection back into view.
    view.SelectedImageAlwaysVisible = false;
    view.SetSelectedImage(n - 1);
    // Must follow the selection, so that the view ends at the top whatever selecting did to the
    // scroll position.
    view.SetViewXY(0, 0);
    Paint();
  }
  void Paint() {
    RecordingCanvas c;
    view.Paint(c, LXRect(0, 0, host.ClientWidth(), host.ClientHeight()));
  }
  // Runs the density timer the way a host does: only while it is running.
  void Tick(int64_t afterMs) {
    // The clock moves before the tick is delivered, because the view compares the time passed with
    // its wait.
    host.now += afterMs;
    if (host.timers.count(kTimer)) view.TimerTick(kTimer);
  }
  bool SelectedShown() const { return view.GetImageVisibility(view.SelectedImage()) == 2; }
};
}  // namespace

TEST(Resize, ANewDensityReLaysOutOnceWhenResizingHasSettled) {
  for (int delay : {100, 40}) {
    // The setting is shared by all views, so it is put back to 100 after the loop for the tests
    // that follow.
    LXMViewSettings().ProcessingDelay = delay;
    DensityFixture f;
    const int wait = 2 * delay;
    const int passes = f.view.LayoutPasses(), made = f.view.DisplayThumbnailsMade();
    const int row = f.view.CaptionRowHeight(1);
    // If the selection were visible already, the later check that it was scrolled into view would
    // prove nothing.
    ASSERT_FALSE(f.SelectedShown());

    f.host.dpr = 2;
    f.view.Resize();
    // The wait holds a lock of its own, which is what keeps layout back until the timer ends it.
    EXPECT_EQ(f.view.LockUpdateCount(), 1) << delay;
    EXPECT_TRUE(f.view.DpiChangePending());
    EXPECT_EQ(f.host.timers[f.kTimer], wait) << "waits twice the processing delay";
    EXPECT_EQ(f.view.LayoutPasses(), passes) << "no re-layout at once";

    // The window manager's burst of resizes: each one starts the wait again and none re-lays out.
    f.host.now += wait - 10;
    f.host.width = 640;
    f.view.Resize();
    f.view.Resize();
    EXPECT_EQ(f.view.LockUpdateCount(), 1) << "one lock however many resizes come";
    EXPECT_EQ(f.view.LayoutPasses(), passes);
    // With a delay of 100 the resizes came at 190 ms and restarted the 200 ms wait. This tick
    // comes at 370, only 180 later, so 20 remain; counted from the first resize the wait would be
    // long over.
    f.Tick(wait - 20);
    EXPECT_EQ(f.view.LayoutPasses(), passes) << "a tick before the wait is over re-lays out nothing";
    EXPECT_EQ(f.host.timers[f.kTimer], 20) << "it waits the rest";
    EXPECT_EQ(f.view.CaptionRowHeight(1), row) << "rows are measured again only at the end";

    f.Tick(20);
    EXPECT_EQ(f.view.LayoutPasses(), passes + 1) << "one re-layout";
    EXPECT_EQ(f.view.LockUpdateCount(), 0);
    EXPECT_FALSE(f.view.DpiChangePending());
    EXPECT_EQ(f.host.timers.count(f.kTimer), 0u);
    EXPECT_EQ(f.view.CaptionRowHeight(1), row + 13) << "caption rows measured at the new density";
    EXPECT_TRUE(f.SelectedShown()) << "the selection is scrolled into view";
    f.Paint();
    EXPECT_GT(f.view.DisplayThumbnailsMade(), made) << "display thumbnails made again at the new density";

    // A stray tick after the end, and a later resize at the settled density, change nothing more.
    f.view.TimerTick(f.kTimer);
    // That tick went straight to the view, past the running-timer check in Tick, so the view
    // itself has to ignore it.
    EXPECT_EQ(f.view.LayoutPasses(), passes + 1);
    f.view.Resize();
    EXPECT_FALSE(f.view.DpiChangePending());
    // One pass from the end of the wait and one from this resize.
    EXPECT_EQ(f.view.LayoutPasses(), passes + 2) << "the same density re-lays out at once";
  }
  LXMViewSettings().ProcessingDelay = 100;
}

TEST(Resize, TheDensityWaitKeepsACallersLock) {
  DensityFixture f;
  f.view.LockUpdate();
  const int passes = f.view.LayoutPasses();
  f.host.dpr = 2;
  f.view.Resize();
  EXPECT_EQ(f.view.LockUpdateCount(), 2);
  // Twice the processing delay of 100, so the wait ends on this tick.
  f.Tick(200);
  EXPECT_EQ(f.view.LockUpdateCount(), 1) << "only the wait's own lock is given back";
  EXPECT_EQ(f.view.LayoutPasses(), passes) << "the caller still holds the view";
  f.view.UnlockUpdate();
  // The relayout was postponed, not lost: releasing the last lock runs it once.
  EXPECT_EQ(f.view.LayoutPasses(), passes + 1);
  EXPECT_EQ(f.view.CaptionRowHeight(1), 26 + f.view.TextMargin() + 2);
}

TEST(Resize, AtTheSameDensityReLaysOutAtOnce) {
  struct Case { const char* name; int thumbWidth; bool cachesCleared; };
  const Case cases[] = {{"fixed thumbnail width keeps the thumbnails", 100, false},
                        {"automatic thumbnail width makes them again", 0, true}};
  for (const Case& c : cases) {
    DensityFixture f;
    f.view.SetThumbWidth(c.thumbWidth);
    // Thumbnails for the new width are made here, so that the count taken next rises only through
    // the resize.
    f.Paint();
    const int passes = f.view.LayoutPasses(), made = f.view.DisplayThumbnailsMade();
    f.host.width = 500;
    f.view.Resize();
    EXPECT_EQ(f.view.LayoutPasses(), passes + 1) << c.name;
    EXPECT_EQ(f.view.LockUpdateCount(), 0) << c.name;
    EXPECT_EQ(f.host.timers.count(f.kTimer), 0u) << c.name;
    f.Paint();
    // A width of 0 is derived from the client, so going from 600 to 500 changes the thumbnail size
    // and outdates the cached ones; a fixed 100 does not depend on it.
    EXPECT_EQ(f.view.DisplayThumbnailsMade() > made, c.cachesCleared) << c.name;
  }
}
