/*
 * Reads and writes TIFF directories, with offsets counted from a base position so that the
 * structure may start anywhere in a stream. On the reading side the header gives byte order and
 * flavour, ReadIFD loads the entries, and the typed readers fetch values on demand, moving the
 * stream position as they go. On the writing side the Add methods collect encoded values in
 * memory, and Write puts out the long values first and then the sorted entry table. Offsets not
 * yet known can be filled in later with LXTIFFPatchOffset.
 */
#include "codecs/common/tiff_ifd.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

// The index is the type number in the file. A result of 0 makes ReadIFD drop the entry.
int LXTIFFTypeSize(int type) {
  static const int sizes[19] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 1, 1, 8, 8, 8};
  return type >= 0 && type < 19 ? sizes[type] : 0;
}

namespace {
// Feeds the most significant byte in first, so n may be at most 8. The bytes 2A 00 give 42 when
// little and 10752 otherwise.
uint64_t getU(const uint8_t* p, int n, bool little) {
  uint64_t v = 0;
  if (little) for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  else for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}
bool readU(TLXStream& s, int n, bool little, uint64_t& v) {
  uint8_t b[8];
  if (!s.ReadExact(b, n)) return false;
  v = getU(b, n, little);
  return true;
}
}  // namespace

uint64_t TLXTIFFEntry::ByteSize() const {
  const uint64_t sz = (uint64_t)LXTIFFTypeSize(Type);
  // Saturates instead of wrapping: 2^61 values of 8 bytes would wrap to 0 and pass for an inline
  // value. ReadRaw refuses the saturated size.
  if (sz && Count > UINT64_MAX / sz) return UINT64_MAX;
  return Count * sz;
}

bool LXTIFFReadHeader(TLXStream& s, TLXTIFFHeader& h) {
  h.Base = s.Position();
  uint8_t b[16];
  // A classic header is only 8 bytes long, so the second half is read only once the version shows
  // BigTIFF.
  if (!s.ReadExact(b, 8)) return false;
  if (b[0] == 'I' && b[1] == 'I') h.LittleEndian = true;
  else if (b[0] == 'M' && b[1] == 'M') h.LittleEndian = false;
  else return false;
  const uint64_t ver = getU(b + 2, 2, h.LittleEndian);
  const int64_t size = s.Size() - h.Base;
  if (ver == 43) {
    if (getU(b + 4, 2, h.LittleEndian) != 8 || getU(b + 6, 2, h.LittleEndian) != 0) return false;
    if (!s.ReadExact(b + 8, 8)) return false;
    h.BigTIFF = true;
    h.FirstIFD = getU(b + 8, 8, h.LittleEndian);
  } else if (ver == 42) {
    h.BigTIFF = false;
    h.FirstIFD = getU(b + 4, 4, h.LittleEndian);
  } else {
    return false;
  }
  // A first offset of 0 is refused, so a header written with a placeholder cannot be read back
  // until it has been patched.
  return h.FirstIFD != 0 && h.FirstIFD < (uint64_t)size;
}

