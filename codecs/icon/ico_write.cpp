/*
 * Writes icon and cursor files from one bitmap in several sizes, from a list of images, or by
 * copying entries of an existing file. The first two ways build a list of Jobs, each with a
 * bitmap, a depth and params, and writeJobs encodes them as DIB or PNG behind a directory.
 * ICOCopyImages moves the stored bytes without decoding them. Each way assembles the whole file in
 * memory and writes it in one call at the end, so an earlier failure leaves the output stream
 * untouched.
 */
#include "codecs/gif/palette_reduce.h"
#include "codecs/icon/ico.h"
#include "model/convert.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

void put16(std::vector<uint8_t>& o, int v) { o.push_back(uint8_t(v)); o.push_back(uint8_t(v >> 8)); }
void put32(std::vector<uint8_t>& o, uint32_t v) { for (int i = 0; i < 4; ++i) o.push_back(uint8_t(v >> (8 * i))); }
// Overwrites bytes that must already exist, low byte first; put32 appends instead.
void set32(std::vector<uint8_t>& o, size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) o[at + i] = uint8_t(v >> (8 * i)); }
void set16(std::vector<uint8_t>& o, size_t at, int v) { o[at] = uint8_t(v); o[at + 1] = uint8_t(v >> 8); }

// A null row means no alpha channel. Any value below 255, even 254, counts as transparent in the
// AND mask.
bool opaqueAt(const uint8_t* a, int x) { return !a || a[x] == 255; }

