/*
 * Reads and writes Targa images. TGAReadImage checks the 18-byte header with parseHeader, reads
 * the image id and colour map, jumps to the end of the data for readExtension, and returns to the
 * pixels, which nextPixel unpacks one at a time into a row buffer before they are placed by the
 * origin bits. TGAWriteImage converts rows through TLXRowsAs, writes them top-down, raw or
 * run-length coded, and ends with the extension area and footer that readExtension looks for.
 * Colours are stored in blue, green, red order.
 */
#include "codecs/tga/tga.h"
#include "platform/byte_view.h"
#include "codecs/common/byte_source.h"
#include "codecs/common/rows_as.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Seventeen characters and a closing zero: the reader compares the 17, the writer copies all 18
// into the end of the 26-byte footer.
constexpr char kFooterSig[] = "TRUEVISION-XFILE.";
constexpr int kExtSize = 495;

void put16(std::vector<uint8_t>& v, unsigned x) { v.push_back(uint8_t(x)); v.push_back(uint8_t(x >> 8)); }

// The header fields unpacked by value: the file has 16-bit fields at odd offsets such as 3 and 5,
// which would not match this struct's layout.
struct Header {
  uint8_t idLen, mapType, type;
  uint16_t mapFirst, mapLen;
  uint8_t mapBits;
  uint16_t x, y, w, h;
  uint8_t bits, desc;
};

// Fills h, then refuses combinations the reader has no path for. Bit 3 of the type marks
// run-length coding, so type & 7 maps 9, 10 and 11 to the kinds 1 (mapped), 2 (true colour) and 3
// (grey). A true-colour file may still carry a colour map, whose entry size is checked too because
// the reader must read past it.
bool parseHeader(const uint8_t* b, Header& h) {
  h = {b[0], b[1], b[2], LXLE16(b + 3), LXLE16(b + 5), b[7], LXLE16(b + 8), LXLE16(b + 10), LXLE16(b + 12), LXLE16(b + 14), b[16], b[17]};
  const int base = h.type & 7;
  if (h.mapType > 1 || (h.type != 1 && h.type != 2 && h.type != 3 && h.type != 9 && h.type != 10 && h.type != 11)) return false;
  if (h.w == 0 || h.h == 0) return false;
  if (base == 1 && (h.mapType != 1 || (h.bits != 8 && h.bits != 16) || h.mapLen == 0)) return false;
  if (h.mapType == 1 && h.mapBits != 15 && h.mapBits != 16 && h.mapBits != 24 && h.mapBits != 32) return false;
  if (base == 2 && h.bits != 15 && h.bits != 16 && h.bits != 24 && h.bits != 32) return false;
  if (base == 3 && h.bits != 8 && h.bits != 16) return false;
  return true;
}

// A 15/16-bit pixel (x RRRRRGG GGGBBBBB, little-endian) with five-bit fields widened.
TRGBA from555(uint16_t v) {
  // Repeats the top three bits at the bottom, so 31 becomes 255, not 248, and 16 becomes 132.
  auto widen = [](unsigned c) { return uint8_t((c << 3) | (c >> 2)); };
  return {widen(v & 31), widen((v >> 5) & 31), widen((v >> 10) & 31), uint8_t(v & 0x8000 ? 255 : 0)};
}