// Reads just the count and the next field of each directory, jumping over the entries.
std::vector<uint64_t> LXTIFFWalkChain(TLXStream& s, const TLXTIFFHeader& h, size_t maxCount) {
  std::vector<uint64_t> out;
  std::unordered_set<uint64_t> visited;
  const int64_t size = s.Size() - h.Base;
  const uint64_t headerSize = h.BigTIFF ? 16 : 8;
  const int countBytes = h.BigTIFF ? 8 : 2, entryBytes = h.BigTIFF ? 20 : 12, offBytes = h.BigTIFF ? 8 : 4;
  uint64_t off = h.FirstIFD;
  while (off != 0 && out.size() < maxCount) {
    // The insertion fails for an offset already seen, which ends a looping chain.
    if (off < headerSize || off >= (uint64_t)size || !visited.insert(off).second) break;
    s.SetPosition(h.Base + (int64_t)off);
    uint64_t n;
    if (!readU(s, countBytes, h.LittleEndian, n)) break;
    // Entries and the next-IFD field must lie inside the stream.
    const uint64_t need = n * entryBytes;
    // The test of n against the size comes first because the product above can wrap for a huge
    // BigTIFF count; once n is within the size, the sums are meaningful.
    if (n > (uint64_t)size || off + countBytes + need + offBytes > (uint64_t)size) {
      if (n > 0 && off + countBytes + need <= (uint64_t)size) out.push_back(off);  // no next field
      break;
    }
    s.SetPosition(h.Base + (int64_t)(off + countBytes + need));
    uint64_t next = 0;
    // A directory whose next field cannot be read is still listed, and the chain ends there.
    if (!readU(s, offBytes, h.LittleEndian, next)) next = 0;
    if (n > 0) out.push_back(off);
    off = next;
  }
  return out;
}

bool TLXTIFFIFDReader::ReadIFD(TLXStream& s, const TLXTIFFHeader& h, uint64_t offset) {
  LittleEndian = h.LittleEndian;
  IsBigTIFF = h.BigTIFF;
  StreamBase = h.Base;
  // Old entries go before anything can fail, so a failed read does not leave the previous
  // directory's tags behind.
  Entries.clear();
  IFDOffset = offset;
  NextIFD = 0;
  const int64_t size = s.Size() - StreamBase;
  const int countBytes = IsBigTIFF ? 8 : 2, entryBytes = IsBigTIFF ? 20 : 12, valBytes = IsBigTIFF ? 8 : 4;
  if (offset == 0 || offset >= (uint64_t)size) return false;
  s.SetPosition(StreamBase + (int64_t)offset);
  uint64_t n;
  if (!readU(s, countBytes, LittleEndian, n)) return false;
  // Counts the entries that fit. In a classic file of 100 bytes with the directory at 60, (100 -
  // 60 - 2) / 12 = 3, so a claimed count of 10 is cut to 3.
  const uint64_t avail = ((uint64_t)size - offset - countBytes) / entryBytes;
  // The fixed cap limits the buffer to about 21 MB whatever 8-byte count a BigTIFF claims.
  n = std::min<uint64_t>({n, avail, 65535 * 16});
  std::vector<uint8_t> buf((size_t)(n * entryBytes));
  if (!s.ReadExact(buf.data(), (int64_t)buf.size())) return false;
  Entries.reserve((size_t)n);
  for (uint64_t i = 0; i < n; ++i) {
    const uint8_t* p = buf.data() + i * entryBytes;
    TLXTIFFEntry e;
    e.Tag = (uint16_t)getU(p, 2, LittleEndian);
    e.Type = (uint16_t)getU(p + 2, 2, LittleEndian);
    e.Count = getU(p + 4, valBytes, LittleEndian);
    const uint8_t* v = p + 4 + valBytes;
    // For the first entry of a classic directory at offset 8 this is 8 + 2 + 0 + 8 = 18.
    e.ValueFieldPos = offset + countBytes + i * entryBytes + 4 + valBytes;
    const uint64_t bytes = e.ByteSize();
    if (LXTIFFTypeSize(e.Type) == 0) continue;  // unknown type: not usable
    if (bytes <= (uint64_t)valBytes) {
      e.IsInline = true;
      // The whole field is copied, padding included; ByteSize tells how much of it holds values.
      std::memcpy(e.Inline, v, valBytes);
    } else {
      // The offset is stored unchecked; the readers compare it with the stream size when they
      // fetch the value.
      e.Offset = getU(v, valBytes, LittleEndian);
    }
    Entries.push_back(e);
  }
  uint64_t next = 0;
  // A missing next field is not an error: NextIFD stays 0 and the entries remain usable.
  if (readU(s, valBytes, LittleEndian, next)) NextIFD = next;
  return true;
}

