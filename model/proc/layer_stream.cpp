/*
 * Turns a list of layers into one run of bytes and back. The writer emits a signature and a layer
 * count, then for each layer its position, two flag bytes, its name and its bitmap. The reader
 * takes the same fields in the same order, so a change to one side needs the same change on the
 * other. Records gather in a local list and reach the caller only once the last one has been read.
 */
#include "model/proc/layer_stream.h"
#include <cstring>

namespace {
const char kMagic[8] = {'L', 'X', 'L', 'A', 'Y', 'E', 'R', '1'};
constexpr uint32_t kMaxLayers = 4096, kMaxSide = 1u << 16, kMaxName = 4096;

// Low byte first whatever the machine's byte order: 258 is stored as 02 01 00 00.
void put32(std::vector<uint8_t>& o, uint32_t v) {
  for (int i = 0; i < 4; ++i) o.push_back(uint8_t(v >> (8 * i)));
}

// Cursor over the caller's bytes. pos never passes size, so size - pos cannot wrap. Once ok is
// false each later read fails too, which lets callers make several reads and test ok once.
struct Reader {
  const uint8_t* d;
  size_t size, pos = 0;
  bool ok = true;
  uint32_t u32() {
    if (!ok || size - pos < 4) { ok = false; return 0; }
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(d[pos + i]) << (8 * i);
    pos += 4;
    return v;
  }
  // Returns a pointer into the stream itself, not a copy, or null when fewer than n bytes remain.
  const uint8_t* take(size_t n) {
    if (!ok || n > size - pos) { ok = false; return nullptr; }
    const uint8_t* p = d + pos;
    pos += n;
    return p;
  }
};

void putBitmap(std::vector<uint8_t>& o, const TLXBitmap& src) {
  TLXBitmap copy;
  const TLXBitmap* b = &src;
  if (!src.IsEmpty() && src.PixelFormat() != lx24RGB) {
    copy.AssignEx(src, false);
    copy.SetPixelFormat(lx24RGB);
    b = &copy;
  }
  const int w = b->IsEmpty() ? 0 : b->Width(), h = b->IsEmpty() ? 0 : b->Height();
  put32(o, uint32_t(w));
  put32(o, uint32_t(h));
  TLXBitmap* a = b->AlphaChannelOpt();
  // The alpha plane follows all the colour rows. A 2 × 2 bitmap with alpha takes 4 + 4 + 1 + 12 +
  // 4 = 25 bytes.
  o.push_back(a && w > 0 ? 1 : 0);
  for (int y = 0; y < h; ++y) {
    const auto* row = static_cast<const uint8_t*>(b->GetScanlineRO(y));
    o.insert(o.end(), row, row + size_t(w) * 3);
  }
  if (a && w > 0)
    for (int y = 0; y < h; ++y) {
      const auto* row = static_cast<const uint8_t*>(a->GetScanlineRO(y));
      o.insert(o.end(), row, row + w);
    }
}

bool getBitmap(Reader& r, TLXBitmap& b) {
  const uint32_t w = r.u32(), h = r.u32();
  const uint8_t* flag = r.take(1);
  // ok has to be tested before flag is dereferenced, as a failed take gives null.
  if (!r.ok || w > kMaxSide || h > kMaxSide) return false;
  const bool alpha = *flag != 0;
  // The pixels must be in the stream before anything is allocated for them.
  const uint64_t need = uint64_t(w) * h * (alpha ? 4 : 3);
  if (need > r.size - r.pos) return false;
  if (w == 0 || h == 0) {
    b.FreeImage(true);
    return true;
  }
  if (!b.Allocate(int(w), int(h), lx24RGB)) return false;
  // The size check above guarantees that these takes succeed.
  for (uint32_t y = 0; y < h; ++y) std::memcpy(b.GetScanline(int(y)), r.take(size_t(w) * 3), size_t(w) * 3);
  if (alpha) {
    TLXBitmap* a = b.AlphaChannel();
    for (uint32_t y = 0; y < h; ++y) std::memcpy(a->GetScanline(int(y)), r.take(w), w);
  }
  return r.ok;
}
}  // namespace

std::vector<uint8_t> LXWriteLayerStream(const std::vector<TLXLayerSource>& layers) {
  std::vector<uint8_t> o(kMagic, kMagic + 8);
  put32(o, uint32_t(layers.size()));
  for (const TLXLayerSource& src : layers) {
    const TLXLayerSource* l = &src;
    // Negative positions travel as two's complement: -1 is written as FFFFFFFF and cast back on
    // reading.
    put32(o, uint32_t(int32_t(l->PosX)));
    put32(o, uint32_t(int32_t(l->PosY)));
    o.push_back(l->Visible ? 1 : 0);
    o.push_back(l->Selectable ? 1 : 0);
    const size_t len = std::min<size_t>(l->Name.size(), kMaxName);
    put32(o, uint32_t(len));
    o.insert(o.end(), l->Name.begin(), l->Name.begin() + len);
    if (l->Bitmap) putBitmap(o, *l->Bitmap);
    else putBitmap(o, TLXBitmap());
  }
  return o;
}

bool LXReadLayerStream(const uint8_t* data, size_t size, std::vector<TLXLayerRecord>& out) {
  out.clear();
  if (!data || size < 12 || std::memcmp(data, kMagic, 8) != 0) return false;
  Reader r{data, size, 8};
  const uint32_t n = r.u32();
  if (!r.ok || n < 1 || n > kMaxLayers) return false;
  std::vector<TLXLayerRecord> layers;
  for (uint32_t i = 0; i < n; ++i) {
    TLXLayerRecord l;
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
    if (!getBitmap(r, *l.Bitmap)) return false;
    layers.push_back(std::move(l));
  }
  out = std::move(layers);
  return true;
}
