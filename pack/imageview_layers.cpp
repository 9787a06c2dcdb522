// TLumivexView's layers: a stack of bitmaps over the image, merged on request, and their
// private stream form.
#include "model/bitmap.h"
#include "model/proc/image_proc.h"
#include "pack/imageview.h"
#include "pack/qimage_convert.h"

#include <QMouseEvent>
#include <QPainter>
#include <cstring>

namespace {
const char kMagic[8] = {'L', 'X', 'L', 'A', 'Y', 'E', 'R', '1'};
// Fixed limits keep a damaged stream from asking for absurd allocations.
constexpr uint32_t kMaxLayers = 4096, kMaxSide = 1u << 16, kMaxName = 4096;

void put32(std::vector<uint8_t>& o, uint32_t v) {
  for (int i = 0; i < 4; ++i) o.push_back(uint8_t(v >> (8 * i)));
}
struct Reader {
  const std::vector<uint8_t>& d;
  size_t pos = 0;
  bool ok = true;
  uint32_t u32() {
    if (pos + 4 > d.size()) { ok = false; return 0; }
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(d[pos + i]) << (8 * i);
    pos += 4;
    return v;
  }
  const uint8_t* take(size_t n) {
    if (!ok || n > d.size() - pos) { ok = false; return nullptr; }
    const uint8_t* p = d.data() + pos;
    pos += n;
    return p;
  }
};

void putBitmap(std::vector<uint8_t>& o, TLXBitmap& b) {
  put32(o, uint32_t(b.Width()));
  put32(o, uint32_t(b.Height()));
  TLXBitmap* a = b.AlphaChannelOpt();
  o.push_back(a ? 1 : 0);
  for (int y = 0; y < b.Height(); ++y) {
    const auto* row = static_cast<const uint8_t*>(b.GetScanline(y));
    o.insert(o.end(), row, row + size_t(b.Width()) * 3);
  }
  if (a)
    for (int y = 0; y < b.Height(); ++y) {
      const auto* row = static_cast<const uint8_t*>(a->GetScanline(y));
      o.insert(o.end(), row, row + b.Width());
    }
}

bool getBitmap(Reader& r, TLXBitmap& b) {
  const uint32_t w = r.u32(), h = r.u32();
  const uint8_t* flag = r.take(1);
  if (!r.ok || w > kMaxSide || h > kMaxSide) return false;
  const bool alpha = *flag != 0;
  // The rows must be in the stream before anything is allocated for them.
  const size_t need = size_t(w) * h * (alpha ? 4 : 3);
  if (need > r.d.size() - r.pos) return false;
  if (w == 0 || h == 0) { b.FreeImage(true); return true; }
  if (!b.Allocate(int(w), int(h), lx24RGB)) return false;
  for (uint32_t y = 0; y < h; ++y) std::memcpy(b.GetScanline(int(y)), r.take(size_t(w) * 3), size_t(w) * 3);
  if (alpha) {
    TLXBitmap* a = b.AlphaChannel();
    for (uint32_t y = 0; y < h; ++y) std::memcpy(a->GetScanline(int(y)), r.take(w), w);
  }
  return r.ok;
}
}  // namespace

TLXBitmap& TLumivexView::LayerBitmap(int i) {
  if (i <= 0 || i > int(fLayers.size())) return *fBitmap;
  return *fLayers[size_t(i - 1)].Bitmap;
}

TLXViewLayer* TLumivexView::Layer(int i) {
  if (i <= 0 || i > int(fLayers.size())) return nullptr;
  return &fLayers[size_t(i - 1)];
}

void TLumivexView::SetLayersCurrent(int i) {
  fLayersCurrent = std::clamp(i, 0, LayersCount() - 1);
  viewport()->update();
}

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

void TLumivexView::LayersMergeAll(bool ignoreVisibility) {
  if (fLayers.empty()) return;
  for (auto& l : fLayers)
    if (ignoreVisibility || l.Visible) LXDrawBitmapAt(*fBitmap, *l.Bitmap, l.PosX, l.PosY);
  fLayers.clear();
  fLayersCurrent = 0;
  Update();
  emit LayersChanged();
}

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
      p.drawRect(l.PosX, l.PosY, l.Bitmap->Width() - 1, l.Bitmap->Height() - 1);
    }
  }
}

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
  std::vector<uint8_t> o(kMagic, kMagic + 8);
  put32(o, uint32_t(LayersCount()));
  for (int i = 0; i < LayersCount(); ++i) {
    const TLXViewLayer* l = Layer(i);
    const std::string name = l ? l->Name : std::string();
    put32(o, uint32_t(int32_t(l ? l->PosX : 0)));
    put32(o, uint32_t(int32_t(l ? l->PosY : 0)));
    o.push_back(!l || l->Visible ? 1 : 0);
    o.push_back(!l || l->Selectable ? 1 : 0);
    put32(o, uint32_t(name.size()));
    o.insert(o.end(), name.begin(), name.end());
    TLXBitmap copy;
    copy.AssignEx(LayerBitmap(i), false);
    if (!copy.IsEmpty() && copy.PixelFormat() != lx24RGB) copy.SetPixelFormat(lx24RGB);
    putBitmap(o, copy);
  }
  return o;
}

bool TLumivexView::LayersLoadFromBuffer(const std::vector<uint8_t>& data) {
  if (data.size() < 12 || std::memcmp(data.data(), kMagic, 8) != 0) return false;
  Reader r{data, 8};
  const uint32_t n = r.u32();
  if (!r.ok || n < 1 || n > kMaxLayers) return false;
  TLXBitmap base;
  std::vector<TLXViewLayer> layers;
  for (uint32_t i = 0; i < n; ++i) {
    TLXViewLayer l;
    l.PosX = int32_t(r.u32());
    l.PosY = int32_t(r.u32());
    const uint8_t* flags = r.take(2);
    const uint32_t len = r.u32();
    if (!r.ok || len > kMaxName) return false;
    const uint8_t* name = r.take(len);
    if (!r.ok) return false;
    l.Visible = flags[0] != 0;
    l.Selectable = flags[1] != 0;
    l.Name.assign(reinterpret_cast<const char*>(name), len);
    l.Bitmap = std::make_unique<TLXBitmap>();
    if (!getBitmap(r, i == 0 ? base : *l.Bitmap)) return false;
    if (i > 0) layers.push_back(std::move(l));
  }
  fBitmap->AssignEx(base, false);
  fLayers = std::move(layers);
  fLayersCurrent = 0;
  Update();
  emit LayersChanged();
  return true;
}
