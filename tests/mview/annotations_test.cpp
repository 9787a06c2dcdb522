// Annotations over thumbnails: when they are drawn, on what, and that the image itself is
// never changed.
#include "model/params/vector_objects.h"
#include "tests/mview/fake_host.h"
#include "tests/mview/recording_canvas.h"
#include <gtest/gtest.h>

namespace {

// A host that can draw on bitmaps: it records the calls and paints every point of a polyline
// (and the corners of an ellipse's rectangle) in the object's colour.
struct AnnotHost : FakeHost {
  struct Drawn {
    int width = 0, height = 0;
    std::vector<CanvasOp> ops;
  };
  std::vector<Drawn> drawn;
  struct Painter : RecordingCanvas {
    TLXBitmap* bmp = nullptr;
    void Dot(int x, int y, TColor c) {
      if (x < 0 || y < 0 || x >= bmp->Width() || y >= bmp->Height()) return;
      auto* p = (uint8_t*)bmp->GetScanline(y) + x * 3;
      p[0] = uint8_t(c >> 16), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c);
    }
    void Polyline(const std::vector<TLXPoint>& pts, bool closed, TColor pen, int w, TColor fill) override {
      RecordingCanvas::Polyline(pts, closed, pen, w, fill);
      for (auto& p : pts) Dot(p.X, p.Y, pen);
    }
    void Ellipse(const TLXRect& r, TColor pen, int w, TColor fill) override {
      RecordingCanvas::Ellipse(r, pen, w, fill);
      Dot(r.Left, r.Top, pen);
    }
  };
  bool DrawOnBitmap(TLXBitmap& bmp, const std::function<void(Canvas&)>& draw) override {
    Painter p;
    p.bmp = &bmp;
    draw(p);
    drawn.push_back({bmp.Width(), bmp.Height(), p.ops});
    return true;
  }
};

struct Fixture {
  AnnotHost host;
  TLumivexMView view{host};
  RecordingCanvas canvas;
  void PaintAll() {
    canvas.ops.clear();
    view.Paint(canvas, LXRect(0, 0, host.ClientWidth(), host.ClientHeight()));
  }
  // Entry 0: a white 80 x 60 picture with a red line, a green filled box, an ellipse and a text.
  void AddAnnotated(int count = 1) {
    for (int i = 0; i < count; ++i) {
      TLXBitmap b(80, 60, lx24RGB);
      b.Fill(TRGBA{255, 255, 255, 255});
      view.AppendImage(b);
    }
    std::vector<TLXVectorObject> objs(4);
    objs[0] = {lxvoLine, 0x0000FF, clNone, 2, {{0, 0}, {79, 59}}};
    objs[1] = {lxvoBox, 0x00FF00, 0x00FF00, 1, {{10, 10}, {30, 20}}};
    objs[2] = {lxvoEllipse, 0xFF0000, clNone, 1, {{40, 30}, {50, 50}}};
    objs[3] = {lxvoText, 0x000000, clNone, 1, {{5, 40}, {70, 55}}, false, "Note", 10, true};
    view.LXMBitmap().Params(0)->LumivexAnnot->Data = LXWriteVectorObjects(objs);
    view.Deselect();
  }
  uint32_t ThumbPixel(int x, int y) const {
    for (auto& o : canvas.Of("image"))
      if (o.pw > 0) return o.At(x, y);
    return 0;
  }
};

}  // namespace

