// TLumivexView's layers: a stack of bitmaps over the image, merged on request, and their
// private stream form.
#include "model/bitmap.h"
#include "model/proc/image_proc.h"
#include "model/proc/layer_stream.h"
#include "pack/imageview.h"
#include "pack/qimage_convert.h"

#include <QMouseEvent>
#include <QPainter>
#include <cstring>


// Index 0 and any index out of range give the image itself, so a caller that must tell them apart
// has to check with Layer.
TLXBitmap& TLumivexView::LayerBitmap(int i) {
  if (i <= 0 || i > int(fLayers.size())) return *fBitmap;
  return *fLayers[size_t(i - 1)].Bitmap;
}

// The pointer leads into the vector, so it must not be kept across a call that adds, removes or
// loads layers.
TLXViewLayer* TLumivexView::Layer(int i) {
  if (i <= 0 || i > int(fLayers.size())) return nullptr;
  return &fLayers[size_t(i - 1)];
}

void TLumivexView::SetLayersCurrent(int i) {
  fLayersCurrent = std::clamp(i, 0, LayersCount() - 1);
  viewport()->update();
}

// A null or empty bmp gives a transparent layer of the image's size; if the image is empty too,
// the new layer stays empty and ComposeLayers skips it.
int TLumivexView::LayersAdd(const TLXBitmap* bmp, int x, int y) {
  TLXViewLayer l;
  l.Bitmap = std::make_unique<TLXBitmap>();
  if (bmp && !bmp->IsEmpty()) {
    l.Bitmap->AssignEx(*bmp, false);
  } else if (!fBitmap->IsEmpty()) {
    l.Bitmap->Allocate(fBitmap->Width(), fBitmap->Height(), lx24RGB, LX_FILL_TRANSPARENT);
  }
  if (!l.Bitmap->IsEmpty() && l.Bitmap->PixelFormat() != lx24RGB) l.Bitmap->SetPixelFormat(lx24RGB);
  l.PosX = x;
  l.PosY = y;
  l.Name = "Layer " + std::to_string(fLayers.size() + 1);
  fLayers.push_back(std::move(l));
  fLayersCurrent = LayersCount() - 1;
  Update();
  emit LayersChanged();
  return fLayersCurrent;
}

bool TLumivexView::LayersRemove(int i) {
  if (i <= 0 || i > int(fLayers.size())) return false;
  fLayers.erase(fLayers.begin() + (i - 1));
  // With layers 0 to 3 and 3 current, a removal leaves 0 to 2, so the current index drops to 2.
  if (fLayersCurrent >= LayersCount()) fLayersCurrent = LayersCount() - 1;
  Update();
  emit LayersChanged();
  return true;
}

bool TLumivexView::LayersMerge(int dst, int src, bool removeSrc) {
  if (dst == src || dst < 0 || src < 0 || dst >= LayersCount() || src >= LayersCount()) return false;
  TLXBitmap& d = LayerBitmap(dst);
  TLXBitmap& s = LayerBitmap(src);
  const TLXViewLayer* dl = Layer(dst);
  const TLXViewLayer* sl = Layer(src);
  // The offset is relative to dst, with layer 0 at the origin: src at (50, 40) over dst at (20,
  // 10) is drawn at (30, 30).
  const int dx = (sl ? sl->PosX : 0) - (dl ? dl->PosX : 0), dy = (sl ? sl->PosY : 0) - (dl ? dl->PosY : 0);
  LXDrawBitmapAt(d, s, dx, dy);
  if (removeSrc && src > 0) {
    fLayers.erase(fLayers.begin() + (src - 1));
    if (fLayersCurrent >= LayersCount()) fLayersCurrent = LayersCount() - 1;
  }
  Update();
  emit LayersChanged();
  return true;
}

// Draws from the bottom up into the image's own pixels. Hidden layers that were not drawn are
// discarded with the rest.
void TLumivexView::LayersMergeAll(bool ignoreVisibility) {
  if (fLayers.empty()) return;
  for (auto& l : fLayers)
    if (ignoreVisibility || l.Visible) LXDrawBitmapAt(*fBitmap, *l.Bitmap, l.PosX, l.PosY);
  fLayers.clear();
  fLayersCurrent = 0;
  Update();
  emit LayersChanged();
}