// The parent's base is passed on because sub-IFD offsets count from the same header, not from the
// parent directory.
bool TLXTIFFIFDReader::ReadSubIFD(TLXStream& s, const TLXTIFFIFDReader& parent, uint64_t offset) {
  TLXTIFFHeader h;
  h.LittleEndian = parent.LittleEndian;
  h.BigTIFF = parent.IsBigTIFF;
  h.Base = parent.StreamBase;
  return ReadIFD(s, h, offset);
}

// With duplicate tags the first entry wins. The pointer refers into Entries, so another ReadIFD or
// Clear makes it invalid.
const TLXTIFFEntry* TLXTIFFIFDReader::Find(uint16_t tag) const {
  for (auto& e : Entries)
    if (e.Tag == tag) return &e;
  return nullptr;
}

// Returns raw bits without sign extension; asSigned and asDouble interpret them. The caller must
// make sure that the bytes reach past the indexed value.
uint64_t TLXTIFFIFDReader::Item(const uint8_t* bytes, int type, uint64_t index) const {
  const int sz = LXTIFFTypeSize(type);
  const uint8_t* p = bytes + index * sz;
  if (type == ttRational || type == ttSRational) {
    const uint64_t num = getU(p, 4, LittleEndian), den = getU(p + 4, 4, LittleEndian);
    // Both halves of a rational travel in one integer, numerator low and denominator high, and
    // asDouble splits them again.
    return num | (den << 32);
  }
  return getU(p, sz, LittleEndian);
}

std::vector<uint8_t> TLXTIFFIFDReader::ReadRaw(TLXStream& s, const TLXTIFFEntry& e, uint64_t maxBytes) const {
  const uint64_t bytes = e.ByteSize();
  // Inline values need no stream access, and maxBytes is not applied to them.
  if (e.IsInline) return std::vector<uint8_t>(e.Inline, e.Inline + bytes);
  const int64_t size = s.Size() - StreamBase;
  // The length is compared with what remains after the offset, since offset plus length could
  // overflow.
  if (bytes == UINT64_MAX || bytes > maxBytes || e.Offset > (uint64_t)size || bytes > (uint64_t)size - e.Offset)
    return {};
  std::vector<uint8_t> out((size_t)bytes);
  s.SetPosition(StreamBase + (int64_t)e.Offset);
  if (!s.ReadExact(out.data(), (int64_t)bytes)) return {};
  return out;
}

std::vector<uint8_t> TLXTIFFIFDReader::ReadRaw(TLXStream& s, uint16_t tag, uint64_t maxBytes) const {
  auto* e = Find(tag);
  return e ? ReadRaw(s, *e, maxBytes) : std::vector<uint8_t>{};
}

namespace {
// Narrowing to the stored width brings back the sign: an SSHORT of 0xFFFE gives -2, while a SHORT
// with the same bits stays 65534.
int64_t asSigned(uint64_t v, int type) {
  switch (type) {
    case ttSByte: return (int8_t)v;
    case ttSShort: return (int16_t)v;
    case ttSLong: return (int32_t)v;
    default: return (int64_t)v;
  }
}
// A zero denominator yields the numerator alone, so no division by zero occurs.
double asDouble(uint64_t v, int type) {
  switch (type) {
    case ttRational: { uint32_t n = (uint32_t)v, d = (uint32_t)(v >> 32); return d ? (double)n / d : (double)n; }
    case ttSRational: { int32_t n = (int32_t)v, d = (int32_t)(v >> 32); return d ? (double)n / d : (double)n; }
    case ttFloat: { uint32_t u = (uint32_t)v; float f; std::memcpy(&f, &u, 4); return f; }
    case ttDouble: { double d; std::memcpy(&d, &v, 8); return d; }
    default: return (double)asSigned(v, type);
  }
}
}  // namespace