// The DIB of one image: header, palette, colour rows and AND mask, rows bottom-up.
bool encodeDib(TLXBitmap& img, int bits, const TIOParams& p, std::vector<uint8_t>& o, std::string& why) {
  const int w = img.Width(), h = img.Height();
  TLXBitmap* alpha = img.AlphaChannelOpt();
  TRGB pal[256]{};
  int palCount = bits <= 8 ? 1 << bits : 0;
  std::vector<uint8_t> idx;
  TLXBitmap rgb;
  TLXBitmap* src = &img;
  // Everything but a 1-bit image for a 1-bit entry goes through RGB, since the 24-bit and 32-bit
  // rows are copied from src as 3-byte pixels.
  if (img.PixelFormat() != lx24RGB && !(bits == 1 && img.PixelFormat() == lx1g)) {
    if (!LXConvertTo(img, rgb, lx24RGB, img.DefaultDitherMethod())) { why = "cannot convert the icon image to RGB"; return false; }
    src = &rgb;
  }
  if (bits == 1) {
    TLXBitmap one;
    TLXBitmap* b1 = src;
    if (src->PixelFormat() != lx1g) {
      if (!LXConvertTo(*src, one, lx1g, img.DefaultDitherMethod())) { why = "cannot convert the icon image to 1 bit"; return false; }
      b1 = &one;
    }
    idx.resize((size_t)w * h);
    for (int y = 0; y < h; ++y) {
      auto* r = static_cast<const uint8_t*>(b1->GetScanline(y));
      for (int x = 0; x < w; ++x) idx[(size_t)y * w + x] = (r[x >> 3] >> (7 - (x & 7))) & 1;
    }
    pal[1] = TRGB{255, 255, 255};
  } else if (bits <= 8) {
    // Index 0 (black) is kept for transparent pixels, so the AND mask shows the screen through.
    int colours = (1 << bits) - 1;
    bool done = false;
    if (img.PixelFormat() == lx8p) {
      int maxIdx = 0;
      for (int y = 0; y < h; ++y) {
        auto* r = static_cast<const uint8_t*>(img.GetScanline(y));
        for (int x = 0; x < w; ++x) maxIdx = std::max<int>(maxIdx, r[x]);
      }
      // The image's own palette is kept if its indices still fit after moving up by one: at 8 bits
      // the highest may be 254, which becomes 255. Otherwise the colours are reduced from the RGB
      // copy.
      if (maxIdx < colours) {
        idx.resize((size_t)w * h);
        for (int y = 0; y < h; ++y) {
          auto* r = static_cast<const uint8_t*>(img.GetScanline(y));
          for (int x = 0; x < w; ++x) idx[(size_t)y * w + x] = uint8_t(r[x] + 1);
        }
        for (int i = 0; i < colours; ++i) pal[i + 1] = img.GetPalette(i);
        done = true;
      }
    }
    if (!done) {
      TLXReducedImage red;
      if (!LXReducePalette(*src, colours, alpha, red)) { why = "cannot build the icon palette"; return false; }
      idx = std::move(red.index);
      for (auto& v : idx) v = uint8_t(v + 1);
      for (size_t i = 0; i < red.palette.size(); ++i) pal[i + 1] = red.palette[i];
    }
    // Runs after either palette path, once the indices have been shifted, so that 0 can only mean
    // the reserved black.
    for (int y = 0; y < h; ++y) {
      auto* a = alpha ? static_cast<const uint8_t*>(alpha->GetScanline(y)) : nullptr;
      for (int x = 0; x < w; ++x) if (!opaqueAt(a, x)) idx[(size_t)y * w + x] = 0;
    }
  }
  const size_t xorRow = (((size_t)w * bits + 31) / 32) * 4, andRow = (((size_t)w + 31) / 32) * 4;
  put32(o, 40);
  put32(o, (uint32_t)w);
  // The stored height counts colour rows and mask rows together, so a 32-pixel image stores 64;
  // parseDib halves it again.
  put32(o, (uint32_t)(h * 2));
  put16(o, 1);
  put16(o, bits);
  put32(o, 0);
  // For 32 by 32 pixels at 32 bits: (128 + 4) * 32 = 4224 bytes, without the header.
  put32(o, (uint32_t)((xorRow + andRow) * h));
  // Resolution fields stay 0, as icon readers expect.
  put32(o, 0);
  put32(o, 0);
  put32(o, 0);
  put32(o, 0);
  for (int i = 0; i < palCount; ++i) { o.push_back(pal[i].b); o.push_back(pal[i].g); o.push_back(pal[i].r); o.push_back(0); }
  std::vector<uint8_t> row(xorRow);
  for (int y = h - 1; y >= 0; --y) {
    // The cases below set bits with |= or skip transparent pixels, so the row must start at 0.
    std::fill(row.begin(), row.end(), 0);
    auto* r = static_cast<const uint8_t*>(src->GetScanline(y));
    auto* a = alpha ? static_cast<const uint8_t*>(alpha->GetScanline(y)) : nullptr;
    for (int x = 0; x < w; ++x) {
      switch (bits) {
        case 1: if (idx[(size_t)y * w + x]) row[x >> 3] |= uint8_t(0x80 >> (x & 7)); break;
        case 4: row[x >> 1] |= uint8_t(idx[(size_t)y * w + x] << ((x & 1) ? 0 : 4)); break;
        case 8: row[x] = idx[(size_t)y * w + x]; break;
        case 24:
          // Transparent pixels are black, so that the AND mask leaves the screen as it is.
          if (opaqueAt(a, x)) std::memcpy(&row[x * 3], r + x * 3, 3);
          break;
        default:
          // The colour is kept under transparent pixels here, as the alpha byte carries the
          // transparency. The AND mask is still written, and readDibEntry falls back on it when
          // all alpha bytes are 0.
          std::memcpy(&row[x * 4], r + x * 3, 3);
          row[x * 4 + 3] = a ? a[x] : 255;
      }
    }
    o.insert(o.end(), row.begin(), row.end());
  }
  std::vector<uint8_t> m(andRow);
  for (int y = h - 1; y >= 0; --y) {
    std::fill(m.begin(), m.end(), 0);
    auto* a = alpha ? static_cast<const uint8_t*>(alpha->GetScanline(y)) : nullptr;
    for (int x = 0; x < w; ++x) if (!opaqueAt(a, x)) m[x >> 3] |= uint8_t(0x80 >> (x & 7));
    o.insert(o.end(), m.begin(), m.end());
  }
  return true;
}