TEST(Annotations, DrawnOnACopyOfTheImageBeforeItIsReduced) {
  Fixture f;
  f.view.SetThumbnailSize(80, 60);
  f.view.SetThumbnailOptionsEx(0);
  f.view.ShowText = false;
  f.view.SetUpperGap(0), f.view.SetBottomGap(0), f.view.SetLeftGap(0), f.view.SetRightGap(0);
  f.AddAnnotated();
  f.view.SetAnnotationsVisible(true);
  f.PaintAll();
  ASSERT_EQ(f.host.drawn.size(), 1u);
  // On a copy of the whole image, in image coordinates.
  EXPECT_EQ(f.host.drawn[0].width, 80);
  EXPECT_EQ(f.host.drawn[0].height, 60);
  const auto& ops = f.host.drawn[0].ops;
  ASSERT_EQ(ops.size(), 4u);
  EXPECT_EQ(ops[0].kind, "polyline");
  EXPECT_EQ(ops[0].color, 0x0000FFu);
  EXPECT_EQ(ops[0].width, 2);
  EXPECT_EQ(ops[1].kind, "polygon");  // a box is a closed outline with its fill
  EXPECT_EQ(ops[1].r, LXRect(10, 10, 30, 20));
  EXPECT_EQ(ops[2].kind, "ellipse");
  EXPECT_EQ(ops[2].r, LXRect(40, 30, 50, 50));
  EXPECT_EQ(ops[3].kind, "text");
  EXPECT_EQ(ops[3].text, "Note");
  // What was drawn shows in the thumbnail (drawn at the image's own size here).
  EXPECT_EQ(f.ThumbPixel(79, 59) & 0xFFFFFF, 0xFF0000u) << "the red line's end";
  EXPECT_EQ(f.ThumbPixel(10, 10) & 0xFFFFFF, 0x00FF00u) << "the box's corner";
  EXPECT_EQ(f.ThumbPixel(60, 5) & 0xFFFFFF, 0xFFFFFFu) << "elsewhere the image";
  // The image itself is untouched.
  TLXBitmap* img = f.view.GetTLXBitmap(0);
  ASSERT_TRUE(img);
  const auto* p = (const uint8_t*)img->GetScanline(59) + 79 * 3;
  EXPECT_EQ(p[0] + p[1] + p[2], 3 * 255);
  f.view.ReleaseBitmap(0, false);
}

// When annotations are left off: not wanted, a reduced store, no objects, damaged objects.
TEST(Annotations, LeftOff) {
  struct Case {
    const char* what;
    bool visible;
    TLXStoreType store;
    int blob;  // 0 the sample, 1 none, 2 damaged
  } cases[] = {{"not wanted", false, lxtNormal, 0},
               {"a reduced store no longer matches the objects", true, lxtThumb, 0},
               {"no objects", true, lxtNormal, 1},
               {"damaged objects", true, lxtNormal, 2}};
  for (const Case& c : cases) {
    Fixture f;
    f.view.SetStoreType(c.store);
    f.AddAnnotated();
    auto& data = f.view.LXMBitmap().Params(0)->LumivexAnnot->Data;
    if (c.blob == 1) data.clear();
    if (c.blob == 2) data.resize(data.size() - 3);
    f.view.SetAnnotationsVisible(c.visible);
    f.PaintAll();
    EXPECT_TRUE(f.host.drawn.empty()) << c.what;
    EXPECT_EQ(f.view.DisplayThumbnailsMade(), 1) << c.what << ": the image still shows";
  }
}

// Turning them on or off makes the display thumbnails again; painting again does not.
TEST(Annotations, SwitchingMakesTheThumbnailsAgain) {
  Fixture f;
  f.AddAnnotated(3);
  f.PaintAll();
  EXPECT_EQ(f.view.DisplayThumbnailsMade(), 3);
  EXPECT_TRUE(f.host.drawn.empty());
  f.view.SetAnnotationsVisible(true);
  EXPECT_TRUE(f.view.AnnotationsVisible());
  f.PaintAll();
  f.PaintAll();
  EXPECT_EQ(f.view.DisplayThumbnailsMade(), 6);
  EXPECT_EQ(f.host.drawn.size(), 1u) << "only entry 0 has objects";
  f.view.SetAnnotationsVisible(false);
  f.PaintAll();
  EXPECT_EQ(f.view.DisplayThumbnailsMade(), 9);
}