int64_t TLXTIFFIFDReader::ReadInteger(TLXStream& s, uint16_t tag, int64_t def, uint64_t index) const {
  auto* e = Find(tag);
  if (!e || index >= e->Count) return def;
  const int sz = LXTIFFTypeSize(e->Type);
  uint8_t buf[8];
  const uint8_t* p;
  if (e->IsInline) {
    p = e->Inline + index * sz;
  } else {
    const int64_t size = s.Size() - StreamBase;
    // Only the requested value is read, so picking one item from a long strip table does not load
    // the table.
    const uint64_t at = e->Offset + index * sz;
    if (at > (uint64_t)size || (uint64_t)size - at < (uint64_t)sz) return def;
    s.SetPosition(StreamBase + (int64_t)at);
    if (!s.ReadExact(buf, sz)) return def;
    p = buf;
  }
  const uint64_t v = Item(p, e->Type, 0);
  if (e->Type == ttRational || e->Type == ttSRational || e->Type == ttFloat || e->Type == ttDouble) {
    const double d = asDouble(v, e->Type);
    // The limit lies just under 2^63 (about 9.22e18), beyond which the conversion to int64_t would
    // be undefined.
    return std::isfinite(d) && std::fabs(d) < 9e18 ? (int64_t)d : def;
  }
  return asSigned(v, e->Type);
}

// Loads all values of the tag before picking one. Integer and float types work too, since asDouble
// converts them.
double TLXTIFFIFDReader::ReadRational(TLXStream& s, uint16_t tag, double def, uint64_t index) const {
  auto* e = Find(tag);
  if (!e || index >= e->Count) return def;
  auto raw = ReadRaw(s, *e);
  if (raw.empty()) return def;
  return asDouble(Item(raw.data(), e->Type, index), e->Type);
}

// The result is complete or empty: a missing tag, a count above maxCount or a failed read gives no
// partial list.
std::vector<int64_t> TLXTIFFIFDReader::ReadIntegers(TLXStream& s, uint16_t tag, uint64_t maxCount) const {
  auto* e = Find(tag);
  if (!e || e->Count == 0 || e->Count > maxCount) return {};
  auto raw = ReadRaw(s, *e);
  if (raw.empty()) return {};
  std::vector<int64_t> out((size_t)e->Count);
  const bool real = e->Type == ttRational || e->Type == ttSRational || e->Type == ttFloat || e->Type == ttDouble;
  for (uint64_t i = 0; i < e->Count; ++i) {
    const uint64_t v = Item(raw.data(), e->Type, i);
    if (real) {
      // Out-of-range and not-a-number values read as 0, as ReadInteger's default does.
      const double d = asDouble(v, e->Type);
      out[i] = std::isfinite(d) && std::fabs(d) < 9e18 ? (int64_t)d : 0;
    } else {
      out[i] = asSigned(v, e->Type);
    }
  }
  return out;
}

std::vector<double> TLXTIFFIFDReader::ReadRationals(TLXStream& s, uint16_t tag, uint64_t maxCount) const {
  auto* e = Find(tag);
  if (!e || e->Count == 0 || e->Count > maxCount) return {};
  auto raw = ReadRaw(s, *e);
  if (raw.empty()) return {};
  std::vector<double> out((size_t)e->Count);
  for (uint64_t i = 0; i < e->Count; ++i) out[i] = asDouble(Item(raw.data(), e->Type, i), e->Type);
  return out;
}

// The field type is not checked. Values over 16 MiB come back as an empty string.
std::string TLXTIFFIFDReader::ReadString(TLXStream& s, uint16_t tag) const {
  auto* e = Find(tag);
  if (!e) return {};
  auto raw = ReadRaw(s, *e, 1 << 24);
  std::string out(raw.begin(), raw.end());
  auto z = out.find('\0');
  if (z != std::string::npos) out.resize(z);
  return out;
}