// The PNG codec works on a copy, so dropping the alpha channel for 24 bits leaves the caller's
// image alone. It also reports to a progress record of its own, whose error text goes into why for
// writeJobs to report.
bool encodePng(TLXBitmap& img, int bits, const TIOParams& p, std::vector<uint8_t>& o, std::string& why) {
  const TLXCodec* png = LXFindCodec(fmtPNG);
  if (!png || !png->Write) { why = "PNG icon images need the PNG codec, which this build lacks"; return false; }
  TIOParams pp;
  pp.DpiX = p.DpiX;
  pp.DpiY = p.DpiY;
  pp.BitsPerSample = bits <= 8 ? bits : 8;
  pp.SamplesPerPixel = bits <= 8 ? 1 : bits == 32 ? 4 : 3;
  TLXBitmap copy;
  copy.Assign(img);
  if (bits == 24) copy.RemoveAlphaChannel();
  TLXMemoryStream m;
  TLXLocalProgress inner;
  if (!png->Write(m, copy, pp, inner.rec) || inner.aborting) { why = inner.error.empty() ? "cannot encode the PNG icon image" : inner.error; return false; }
  o = std::move(m.Bytes());
  return true;
}

// bmp is borrowed: the vector that holds the bitmaps must outlive the jobs and must not grow once
// they point into it.
struct Job { TLXBitmap* bmp; int bits; TIOParams params; };

bool writeJobs(TLXStream& s, std::vector<Job>& jobs, TLXIconKind kind, TProgressRec& pr) {
  const size_t n = jobs.size();
  if (n == 0) { pr.Fail("nothing to write: no icon image"); return false; }
  // The directory stores the count in 16 bits.
  if (n > 65535) { pr.Fail("too many icon images"); return false; }
  std::vector<uint8_t> out;
  put16(out, 0);
  put16(out, kind);
  put16(out, (int)n);
  // Reserves the whole directory as zeros; each entry is filled in once its image is encoded and
  // its size known.
  out.resize(6 + 16 * n, 0);
  for (size_t i = 0; i < n; ++i) {
    Job& j = jobs[i];
    TLXBitmap& img = *j.bmp;
    const int w = img.Width(), h = img.Height();
    if (w > 256 || h > 256) { pr.Fail("icon images are at most 256 pixels wide and high"); return false; }
    std::vector<uint8_t> data;
    std::string why;
    bool ok = j.params.ICO_Format == lxifPNG ? encodePng(img, j.bits, j.params, data, why) : encodeDib(img, j.bits, j.params, data, why);
    if (!ok) { pr.Fail(why); return false; }
    size_t e = 6 + 16 * i;
    out[e] = uint8_t(w == 256 ? 0 : w);
    out[e + 1] = uint8_t(h == 256 ? 0 : h);
    // Colour count: 2 or 16 for palette images, 0 for 256 colours and more.
    out[e + 2] = uint8_t(j.bits < 8 ? 1 << j.bits : 0);
    if (kind == lxCursor) {
      // A cursor's hot spot takes the place of planes and bit count.
      set16(out, e + 4, j.params.CUR_XHotSpot);
      set16(out, e + 6, j.params.CUR_YHotSpot);
    } else {
      set16(out, e + 4, 1);
      set16(out, e + 6, j.bits);
    }
    set32(out, e + 8, (uint32_t)data.size());
    // Must be taken before the data are appended, since the end of the file so far is where this
    // image starts. With two 32 by 32 images at 32 bits, the first starts at 6 + 32 = 38 and,
    // being 4264 bytes long, puts the second at 4302.
    set32(out, e + 12, (uint32_t)out.size());
    out.insert(out.end(), data.begin(), data.end());
    if (!pr.Report(100.0 * (i + 1) / n)) return false;
  }
  if (!s.WriteAll(out.data(), (int64_t)out.size())) { pr.Fail("cannot write the icon file"); return false; }
  return true;
}

// Depth of an entry: the requested one, or for 0 the product from the params, brought to 1, 4, 8,
// 24 or 32. For example 16 * 3 = 48 gives 24 and 16 * 4 = 64 gives 32.
int depthOf(TLXBitmap& bmp, const TIOParams& p, int requested) {
  int b = requested;
  if (b == 0) b = p.BitsPerSample * p.SamplesPerPixel;
  if (b == 15 || b == 16 || b == 48) b = 24;
  if (b == 64) b = 32;
  if (b != 1 && b != 4 && b != 8 && b != 24 && b != 32) b = 24;
  return b;
}

