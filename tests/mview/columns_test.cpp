// The columns style: the header over the text columns, captions placed in their columns, and
// resizing a column by dragging its edge in the header.
#include "tests/mview/fake_host.h"
#include "tests/mview/recording_canvas.h"
#include <gtest/gtest.h>

namespace {

struct Fixture {
  FakeHost host;
  TLumivexMView view{host};
  RecordingCanvas canvas;
  int selectionEvents = 0;
  Fixture() {
    host.width = 600;
    view.SetStyleEx(lxmsColumns, lxdtFilename, lxdtFileCreateDate, lxdtImageDimAndSize, 0, true, true, true, true);
    view.LockUpdate();
    for (int i = 0; i < 5; ++i) {
      const int idx = view.AppendImage(40, 30, lx24RGB);
      view.SetImageFileName(idx, "/pictures/holiday_picture_number_" + std::to_string(i) + ".jpg");
    }
    view.UnlockUpdate();
    view.Deselect();
    view.OnSelectionChanged = [this](TLXCustomMView*) { ++selectionEvents; };
  }
  void PaintAll() {
    canvas.ops.clear();
    view.Paint(canvas, LXRect(0, 0, host.ClientWidth(), host.ClientHeight()));
  }
  // Client x of text column k's right edge, read back from the drawn header dividers.
  int Edge(int k) {
    int left = ColumnsLeft();
    for (int i = 0; i <= k; ++i) left += view.TextColumnWidthInForce(i);
    return left;
  }
  int ColumnsLeft() const {
    const TLXPoint cell = view.ThumbSizeInfo(itsCell);
    return view.ImageX(0) - view.ViewX() + cell.X - view.SideTextBlockWidth();
  }
};

}  // namespace

TEST(Columns, HeaderNamesTheColumnsAndMarksTheirEdges) {
  Fixture f;
  const int hh = f.view.HeaderHeight();
  ASSERT_GT(hh, 0);
  f.PaintAll();
  // The strip over the whole width in the button face, drawn after the cells (on top of them).
  int strip = -1, lastCell = -1;
  for (size_t i = 0; i < f.canvas.ops.size(); ++i) {
    const CanvasOp& o = f.canvas.ops[i];
    if (o.kind == "fill" && o.r == LXRect(0, 0, f.host.ClientWidth(), hh)) strip = (int)i;
    if (o.kind == "round") lastCell = (int)i;
  }
  ASSERT_GE(strip, 0);
  EXPECT_GT(strip, lastCell);
  EXPECT_EQ(f.canvas.ops[(size_t)strip].color, LXResolveColor(clBtnFace) & 0xFFFFFF);
  std::vector<std::string> titles;
  for (auto& o : f.canvas.Of("text"))
    if (o.r.Bottom <= hh) titles.push_back(o.text);
  // Columns follow the rows: top, bottom, info.
  EXPECT_EQ(titles, (std::vector<std::string>{"Name", "Dimensions, size", "Created"}));
  // A divider at the right edge of every column.
  for (int k = 0; k < 3; ++k) {
    bool found = false;
    for (auto& o : f.canvas.Of("line")) found |= o.r.Left == f.Edge(k) - 1 && o.r.Right == f.Edge(k) - 1 && o.r.Top < hh;
    EXPECT_TRUE(found) << k;
  }
  // No entry lies under the header.
  EXPECT_EQ(f.view.ImageAtPos(f.ColumnsLeft() + 5, hh / 2), -1);
}

TEST(Columns, CaptionsSitInTheirColumns) {
  Fixture f;
  f.view.SetTextColumnWidth(0, 90);
  f.PaintAll();
  const TLXPoint cell = f.view.ThumbSizeInfo(itsCell);
  const int T = f.view.ImageY(0) - f.view.ViewY();
  for (auto& o : f.canvas.Of("text")) {
    if (o.r.Top < T || o.r.Bottom > T + cell.Y) continue;
    const int k = o.r.Left < f.Edge(0) ? 0 : o.r.Left < f.Edge(1) ? 1 : 2;
    const int left = k == 0 ? f.ColumnsLeft() : f.Edge(k - 1);
    EXPECT_EQ(o.r.Left, left + f.view.TextMargin()) << o.text;
    EXPECT_LE(o.r.Right, f.Edge(k) - f.view.TextMargin()) << o.text << " fits its column";
    EXPECT_EQ(o.r.Top, T + (cell.Y - 13) / 2) << "centred in the row";
    if (k == 0) {
      EXPECT_EQ(o.text.substr(o.text.size() - 3), "...") << "a long name is cut to 90 pixels";
    }
  }
}