std::string TLXTIFFIFDReader::ReadWideString(TLXStream& s, uint16_t tag) const {
  auto* e = Find(tag);
  if (!e) return {};
  auto raw = ReadRaw(s, *e, 1 << 24);
  std::string out;
  for (size_t i = 0; i + 1 < raw.size(); i += 2) {
    uint32_t c = raw[i] | (raw[i + 1] << 8);
    if (c == 0) break;
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < raw.size()) {
      uint32_t lo = raw[i + 2] | (raw[i + 3] << 8);
      // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as four UTF-8
      // bytes. The extra step of i uses up the second half.
      if (lo >= 0xDC00 && lo < 0xE000) { c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00); i += 2; }
    }
    if (c < 0x80) out += (char)c;
    else if (c < 0x800) { out += (char)(0xC0 | (c >> 6)); out += (char)(0x80 | (c & 63)); }
    else if (c < 0x10000) { out += (char)(0xE0 | (c >> 12)); out += (char)(0x80 | ((c >> 6) & 63)); out += (char)(0x80 | (c & 63)); }
    else { out += (char)(0xF0 | (c >> 18)); out += (char)(0x80 | ((c >> 12) & 63)); out += (char)(0x80 | ((c >> 6) & 63)); out += (char)(0x80 | (c & 63)); }
  }
  return out;
}

// ---- Writer --------------------------------------------------------------------------------

TLXTIFFIFDWriter::TLXTIFFIFDWriter(TLXStream& s, int64_t base, bool littleEndian, bool bigTIFF)
    : fS(s), fBase(base), fLittle(littleEndian), fBig(bigTIFF) {}

// Bits above the requested width are dropped. In two bytes, 42 becomes 2A 00 in little-endian
// order and 00 2A in big-endian.
void TLXTIFFIFDWriter::PutValue(std::vector<uint8_t>& out, uint64_t v, int bytes) const {
  for (int i = 0; i < bytes; ++i) {
    const int sh = fLittle ? 8 * i : 8 * (bytes - 1 - i);
    out.push_back((uint8_t)(v >> sh));
  }
}

void TLXTIFFIFDWriter::Remove(uint16_t tag) {
  fItems.erase(std::remove_if(fItems.begin(), fItems.end(), [&](const Item& i) { return i.tag == tag; }), fItems.end());
}

bool TLXTIFFIFDWriter::HasTag(uint16_t tag) const {
  for (auto& i : fItems)
    if (i.tag == tag) return true;
  return false;
}

// The other Add methods end here. Removing the tag first keeps it unique, so adding it again
// replaces the earlier value. Nothing reaches the stream before Write.
void TLXTIFFIFDWriter::AddRawEntry(uint16_t tag, int type, uint64_t count, const std::vector<uint8_t>& bytes) {
  Remove(tag);
  fItems.push_back(Item{tag, (uint16_t)type, count, bytes, 0});
}

void TLXTIFFIFDWriter::AddInts(uint16_t tag, int type, const std::vector<uint64_t>& values) {
  // An empty list adds nothing and leaves an earlier entry for the tag in place.
  if (values.empty()) return;
  std::vector<uint8_t> b;
  const int sz = LXTIFFTypeSize(type);
  for (uint64_t v : values) PutValue(b, v, sz);
  AddRawEntry(tag, type, values.size(), b);
}

