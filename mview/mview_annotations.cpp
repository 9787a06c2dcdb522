// Annotations over thumbnails: an entry's annotation objects are drawn on a copy of its image,
// which is then reduced to the display thumbnail like the image itself.
#include "model/params/vector_objects.h"
#include "mview/mview.h"
#include <algorithm>

namespace {
void DrawObject(Canvas& c, const TLXVectorObject& o) {
  std::vector<TLXPoint> pts;
  pts.reserve(o.Points.size());
  for (const auto& p : o.Points) pts.push_back({p.X, p.Y});
  const int pen = std::max(0, o.PenWidth);
  switch (o.Kind) {
    case lxvoLine: c.Polyline(pts, false, o.PenColor, pen, clNone); break;
    case lxvoBox: {
      const TLXPoint a = pts[0], b = pts[1];
      c.Polyline({a, {b.X, a.Y}, b, {a.X, b.Y}}, true, o.PenColor, pen, o.FillColor);
      break;
    }
    case lxvoEllipse:
      c.Ellipse(LXRect(std::min(pts[0].X, pts[1].X), std::min(pts[0].Y, pts[1].Y), std::max(pts[0].X, pts[1].X),
                       std::max(pts[0].Y, pts[1].Y)),
                o.PenColor, pen, o.FillColor);
      break;
    case lxvoPolyline: c.Polyline(pts, o.Closed, o.PenColor, pen, o.Closed ? o.FillColor : clNone); break;
    case lxvoText: {
      TLXFont f;
      f.Height = o.FontHeight;
      f.Bold = o.Bold;
      f.Color = o.PenColor;
      c.DrawText(std::min(pts[0].X, pts[1].X), std::min(pts[0].Y, pts[1].Y), o.Text, f, o.PenColor);
      break;
    }
  }
}
}  // namespace

void TLXCustomMView::SetAnnotationsVisible(bool v) {
  if (v == fAnnotationsVisible) return;
  fAnnotationsVisible = v;
  UpdateEx(true, false);  // display thumbnails are made again, with or without them
}

bool TLXCustomMView::AnnotatedCopy(int idx, TLXBitmap& src, TLXBitmap& out) {
  // A reduced stored image no longer matches the objects' image coordinates.
  if (!fAnnotationsVisible || fStoreType == lxtThumb) return false;
  TIOParams* p = fMBitmap->Params(idx);
  const TLXLumivexAnnot* a = p ? p->LumivexAnnot.Opt() : nullptr;
  if (!a || a->Empty()) return false;
  std::vector<TLXVectorObject> objects;
  // Damaged annotation data shows the image without them.
  if (!LXReadVectorObjects(a->Data, objects) || objects.empty()) return false;
  out.Assign(src);
  if (out.IsEmpty()) return false;
  // Coloured objects need a colour picture (a grey or palette image is drawn on as 24-bit).
  if (out.PixelFormat() != lx24RGB) out.SetPixelFormat(lx24RGB);
  if (out.PixelFormat() != lx24RGB) return false;
  return fHost.DrawOnBitmap(out, [&](Canvas& c) {
    for (const TLXVectorObject& o : objects) DrawObject(c, o);
  });
}