std::string fixedText(const uint8_t* p, size_t n) {
  size_t len = 0;
  while (len < n && p[len]) ++len;
  std::string s((const char*)p, len);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The extension area of a version 2 file, when the footer names one inside the file.
void readExtension(TLXStream& s, int64_t start, int64_t size, TIOParams& params, int& attributes) {
  if (size < 26 + 18) return;
  uint8_t foot[26];
  s.SetPosition(start + size - 26);
  if (!s.ReadExact(foot, 26) || std::memcmp(foot + 8, kFooterSig, 17) != 0) return;
  const uint32_t ext = LXLE32(foot);
  // The offset counts from the image's start and must leave room for the 495-byte area before the
  // footer; below 18 it would lie in the header, and 0 names no area.
  if (ext < 18 || int64_t(ext) + kExtSize > size - 26) return;
  uint8_t e[kExtSize];
  s.SetPosition(start + ext);
  if (!s.ReadExact(e, kExtSize) || LXLE16(e) < kExtSize) return;
  params.TGA_Author = fixedText(e + 2, 41);
  params.TGA_Descriptor = fixedText(e + 43, 324);
  const int mo = LXLE16(e + 367), d = LXLE16(e + 369), y = LXLE16(e + 371);
  if (mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && y >= 1900 && y <= 9999) {
    // Days since 1899-12-30 by the civil calendar.
    auto days = [](int yy, int mm, int dd) {
      // The year is taken to start in March, which puts a leap day last; the fixed offset cancels
      // in the subtraction below. 2000-01-01 gives 36526, and at noon TGA_Date is 36526.5.
      yy -= mm <= 2;
      const int era = yy / 400, yoe = yy - era * 400;
      const int doy = (153 * (mm + (mm > 2 ? -3 : 9)) + 2) / 5 + dd - 1;
      return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
    };
    const int hh = std::min<int>(LXLE16(e + 373), 23), mi = std::min<int>(LXLE16(e + 375), 59), ss = std::min<int>(LXLE16(e + 377), 59);
    params.TGA_Date = days(y, mo, d) - days(1899, 12, 30) + (hh * 3600 + mi * 60 + ss) / 86400.0;
  }
  // A zero denominator means the value is not given, so the one in params stays.
  if (LXLE16(e + 476)) params.TGA_AspectRatio = double(LXLE16(e + 474)) / LXLE16(e + 476);
  if (LXLE16(e + 480)) params.TGA_Gamma = double(LXLE16(e + 478)) / LXLE16(e + 480);
  attributes = e[494];
}

}  // namespace