// Values too large for the field are clamped to its maximum, magnitudes below 1e-10 and non-finite
// values become 0/1, and whole numbers get denominator 1.
void LXTIFFRational(double v, bool isSigned, uint32_t& num, uint32_t& den) {
  const double maxv = isSigned ? 2147483647.0 : 4294967295.0;
  const bool neg = v < 0;
  double a = std::fabs(v);
  if (!std::isfinite(a)) { num = 0; den = 1; return; }
  if (a >= maxv) { num = (uint32_t)maxv; den = 1; }
  else if (a < 1e-10) { num = 0; den = 1; }
  else if (a == std::floor(a)) { num = (uint32_t)a; den = 1; }
  else {
    // Continued fraction convergents h/k until the error is below 5e-9 or a term overflows.
    double h0 = 0, h1 = 1, k0 = 1, k1 = 0, x = a;
    // For 2.5 the first term 2 gives 2/1 and leaves 0.5; the next x is 2, giving (2 * 2 + 1) / (2
    // * 1 + 0) = 5/2, which is exact.
    for (int i = 0; i < 40; ++i) {
      const double t = std::floor(x);
      const double h2 = t * h1 + h0, k2 = t * k1 + k0;
      // Leaving before the update keeps the last fraction whose two parts both fit.
      if (h2 > maxv || k2 > maxv) break;
      h0 = h1; h1 = h2; k0 = k1; k1 = k2;
      if (std::fabs(a - h1 / k1) < 5e-9) break;
      const double f = x - t;
      // Nothing is left to expand, and 1 / f would blow up.
      if (f < 1e-15) break;
      x = 1 / f;
    }
    if (k1 == 0) { h1 = std::round(a); k1 = 1; }
    num = (uint32_t)h1;
    den = (uint32_t)k1;
  }
  // The negative numerator is stored as its two's complement bits; the signed maximum used above
  // guarantees that the negation fits.
  if (neg && isSigned) num = (uint32_t)(-(int32_t)num);
}

void TLXTIFFIFDWriter::AddRationals(uint16_t tag, int type, const std::vector<double>& values) {
  if (values.empty()) return;
  std::vector<uint8_t> b;
  for (double v : values) {
    uint32_t n, d;
    LXTIFFRational(v, type == ttSRational, n, d);
    PutValue(b, n, 4);
    PutValue(b, d, 4);
  }
  // The count is in rationals, not in 32-bit halves: two values give count 2 and 16 bytes.
  AddRawEntry(tag, type, values.size(), b);
}

void TLXTIFFIFDWriter::AddString(uint16_t tag, const std::string& text) {
  if (text.empty()) return;
  std::vector<uint8_t> b(text.begin(), text.end());
  b.push_back(0);
  // The terminating NUL is part of the count, so "abc" is stored with count 4.
  AddRawEntry(tag, ttAscii, b.size(), b);
}

void TLXTIFFIFDWriter::AddWideString(uint16_t tag, const std::string& s) {
  if (s.empty()) return;
  std::vector<uint8_t> b;
  for (size_t i = 0; i < s.size();) {
    uint32_t c = (uint8_t)s[i];
    int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // Strips the length marker from the lead byte: for a three-byte sequence, 0xFF >> 4 keeps the
    // low four bits.
    if (n > 1) c &= (0xFF >> (n + 1));
    for (int k = 1; k < n && i + k < s.size(); ++k) c = (c << 6) | ((uint8_t)s[i + k] & 63);
    i += n;
    // The low byte goes first whatever the writer's byte order, as ReadWideString expects; the
    // entry is typed as bytes, so readers do not swap it.
    auto put = [&](uint32_t u) { b.push_back((uint8_t)u); b.push_back((uint8_t)(u >> 8)); };
    if (c >= 0x10000) { c -= 0x10000; put(0xD800 + (c >> 10)); put(0xDC00 + (c & 1023)); }
    else put(c);
  }
  b.push_back(0);
  b.push_back(0);
  AddRawEntry(tag, ttByte, b.size(), b);
}

void TLXTIFFIFDWriter::AddBytes(uint16_t tag, int type, const void* data, size_t size) {
  if (size == 0) return;
  auto* p = static_cast<const uint8_t*>(data);
  // The size is given in bytes and converted to a count of values. The minimum of 1 avoids
  // dividing by zero for an unknown type.
  AddRawEntry(tag, type, size / std::max(1, LXTIFFTypeSize(type)), std::vector<uint8_t>(p, p + size));
}