bool hasTransparency(TLXBitmap& bmp) {
  TLXBitmap* a = bmp.AlphaChannelOpt();
  if (!a) return false;
  for (int y = 0; y < a->Height(); ++y) {
    auto* r = static_cast<const uint8_t*>(a->GetScanline(y));
    for (int x = 0; x < a->Width(); ++x) if (r[x] != 255) return true;
  }
  return false;
}

// Takes sizes from ICO_Sizes up to the first one without a width. If there are none, the bitmap is
// written at its own size and at a depth that fits its format, 32 bits only if some pixel is
// transparent.
bool writeSized(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr, TLXIconKind kind) {
  std::vector<TIOICOSize> sizes;
  std::vector<int> bits;
  for (int i = 0; i < LX_ICO_MAXSIZES && params.ICO_Sizes[i].Width > 0; ++i) {
    sizes.push_back(params.ICO_Sizes[i]);
    bits.push_back(params.ICO_BitCount[i]);
  }
  if (sizes.empty()) {
    sizes.push_back(TIOICOSize{bmp.Width(), bmp.Height()});
    int own = bmp.PixelFormat() == lx1g ? 1 : bmp.PixelFormat() == lx8p ? 8 : hasTransparency(bmp) ? 32 : 24;
    bits.push_back(own);
  }
  return ICOWriteImages(s, bmp, params, bits, sizes, pr, kind);
}

}  // namespace

bool ICOWriteImages(TLXStream& s, TLXBitmap& bmp, TIOParams& params, const std::vector<int>& bitCounts,
                    const std::vector<TIOICOSize>& sizes, TProgressRec& pr, TLXIconKind kind) {
  try {
    if (bmp.IsEmpty()) { pr.Fail("nothing to write: the bitmap is empty"); return false; }
    // Sized up front, because the jobs keep pointers to its elements.
    std::vector<TLXBitmap> imgs(sizes.size());
    std::vector<Job> jobs;
    for (size_t i = 0; i < sizes.size(); ++i) {
      // A size without a height is square.
      int w = sizes[i].Width, h = sizes[i].Height > 0 ? sizes[i].Height : sizes[i].Width;
      if (w <= 0 || w > 256 || h > 256) {
        pr.Fail("icon images are 1 to 256 pixels wide and high (this one is " + std::to_string(w) + "x" + std::to_string(h) +
                "; choose the icon sizes to make from it, such as 16,32,48,256)");
        return false;
      }
      // A size with no matching bit count gets 0, which makes depthOf use the params.
      int b = depthOf(bmp, params, i < bitCounts.size() ? bitCounts[i] : 0);
      if (w == bmp.Width() && h == bmp.Height()) imgs[i].Assign(bmp);
      else if (!LXIconResample(bmp, w, h, imgs[i])) { pr.Fail("cannot resample the icon image"); return false; }
      jobs.push_back(Job{&imgs[i], b, params});
      if (kind == lxCursor) {
        // The hot spot points at the same place of a resized image, and always inside it.
        TIOParams& jp = jobs.back().params;
        // Hot spot 10 in a 32-pixel image moves to 10 * 48 / 32 = 15 at 48 pixels; 40 would move
        // to 60 and is held at 47.
        jp.CUR_XHotSpot = std::clamp((int)((int64_t)std::max(params.CUR_XHotSpot, 0) * w / bmp.Width()), 0, w - 1);
        jp.CUR_YHotSpot = std::clamp((int)((int64_t)std::max(params.CUR_YHotSpot, 0) * h / bmp.Height()), 0, h - 1);
      }
    }
    return writeJobs(s, jobs, kind, pr);
  } catch (const std::bad_alloc&) {
    pr.Fail("out of memory writing the icon file", TLXResult::NoMemory);
    return false;
  }
}

bool LXICOWrite(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr) { return writeSized(s, bmp, params, pr, lxIcon); }
bool LXCURWrite(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr) { return writeSized(s, bmp, params, pr, lxCursor); }