bool TGAReadImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr, bool paramsOnly) {
  const int64_t start = s.Position(), size = s.Remaining();
  uint8_t hb[18];
  Header h;
  if (size < 18 || !s.ReadExact(hb, 18) || !parseHeader(hb, h)) { pr.Fail("not a Targa image"); return false; }
  std::string why;
  if (!LXCheckImageSize(h.w, h.h, &why)) { pr.Fail(why, LXImageSizeResult(h.w, h.h)); return false; }
  const int base = h.type & 7;
  const bool rle = h.type >= 9;
  std::string id(h.idLen, '\0');
  // All idLen bytes must be consumed even if a zero ends the text earlier, because the colour map
  // or the pixels follow them.
  if (h.idLen && !s.ReadExact(id.data(), h.idLen)) { pr.Fail("the Targa header is cut short", TLXResult::Incomplete); return false; }
  const size_t nul = id.find('\0');
  if (nul != std::string::npos) id.resize(nul);

  std::vector<TRGBA> map;
  if (h.mapType == 1) {
    const int eb = (h.mapBits + 7) / 8;
    std::vector<uint8_t> raw((size_t)h.mapLen * eb);
    if (!s.ReadExact(raw.data(), (int64_t)raw.size())) { pr.Fail("the Targa colour map is cut short", TLXResult::Incomplete); return false; }
    map.resize(h.mapLen);
    for (size_t i = 0; i < map.size(); ++i) {
      const uint8_t* p = &raw[i * eb];
      if (eb == 2) map[i] = from555(LXLE16(p));
      else map[i] = {p[0], p[1], p[2], uint8_t(eb == 4 ? p[3] : 255)};
    }
  }
  const int64_t dataStart = s.Position();
  int attributes = -1;
  readExtension(s, start, size, params, attributes);
  s.SetPosition(dataStart);

  const int alphaBits = h.desc & 15;
  // Alpha as the descriptor declares it, unless the extension area says the bits mean nothing.
  bool hasAlpha = alphaBits > 0 && (h.bits == 32 || h.bits == 16 || (base == 1 && (h.mapBits == 32 || h.mapBits == 16)));
  // 16-bit grey pixels are read as a grey byte followed by an alpha byte, whatever the
  // descriptor's alpha count.
  if (base == 3 && h.bits == 16) hasAlpha = true;
  // attributes stays -1 without an extension area, and then the choice made above stands; 3 and
  // higher also keep the alpha.
  if (attributes == 0 || attributes == 1 || attributes == 2) hasAlpha = false;

  params.Width = params.OriginalWidth = h.w;
  params.Height = params.OriginalHeight = h.h;
  params.ImageCount = 1;
  params.TGA_XPos = h.x;
  params.TGA_YPos = h.y;
  params.TGA_Compressed = rle;
  params.TGA_ImageName = id;
  params.TGA_GrayLevel = base == 3;
  params.BitsPerSample = 8;
  params.SamplesPerPixel = base == 3 ? 1 : 3;
  if (hasAlpha) params.SamplesPerPixel += 1;
  if (base == 1) {
    params.ColorMap.clear();
    for (size_t i = 0; i < std::min<size_t>(map.size(), 256); ++i) params.ColorMap.push_back({map[i].b, map[i].g, map[i].r});
    params.ColorMapCount = (int)params.ColorMap.size();
    params.SamplesPerPixel = hasAlpha ? 2 : 1;
  }
  if (paramsOnly) return true;

  const int bpp = (h.bits + 7) / 8;
  const int64_t pixels = int64_t(h.w) * h.h;
  const int64_t left = size - (dataStart - start);
  // Raw data must hold the pixels; a run packet covers at most 128 of them.
  const int64_t least = rle ? pixels / 128 * (1 + bpp) : pixels * bpp;
  // Only an eighth of the least size is demanded, enough to refuse a tiny file that claims a huge
  // image before memory is allocated for it. A raw 640 x 480 image at 24 bits needs 921600 bytes,
  // so fewer than 115201 are refused here; other shortfalls show up in the row loop.
  if (left < least / 8 + 1) { pr.Fail("the Targa data are far too short for the image size", TLXResult::Incomplete); return false; }

  const bool palettedOut = base == 1 && params.NativePixelFormat && h.bits == 8 && map.size() <= 256 && !hasAlpha;
  const TLXPixelFormat pf = base == 3 ? lx8g : palettedOut ? lx8p : lx24RGB;
  if (!bmp.Allocate(h.w, h.h, pf)) { pr.Fail("cannot allocate the Targa image", TLXResult::NoMemory); return false; }
  if (palettedOut)
    for (size_t i = 0; i < map.size(); ++i) bmp.SetPalette(int(i), {map[i].b, map[i].g, map[i].r});
  TLXBitmap* alpha = hasAlpha ? bmp.AlphaChannel() : nullptr;

  TLXByteSource src(s, left);
  const bool topDown = h.desc & 0x20, rightToLeft = h.desc & 0x10;
  std::vector<uint8_t> px((size_t)h.w * bpp);
  uint8_t run[4] = {0, 0, 0, 0};
  int runLeft = 0, rawLeft = 0;
  bool complete = true;
  // Next pixel's bytes from the data, through run packets (which may cross rows).
  auto nextPixel = [&](uint8_t* out) {
    if (!rle) return src.Read(out, (size_t)bpp) == (size_t)bpp;
    // Both counts are used up, so a packet byte comes next: 0x83 repeats one pixel 4 times, 0x03
    // announces 4 literal pixels.
    if (runLeft == 0 && rawLeft == 0) {
      const int c = src.Get();
      if (c < 0) return false;
      if (c & 0x80) {
        runLeft = (c & 0x7F) + 1;
        if (src.Read(run, (size_t)bpp) != (size_t)bpp) return false;
      } else {
        rawLeft = c + 1;
      }
    }
    if (runLeft) { std::memcpy(out, run, (size_t)bpp); --runLeft; return true; }
    --rawLeft;
    return src.Read(out, (size_t)bpp) == (size_t)bpp;
  };
  for (int i = 0; i < h.h && complete; ++i) {
    for (int x = 0; x < h.w; ++x)
      if (!nextPixel(&px[(size_t)x * bpp])) { complete = false; break; }
    if (!complete) break;
    const int y = topDown ? i : h.h - 1 - i;
    uint8_t* row = static_cast<uint8_t*>(bmp.GetScanline(y));
    uint8_t* a = alpha ? static_cast<uint8_t*>(alpha->GetScanline(y)) : nullptr;
    for (int x = 0; x < h.w; ++x) {
      const int dx = rightToLeft ? h.w - 1 - x : x;
      const uint8_t* p = &px[(size_t)x * bpp];
      TRGBA c;
      if (base == 3) {
        row[dx] = p[0];
        if (a) a[dx] = bpp == 2 ? p[1] : 255;
        continue;
      }
      if (base == 1) {
        const unsigned idx = bpp == 2 ? LXLE16(p) : p[0];
        // An index counts from mapFirst: with mapFirst 16, index 20 is entry 4. An index below
        // mapFirst gets map.size(), which fails both range tests below and ends up as entry 0 or
        // opaque black.
        const unsigned k = idx >= h.mapFirst ? idx - h.mapFirst : map.size();
        if (palettedOut) { row[dx] = uint8_t(k < map.size() ? k : 0); continue; }
        c = k < map.size() ? map[k] : TRGBA{0, 0, 0, 255};
      } else if (bpp == 2) {
        c = from555(LXLE16(p));
      } else {
        c = {p[0], p[1], p[2], uint8_t(bpp == 4 ? p[3] : 255)};
      }
      row[3 * dx] = c.b;
      row[3 * dx + 1] = c.g;
      row[3 * dx + 2] = c.r;
      if (a) a[dx] = c.a;
    }
    if (!pr.Report(100.0 * (i + 1) / h.h)) return false;
  }
  if (!complete) {
    pr.Fail("the Targa data end before the last row", TLXResult::Incomplete);
    return false;
  }
  return true;
}

