/*
 * Reads and writes annotation objects in a little-endian binary form: magic, version, object
 * count, then the objects one after another. Each object has fixed fields, its points, a text
 * length and the text. The reader checks every count against the bytes left before allocating for
 * it, and any error discards all objects read so far. Field order and widths must stay the same in
 * the reader, the writer and kFixedPart.
 */
#include "model/params/vector_objects.h"
#include <cstring>

namespace {
constexpr char kMagic[4] = {'L', 'X', 'V', 'O'};
constexpr uint16_t kVersion = 1;
// kind, pen, fill, pen width, flags, font height, point count, text length
constexpr size_t kFixedPart = 1 + 4 + 4 + 2 + 1 + 2 + 4 + 4;

struct Reader {
  const uint8_t* p;
  size_t left;
  // Either copies all n bytes and advances, or returns false and leaves the position unchanged.
  bool Take(void* dst, size_t n) {
    if (n > left) return false;
    std::memcpy(dst, p, n);
    p += n;
    left -= n;
    return true;
  }
  template <class T>
  bool Le(T& v) {
    uint8_t b[sizeof(T)];
    if (!Take(b, sizeof b)) return false;
    uint64_t x = 0;
    // Building the value byte by byte makes the result independent of the host's byte order: 34 12
    // gives 0x1234.
    for (size_t i = 0; i < sizeof b; ++i) x |= uint64_t(b[i]) << (8 * i);
    v = T(x);
    return true;
  }
};

template <class T>
void PutLe(std::vector<uint8_t>& out, T v) {
  for (size_t i = 0; i < sizeof(T); ++i) out.push_back(uint8_t(uint64_t(v) >> (8 * i)));
}

// -1 stands for a variable number of points, which the reader bounds separately.
int PointsWanted(TLXVectorObjectKind k) { return k == lxvoPolyline ? -1 : 2; }
}  // namespace

bool LXReadVectorObjects(const std::vector<uint8_t>& data, std::vector<TLXVectorObject>& out, std::string* why) {
  out.clear();
  // Empties the output on every failure, so a caller never sees a partial list; why may be null.
  auto fail = [&](const char* what) {
    out.clear();
    if (why) *why = what;
    return false;
  };
  Reader r{data.data(), data.size()};
  char magic[4];
  uint16_t version = 0;
  uint32_t count = 0;
  if (!r.Take(magic, 4) || std::memcmp(magic, kMagic, 4) != 0) return fail("not annotation objects");
  if (!r.Le(version) || version != kVersion) return fail("an unknown version of annotation objects");
  if (!r.Le(count)) return fail("the object count is missing");
  // Every object takes at least its fixed part and two points: a count the data cannot fill is
  // refused before anything is kept.
  if (count > (uint32_t)kLXVectorMaxObjects || count > r.left / (kFixedPart + 16)) return fail("too many objects for the data");
  out.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    TLXVectorObject o;
    uint8_t kind = 0, flags = 0;
    uint32_t pen = 0, fill = 0, points = 0, textLen = 0;
    uint16_t penWidth = 0, fontHeight = 0;
    if (!r.Le(kind) || !r.Le(pen) || !r.Le(fill) || !r.Le(penWidth) || !r.Le(flags) || !r.Le(fontHeight) ||
        !r.Le(points))
      return fail("an object is cut short");
    if (kind > lxvoText) return fail("an object of an unknown kind");
    o.Kind = TLXVectorObjectKind(kind);
    // Colours use the low 24 bits; only the fill may also be clNone.
    if ((pen & 0xFF000000u) || ((fill & 0xFF000000u) && fill != clNone)) return fail("a colour out of range");
    if (penWidth > 1000) return fail("a pen wider than 1000 pixels");
    if (flags & ~3u) return fail("unknown object flags");
    const int want = PointsWanted(o.Kind);
    if ((want > 0 && points != (uint32_t)want) || (want < 0 && (points < 2 || points > (uint32_t)kLXVectorMaxPoints)))
      return fail("a shape with the wrong number of points");
    // Each point takes 8 bytes. Dividing the remainder avoids an overflowing product, and the
    // check has to precede the resize.
    if (points > r.left / 8) return fail("an object is cut short");
    o.PenColor = pen;
    o.FillColor = fill;
    o.PenWidth = penWidth;
    o.Closed = flags & 1;
    o.Bold = flags & 2;
    o.FontHeight = fontHeight;
    o.Points.resize(points);
    for (auto& pt : o.Points) {
      // The results can be ignored because the check above guarantees the bytes for all points.
      r.Le(pt.X);
      r.Le(pt.Y);
      if (pt.X < -kLXVectorMaxCoordinate || pt.X > kLXVectorMaxCoordinate || pt.Y < -kLXVectorMaxCoordinate ||
          pt.Y > kLXVectorMaxCoordinate)
        return fail("a point out of range");
    }
    if (!r.Le(textLen)) return fail("an object is cut short");
    // Checked before the resize, which also ensures that the Take below succeeds.
    if (textLen > (uint32_t)kLXVectorMaxText || textLen > r.left) return fail("a text longer than the data");
    if (o.Kind != lxvoText && textLen) return fail("text on an object that is not a text");
    if (o.Kind == lxvoText && (fontHeight < 1 || fontHeight > 10000)) return fail("a text without a usable height");
    o.Text.resize(textLen);
    r.Take(o.Text.data(), textLen);
    out.push_back(std::move(o));
  }
  // The count must account for the whole buffer, so trailing data makes the load fail.
  if (r.left) return fail("bytes after the last object");
  return true;
}

// Nothing is checked here: objects must already keep the reader's limits to be readable again. Pen
// width and font height are stored in 16 bits.
std::vector<uint8_t> LXWriteVectorObjects(const std::vector<TLXVectorObject>& objects) {
  std::vector<uint8_t> out(kMagic, kMagic + 4);
  PutLe<uint16_t>(out, kVersion);
  PutLe<uint32_t>(out, (uint32_t)objects.size());
  for (const TLXVectorObject& o : objects) {
    out.push_back(uint8_t(o.Kind));
    PutLe<uint32_t>(out, o.PenColor);
    PutLe<uint32_t>(out, o.FillColor);
    PutLe<uint16_t>(out, (uint16_t)o.PenWidth);
    // Bit 0 is Closed and bit 1 is Bold, so both together give 3; the reader refuses any other
    // bit.
    out.push_back(uint8_t((o.Closed ? 1 : 0) | (o.Bold ? 2 : 0)));
    PutLe<uint16_t>(out, (uint16_t)o.FontHeight);
    PutLe<uint32_t>(out, (uint32_t)o.Points.size());
    for (const auto& p : o.Points) {
      PutLe<int32_t>(out, p.X);
      PutLe<int32_t>(out, p.Y);
    }
    PutLe<uint32_t>(out, (uint32_t)o.Text.size());
    out.insert(out.end(), o.Text.begin(), o.Text.end());
  }
  return out;
}