// Layers are painted into the cached image only, so the bitmaps keep their pixels and whatever
// lies beyond the image's edges is cut off. Without an image no layer is shown.
void TLumivexView::ComposeLayers() {
  fImage = LXBitmapToQImage(*fBitmap, fEnableAlpha);
  if (fImage.isNull() || fLayers.empty()) return;
  fImage = fImage.convertToFormat(QImage::Format_ARGB32);
  QPainter p(&fImage);
  for (int i = 1; i < LayersCount(); ++i) {
    const TLXViewLayer& l = fLayers[size_t(i - 1)];
    if (!l.Visible || l.Bitmap->IsEmpty()) continue;
    p.drawImage(l.PosX, l.PosY, LXBitmapToQImage(*l.Bitmap, true));
    if (DrawLayersBox) {
      p.setPen(QPen(i == fLayersCurrent ? Qt::red : Qt::gray, 1, Qt::DashLine));
      // The pen adds a pixel to each dimension, so a layer 10 wide needs a rectangle of 9. The box
      // becomes part of DisplayImage too.
      p.drawRect(l.PosX, l.PosY, l.Bitmap->Width() - 1, l.Bitmap->Height() - 1);
    }
  }
}

// Only starts the drag, keeping the grab point and the layer's position; SelectMove then moves the
// layer and SelectRelease ends the drag. False passes the press on to SelectPress.
bool TLumivexView::LayerPress(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !(fInteractLayers & mlMoveLayers) || fLayers.empty()) return false;
  const QPoint ip = ViewToImage(e->position().toPoint());
  // The topmost selectable layer under the mouse becomes current and follows it.
  for (int i = LayersCount() - 1; i >= 1; --i) {
    TLXViewLayer& l = fLayers[size_t(i - 1)];
    if (!l.Selectable || !l.Visible) continue;
    if (QRect(l.PosX, l.PosY, l.Bitmap->Width(), l.Bitmap->Height()).contains(ip)) {
      fLayersCurrent = i;
      fMovingLayer = true;
      fLayerGrab = ip;
      fLayerStartPos = {l.PosX, l.PosY};
      return true;
    }
  }
  return false;
}

std::vector<uint8_t> TLumivexView::LayersSaveToBuffer() {
  // Layer 0 is the view's image.
  std::vector<TLXLayerSource> layers(static_cast<size_t>(LayersCount()));
  for (int i = 0; i < LayersCount(); ++i) {
    TLXLayerSource& s = layers[size_t(i)];
    // The sources point at the view's own bitmaps, so the layers must stay unchanged until the
    // stream is written.
    s.Bitmap = &LayerBitmap(i);
    if (const TLXViewLayer* l = Layer(i)) {
      s.PosX = l->PosX;
      s.PosY = l->PosY;
      s.Name = l->Name;
      s.Visible = l->Visible;
      s.Selectable = l->Selectable;
    }
  }
  return LXWriteLayerStream(layers);
}

// Everything is read into records before the view is touched, so a failed read leaves image and
// layers as they were. Record 0 replaces the image, and the others hand over their bitmaps without
// a copy.
bool TLumivexView::LayersLoadFromBuffer(const std::vector<uint8_t>& data) {
  std::vector<TLXLayerRecord> records;
  if (!LXReadLayerStream(data.data(), data.size(), records)) return false;
  fBitmap->AssignEx(*records[0].Bitmap, false);
  fLayers.clear();
  for (size_t i = 1; i < records.size(); ++i) {
    TLXViewLayer l;
    l.Bitmap = std::move(records[i].Bitmap);
    l.PosX = records[i].PosX;
    l.PosY = records[i].PosY;
    l.Name = records[i].Name;
    l.Visible = records[i].Visible;
    l.Selectable = records[i].Selectable;
    fLayers.push_back(std::move(l));
  }
  fLayersCurrent = 0;
  Update();
  emit LayersChanged();
  return true;
}