// Over a header edge the split cursor shows; a press there and a drag set the column's width
// (clamped to what the client leaves), the columns left of it keep their widths and those
// right of it become automatic; the selection is not touched and the release ends it.
TEST(Columns, DraggingAHeaderEdgeResizesTheColumn) {
  struct Case {
    int column, dx;
    const char* what;
  } cases[] = {{0, 40, "wider"}, {0, -30, "narrower"}, {0, -1000, "never below 0"}, {1, 25, "the middle one"},
               {1, 2000, "no wider than the client leaves"}};
  for (const Case& c : cases) {
    Fixture f;
    f.view.SetTextColumnWidth(0, 150);
    f.view.SetTextColumnWidth(1, 120);
    f.view.SetTextColumnWidth(2, 100);
    const int hh = f.view.HeaderHeight();
    const int x = f.Edge(c.column), start = f.view.TextColumnWidthInForce(c.column);
    const int left0 = f.view.TextColumnWidthInForce(0);
    f.view.MouseMove(0, x + 3, hh / 2);
    ASSERT_EQ(f.host.cursorKind, lxcrHSplit) << c.what;
    f.host.buttons = lxmbLeft;
    f.view.MouseDown(lxmbLeft, 0, x + 3, hh / 2);
    f.view.MouseMove(0, x + 3 + c.dx, hh / 2);
    f.view.MouseMove(0, x + 3 + c.dx, hh / 2 + 200);  // leaving the header does not end the drag
    f.host.buttons = 0;
    f.view.MouseUp(lxmbLeft, 0, x + 3 + c.dx, hh / 2 + 200);
    const int client = f.host.ClientWidth() - (f.view.ThumbSizeInfo(itsCell).X - f.view.SideTextBlockWidth()) -
                       2 * f.view.EffectiveHorizBorder();
    const int avail = client - (c.column == 1 ? left0 : 0);
    const int want = std::clamp(start + c.dx, 0, avail);
    EXPECT_EQ(f.view.TextColumnWidth(c.column), want) << c.what;
    if (c.column == 1) EXPECT_EQ(f.view.TextColumnWidth(0), left0) << c.what;
    for (int k = c.column + 1; k < 3; ++k) EXPECT_EQ(f.view.TextColumnWidth(k), -1) << c.what;
    EXPECT_EQ(f.view.SelectedImage(), -1) << c.what;
    EXPECT_EQ(f.selectionEvents, 0) << c.what;
    // After the release a move away from the edges brings the default cursor back.
    f.view.MouseMove(0, 5, hh + 100);
    EXPECT_EQ(f.host.cursorKind, lxcrDefault) << c.what;
  }
}

TEST(Columns, OnlyTheEdgeAndOnlyInTheHeaderTakeTheSplitCursor) {
  Fixture f;
  f.view.SetTextColumnWidth(0, 150);
  const int hh = f.view.HeaderHeight(), x = f.Edge(0);
  struct Probe {
    int x, y;
    bool split;
  } probes[] = {{x, hh / 2, true}, {x - 5, hh / 2, true}, {x + 5, 1, true}, {x + 6, hh / 2, false},
                {x - 6, hh / 2, false}, {x, hh + 2, false}, {x, hh + 40, false}};
  for (const Probe& p : probes) {
    f.view.MouseMove(0, p.x, p.y);
    EXPECT_EQ(f.host.cursorKind == lxcrHSplit, p.split) << p.x - x << "," << p.y;
    EXPECT_EQ(f.view.ResizingTextColumn(), p.split);
  }
  // A press away from an edge selects as usual.
  f.view.MouseMove(0, f.ColumnsLeft() + 10, f.view.ImageY(1) - f.view.ViewY() + 5);
  f.view.MouseDown(lxmbLeft, 0, f.ColumnsLeft() + 10, f.view.ImageY(1) - f.view.ViewY() + 5);
  f.view.MouseUp(lxmbLeft, 0, f.ColumnsLeft() + 10, f.view.ImageY(1) - f.view.ViewY() + 5);
  EXPECT_EQ(f.view.SelectedImage(), 1);
}

// Thumb buttons keep room in the last column that shows.
TEST(Columns, ThumbButtonsKeepRoomInTheLastColumn) {
  Fixture f;
  const int before = f.view.TextColumnWidthInForce(2);
  f.view.AddThumbButtons(2, 16, 16, [](TLXCustomMView*, int, int, TLXBitmap&) {}, [](TLXCustomMView*, int, int) {});
  const int c = 2 * (16 + 4);
  // The automatic columns share what is left after the reserve; the last one gets it back.
  EXPECT_GT(f.view.TextColumnWidthInForce(2), before - c);
  int sum = 0;
  for (int k = 0; k < 3; ++k) sum += f.view.TextColumnWidthInForce(k);
  EXPECT_LE(std::abs(sum - f.view.SideTextBlockWidth()), 2);
}

// The header stays put while the rows scroll: after the pixels move it is drawn again, with
// the rows its moved copy covered.
TEST(Columns, ScrollingRedrawsTheHeader) {
  Fixture f;
  f.host.height = 120;
  f.view.LockUpdate();
  for (int i = 0; i < 30; ++i) f.view.AppendImage(40, 30, lx24RGB);
  f.view.UnlockUpdate();
  const int hh = f.view.HeaderHeight();
  f.view.SetViewXY(0, 100);
  for (int dy : {17, -9}) {
    f.host.invalidated.clear();
    f.view.SetViewXY(0, f.view.ViewY() + dy);
    bool header = false;
    for (const TLXRect& r : f.host.invalidated)
      header |= r.Top <= 0 && r.Left <= 0 && r.Right >= f.host.ClientWidth() && r.Bottom >= hh + std::abs(dy);
    EXPECT_TRUE(header) << dy;
  }
  // Other styles have nothing fixed to redraw.
  f.view.SetStyle(lxmsFlat);
  f.host.invalidated.clear();
  f.view.SetViewXY(0, f.view.ViewY() + 5);
  EXPECT_TRUE(f.host.invalidated.empty());
}