bool TGAWriteImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr) {
  if (bmp.IsEmpty()) { pr.Fail("nothing to write"); return false; }
  const int w = bmp.Width(), ht = bmp.Height();
  if (w > 65535 || ht > 65535) { pr.Fail("a Targa image is at most 65535 pixels on a side"); return false; }
  TLXBitmap* alpha = bmp.HasAlphaChannel() ? bmp.AlphaChannelOpt() : nullptr;
  const TLXPixelFormat src = bmp.PixelFormat();
  // An alpha channel rules out both one-byte forms, so a grey or palette image with alpha goes out
  // as 32-bit colour.
  const bool grey = (src == lx1g || src == lx8g || src == lx16g) && !alpha;
  const bool mapped = src == lx8p && !alpha;
  const TLXPixelFormat pf = grey ? lx8g : mapped ? lx8p : lx24RGB;
  TLXRowsAs rows(bmp, pf);
  if (!rows.Ok()) { pr.Fail("cannot convert the image"); return false; }
  const bool rle = params.TGA_Compressed;
  const int bpp = grey || mapped ? 1 : alpha ? 4 : 3;

  std::vector<uint8_t> head;
  const std::string id = params.TGA_ImageName.substr(0, 255);
  head.push_back(uint8_t(id.size()));
  head.push_back(mapped ? 1 : 0);
  head.push_back(uint8_t((grey ? 3 : mapped ? 1 : 2) + (rle ? 8 : 0)));
  // parseHeader refuses a mapped file with an empty map, so at least one entry is written.
  const int mapLen = mapped ? std::max(1, std::min(256, rows.Bitmap().GetPaletteLen())) : 0;
  put16(head, 0);
  put16(head, unsigned(mapLen));
  head.push_back(mapped ? 24 : 0);
  put16(head, unsigned(std::clamp(params.TGA_XPos, 0, 65535)));
  put16(head, unsigned(std::clamp(params.TGA_YPos, 0, 65535)));
  put16(head, unsigned(w));
  put16(head, unsigned(ht));
  head.push_back(uint8_t(bpp * 8));
  // The low four bits give the number of alpha bits; the reader ignores a fourth byte when they
  // are 0.
  head.push_back(uint8_t(0x20 | (alpha ? 8 : 0)));  // rows top-down
  head.insert(head.end(), id.begin(), id.end());
  for (int i = 0; i < mapLen; ++i) {
    const TRGB c = rows.Bitmap().GetPalette(i);
    head.push_back(c.b); head.push_back(c.g); head.push_back(c.r);
  }
  if (!s.WriteAll(head.data(), (int64_t)head.size())) { pr.Fail("cannot write the file"); return false; }

  std::vector<uint8_t> px((size_t)w * bpp), out;
  out.reserve(px.size() + px.size() / 64 + 2);
  for (int y = 0; y < ht; ++y) {
    const uint8_t* row = rows.Row(y);
    if (bpp == 4) {
      const uint8_t* a = static_cast<const uint8_t*>(alpha->GetScanline(y));
      for (int x = 0; x < w; ++x) {
        std::memcpy(&px[(size_t)x * 4], row + 3 * x, 3);
        px[(size_t)x * 4 + 3] = a[x];
      }
    } else {
      std::memcpy(px.data(), row, px.size());
    }
    out.clear();
    if (!rle) {
      out = px;
    } else {
      // Packets of runs (2 or more equal pixels) and literals, each within the row.
      int x = 0;
      while (x < w) {
        int n = 1;
        while (x + n < w && n < 128 && std::memcmp(&px[size_t(x) * bpp], &px[size_t(x + n) * bpp], size_t(bpp)) == 0) ++n;
        if (n >= 2) {
          out.push_back(uint8_t(0x80 | (n - 1)));
          out.insert(out.end(), &px[size_t(x) * bpp], &px[size_t(x) * bpp] + bpp);
          x += n;
          continue;
        }
        // The literal run grows until the pixel after it equals its successor, leaving that pair
        // to a run packet. For A B C C C this writes 0x01 A B, then 0x82 C. The row's last pixel
        // has no successor to compare, so it can join the literal.
        int lit = 1;
        while (x + lit < w && lit < 128 &&
               !(x + lit + 1 < w && std::memcmp(&px[size_t(x + lit) * bpp], &px[size_t(x + lit + 1) * bpp], size_t(bpp)) == 0))
          ++lit;
        out.push_back(uint8_t(lit - 1));
        out.insert(out.end(), &px[size_t(x) * bpp], &px[size_t(x + lit) * bpp]);
        x += lit;
      }
    }
    if (!s.WriteAll(out.data(), (int64_t)out.size())) { pr.Fail("cannot write the file"); return false; }
    if (!pr.Report(100.0 * (y + 1) / ht)) return false;
  }

  // Version 2 extension area and footer: author, comments, date, aspect ratio, gamma, alpha kind.
  const int64_t extAt = s.Position();
  std::vector<uint8_t> ext(kExtSize, 0);
  ext[0] = uint8_t(kExtSize);
  ext[1] = uint8_t(kExtSize >> 8);
  // Copies at most n - 1 bytes, so the zero fill leaves a closing zero.
  auto text = [&](size_t at, const std::string& t, size_t n) { std::memcpy(&ext[at], t.data(), std::min(t.size(), n - 1)); };
  text(2, params.TGA_Author, 41);
  text(43, params.TGA_Descriptor, 324);
  {
    const double days = std::floor(params.TGA_Date);
    // Civil date from the day count (days since 1970-01-01 shifted to 0000-03-01).
    const long z = long(days) - 25569 + 719468;
    // The inverse of days in readExtension, with years again starting in March. For 36526.5, z is
    // 730425, which gives era 4, year 399 of it, day 306 and so 2000-01-01, and secs is 43200.
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const long d = doy - (153 * mp + 2) / 5 + 1, m = mp < 10 ? mp + 3 : mp - 9, yy = yoe + era * 400 + (m <= 2);
    const int secs = int(std::lround((params.TGA_Date - days) * 86400)) % 86400;
    // The reader takes years from 1900 to 9999 only. TGA_Date 0 is 1899-12-30, so it leaves the
    // date fields zero, which the reader skips.
    if (yy >= 1900 && yy <= 9999) {
      const unsigned f[6] = {unsigned(m), unsigned(d), unsigned(yy), unsigned(secs / 3600), unsigned(secs / 60 % 60), unsigned(secs % 60)};
      for (int i = 0; i < 6; ++i) { ext[367 + 2 * i] = uint8_t(f[i]); ext[368 + 2 * i] = uint8_t(f[i] >> 8); }
    }
  }
  auto ratio = [&](size_t at, double v) {
    // The negated test also turns away NaN; the fields then stay zero, and the zero denominator
    // tells the reader there is no value.
    if (!(v > 0) || v > 65535) return;
    // Denominator 1000 keeps three decimals, 2.2 becoming 2200 / 1000; below 1, 65535 gives finer
    // steps, 0.5 becoming 32768 / 65535.
    const unsigned den = v >= 1 ? 1000 : 65535, num = unsigned(std::lround(std::min(65535.0, v * den)));
    ext[at] = uint8_t(num); ext[at + 1] = uint8_t(num >> 8); ext[at + 2] = uint8_t(den); ext[at + 3] = uint8_t(den >> 8);
  };
  ratio(474, params.TGA_AspectRatio);
  ratio(478, params.TGA_Gamma);
  // The reader drops alpha for kinds 0, 1 and 2, so 3 is needed for the channel to come back.
  ext[494] = alpha ? 3 : 0;
  std::vector<uint8_t> foot(26, 0);
  foot[0] = uint8_t(extAt); foot[1] = uint8_t(extAt >> 8); foot[2] = uint8_t(extAt >> 16); foot[3] = uint8_t(extAt >> 24);
  std::memcpy(&foot[8], kFooterSig, 18);
  if (extAt > 0xFFFFFFFFLL || !s.WriteAll(ext.data(), (int64_t)ext.size()) || !s.WriteAll(foot.data(), 26)) {
    pr.Fail("cannot write the file");
    return false;
  }
  return true;
}