// Writes the images at their own sizes, without resampling, so writeJobs refuses one above 256
// pixels. The result is always an icon, never a cursor.
bool ICOWriteList(TLXStream& s, TLXImageSource& src, TProgressRec& pr) {
  try {
    const int n = src.Count();
    std::vector<TLXBitmap> imgs((size_t)std::max(n, 0));
    std::vector<Job> jobs;
    for (int i = 0; i < n; ++i) {
      TIOParams p;
      if (!src.GetImage(i, imgs[i], p)) { pr.Fail("cannot get image " + std::to_string(i) + " of the list"); return false; }
      TLXBitmap& b = imgs[i];
      if (b.IsEmpty()) { pr.Fail("image " + std::to_string(i) + " of the list is empty"); return false; }
      int bits;
      if (b.PixelFormat() == lx1g) bits = 1;
      else if (b.PixelFormat() == lx8p) bits = 8;
      else {
        // Grey, 16-bit, CMYK and float images become colour images, not 1-bit ones.
        if (b.PixelFormat() != lx24RGB && !LXConvertPixelFormat(b, lx24RGB, b.DefaultDitherMethod())) {
          pr.Fail("cannot convert image " + std::to_string(i) + " to RGB");
          return false;
        }
        // Tested after the conversion, on the bitmap that is going to be written.
        bits = hasTransparency(b) ? 32 : depthOf(b, p, 0);
      }
      jobs.push_back(Job{&b, bits, p});
    }
    return writeJobs(s, jobs, lxIcon, pr);
  } catch (const std::bad_alloc&) {
    pr.Fail("out of memory writing the icon file", TLXResult::NoMemory);
    return false;
  }
}

// order lists entry indices of the source; the output follows that sequence, and an index given
// twice is copied twice. All indices and offsets are checked before anything is copied.
bool ICOCopyImages(TLXStream& in, TLXStream& out, const std::vector<int>& order, TLXIconKind kind, TProgressRec& pr) {
  try {
    std::vector<uint8_t> src((size_t)std::max<int64_t>(in.Remaining(), 0));
    if (!src.empty() && in.Read(src.data(), (int64_t)src.size()) != (int64_t)src.size()) {
      pr.Fail("cannot read the icon file");
      return false;
    }
    std::vector<TLXIconEntry> dir;
    if (!LXIconDirectory(src.data(), src.size(), kind, dir)) {
      pr.Fail(kind == lxCursor ? "not a cursor file" : "not an icon file");
      return false;
    }
    if (order.empty() || order.size() > 0xFFFF) { pr.Fail("no image to copy"); return false; }
    for (int o : order)
      if (o < 0 || o >= (int)dir.size() || dir[(size_t)o].offset >= src.size()) {
        pr.Fail("icon image index out of range");
        return false;
      }
    // An image's bytes reach up to the next image or the end of the file (stored sizes are often
    // wrong); its directory entry is copied as it is, but for the offset.
    auto span = [&](size_t i) {
      size_t end = src.size();
      // Only a strictly greater offset ends the span, so entries that share an offset each get the
      // full data. With offsets 38 and 4302 in a file of 8566 bytes, both spans are 4264.
      for (const TLXIconEntry& e : dir)
        if (e.offset > dir[i].offset && e.offset < end) end = e.offset;
      return end - dir[i].offset;
    };
    std::vector<uint8_t> bytes;
    put16(bytes, 0);
    put16(bytes, kind);
    put16(bytes, (int)order.size());
    bytes.resize(6 + 16 * order.size());
    for (size_t k = 0; k < order.size(); ++k) {
      const size_t i = (size_t)order[k];
      const size_t at = 6 + 16 * k;
      std::memcpy(bytes.data() + at, src.data() + 6 + 16 * i, 16);
      const size_t n = span(i);
      // A stored size that runs past the span is cut down to it; a smaller one is left as it is.
      if (dir[i].bytes > n) set32(bytes, at + 8, (uint32_t)n);
      // Offsets are 32-bit, so the output has to stay below that limit. The form of the test keeps
      // the sum from overflowing.
      if (bytes.size() > 0xFFFFFFFFu - n) { pr.Fail("the icon file would exceed 4 GB"); return false; }
      set32(bytes, at + 12, (uint32_t)bytes.size());
      bytes.insert(bytes.end(), src.begin() + dir[i].offset, src.begin() + dir[i].offset + (ptrdiff_t)n);
    }
    if (!out.WriteAll(bytes.data(), (int64_t)bytes.size())) { pr.Fail("cannot write the icon file"); return false; }
    return true;
  } catch (const std::bad_alloc&) {
    pr.Fail("out of memory copying icon images", TLXResult::NoMemory);
    return false;
  }
}