// Failure sticks: after one failed write nothing more is written, and Write returns 0.
bool TLXTIFFIFDWriter::WriteBytes(const void* p, size_t n) {
  if (!fOk) return false;
  if (!fS.WriteAll(p, (int64_t)n)) fOk = false;
  return fOk;
}

uint64_t TLXTIFFIFDWriter::Here() { return (uint64_t)(fS.Position() - fBase); }

// Pads with one zero byte so that values and directories start on even offsets.
void TLXTIFFIFDWriter::Align() {
  if (Here() & 1) {
    const uint8_t z = 0;
    WriteBytes(&z, 1);
  }
}

uint64_t TLXTIFFIFDWriter::Write(uint64_t nextIFD, uint64_t* nextFieldPos) {
  // TIFF requires the entries in ascending tag order.
  std::stable_sort(fItems.begin(), fItems.end(), [](const Item& a, const Item& b) { return a.tag < b.tag; });
  const size_t inl = fBig ? 8 : 4;
  for (auto& it : fItems) {
    // Long values go out before the table because their offsets must be known when the entries are
    // encoded.
    if (it.bytes.size() > inl) {
      Align();
      it.offset = Here();
      WriteBytes(it.bytes.data(), it.bytes.size());
    }
  }
  Align();
  const uint64_t pos = Here();
  // Classic offsets have 32 bits. The values written above lie before pos, so this one check
  // covers their offsets too.
  if (!fBig && pos > 0xFFFFFFFFull) { fOk = false; return 0; }
  std::vector<uint8_t> b;
  PutValue(b, fItems.size(), fBig ? 8 : 2);
  for (auto& it : fItems) {
    PutValue(b, it.tag, 2);
    PutValue(b, it.type, 2);
    PutValue(b, it.count, fBig ? 8 : 4);
    if (it.bytes.size() > inl) {
      PutValue(b, it.offset, fBig ? 8 : 4);
    } else {
      std::vector<uint8_t> v = it.bytes;
      // Short values sit at the start of the field and are filled up with zeros, in both byte
      // orders.
      v.resize(inl, 0);
      b.insert(b.end(), v.begin(), v.end());
    }
  }
  // Taken before the next offset is appended, so it points at that field and can be given to
  // LXTIFFPatchOffset to link a later directory.
  if (nextFieldPos) *nextFieldPos = pos + b.size();
  PutValue(b, nextIFD, fBig ? 8 : 4);
  WriteBytes(b.data(), b.size());
  return fOk ? pos : 0;
}

bool LXTIFFWriteHeader(TLXStream& s, bool little, bool big, uint64_t firstIFD, uint64_t* fieldPos) {
  std::vector<uint8_t> b;
  // Used only for its byte-order encoding; the stream is written once, at the end.
  TLXTIFFIFDWriter w(s, 0, little, big);
  b.push_back(little ? 'I' : 'M');
  b.push_back(little ? 'I' : 'M');
  w.PutValue(b, big ? 43 : 42, 2);
  if (big) {
    w.PutValue(b, 8, 2);
    w.PutValue(b, 0, 2);
  }
  // This is 4 for classic TIFF and 8 for BigTIFF, counted from the start of the header.
  if (fieldPos) *fieldPos = b.size();
  w.PutValue(b, firstIFD, big ? 8 : 4);
  return s.WriteAll(b.data(), (int64_t)b.size());
}

// The flavour must match the one the field was written with, since it sets the width. The old
// position is restored even if the write fails, so appending can go on.
bool LXTIFFPatchOffset(TLXStream& s, int64_t base, uint64_t pos, uint64_t value, bool little, bool big) {
  const int64_t here = s.Position();
  std::vector<uint8_t> b;
  TLXTIFFIFDWriter w(s, base, little, big);
  w.PutValue(b, value, big ? 8 : 4);
  s.SetPosition(base + (int64_t)pos);
  const bool ok = s.WriteAll(b.data(), (int64_t)b.size());
  s.SetPosition(here);
  return ok;
}
