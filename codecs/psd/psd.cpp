// Photoshop documents (PSD and the large PSB form): the flattened composite image that the
// file stores after its layers, in bitmap, grey, duotone, indexed, RGB, CMYK or multichannel
// mode at 1, 8, 16 or 32 bits, raw or PackBits-coded. Layers are counted, not read.
#include "codecs/psd/psd.h"
#include "platform/byte_view.h"
#include "codecs/common/packbits.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

enum { kBitmap = 0, kGrey = 1, kIndexed = 2, kRGB = 3, kCMYK = 4, kMulti = 7, kDuotone = 8, kLab = 9 };

// Reads a big-endian length of eight bytes if big is set, else four. The caller chooses per
// section: the colour data and resources pass false even for a PSB, where just the layer lengths
// are wide. On a short read v keeps its old value.
bool readLen(TLXStream& s, bool big, uint64_t& v) {
  uint8_t b[8];
  if (!s.ReadExact(b, big ? 8 : 4)) return false;
  v = big ? (uint64_t(LXBE32(b)) << 32) | LXBE32(b + 4) : LXBE32(b);
  return true;
}

// Resolution (0x03ED) from the image resources; the rest is skipped.
void readResources(const std::vector<uint8_t>& r, TIOParams& params) {
  size_t k = 0;
  // The smallest block takes 12 bytes: signature 4, id 2, empty padded name 2, size 4. A block
  // with another signature ends the walk, keeping what was found so far.
  while (k + 12 <= r.size() && std::memcmp(&r[k], "8BIM", 4) == 0) {
    const unsigned id = LXBE16(&r[k + 4]);
    const size_t nameLen = r[k + 6];
    // The name is a length byte plus text, padded together to an even size: length 0 takes 2
    // bytes, length 3 takes 4, length 4 takes 6.
    size_t pos = k + 6 + ((nameLen + 2) & ~size_t(1));
    if (pos + 4 > r.size()) return;
    const uint64_t size = LXBE32(&r[pos]);
    pos += 4;
    // Compared with what is left instead of added to pos, so that a huge size cannot wrap round.
    if (size > r.size() - pos) return;
    if (id == 0x03ED && size >= 16) {
      auto dpi = [&](size_t at) {
        // 16.16 fixed point: 0x00480000 / 65536 is 72. A value outside the accepted range makes
        // the lambda return 0, and the caller's setting then stays as it was.
        const double v = LXBE32(&r[pos + at]) / 65536.0;
        const int unit = LXBE16(&r[pos + at + 4]);
        const double perInch = unit == 2 ? v * 2.54 : v;
        return perInch >= 1 && perInch < 100000 ? int(std::lround(perInch)) : 0;
      };
      if (const int x = dpi(0)) params.DpiX = x;
      if (const int y = dpi(8)) params.DpiY = y;
    }
    // Block data are padded to an even length, so a size of 5 moves on by 6. This may step one
    // past the end, which the loop condition catches.
    k = pos + size + (size & 1);
  }
}

}  // namespace

// Walks the file in its fixed order: header, colour mode data, resources, layers, composite. Each
// section starts where the previous length says it ends, so every skip must land exactly. Failures
// are reported through pr; a stop requested by pr.Report returns false without a message.
bool PSDReadImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr, bool paramsOnly) {
  const int64_t size = s.Remaining();
  uint8_t h[26];
  if (size < 26 || !s.ReadExact(h, 26) || std::memcmp(h, "8BPS", 4) != 0) { pr.Fail("not a Photoshop document"); return false; }
  const unsigned version = LXBE16(h + 4);
  const bool big = version == 2;
  const unsigned channels = LXBE16(h + 12), depth = LXBE16(h + 22), mode = LXBE16(h + 24);
  // The header stores the height before the width.
  const uint32_t height = LXBE32(h + 14), width = LXBE32(h + 18);
  if ((version != 1 && version != 2) || channels < 1 || channels > 56) { pr.Fail("not a Photoshop document"); return false; }
  if (depth != 1 && depth != 8 && depth != 16 && depth != 32) { pr.Fail("unsupported Photoshop depth: " + std::to_string(depth), TLXResult::Unsupported); return false; }
  if (mode == kLab) { pr.Fail("Lab colour Photoshop documents are not supported", TLXResult::Unsupported); return false; }
  if (mode != kBitmap && mode != kGrey && mode != kIndexed && mode != kRGB && mode != kCMYK && mode != kMulti && mode != kDuotone) {
    pr.Fail("unsupported Photoshop colour mode: " + std::to_string(mode), TLXResult::Unsupported);
    return false;
  }
  // One bit per sample belongs to bitmap mode alone, and bitmap mode to one bit.
  if ((mode == kBitmap) != (depth == 1)) { pr.Fail("unsupported Photoshop layout: mode " + std::to_string(mode) + " at " + std::to_string(depth) + " bits", TLXResult::Unsupported); return false; }
  std::string why;
  if (!LXCheckImageSize(width, height, &why)) { pr.Fail(why, LXImageSizeResult(width, height)); return false; }
  // Grey, duotone, indexed and multichannel documents are decoded from their first channel alone;
  // a multichannel document therefore comes out as the grey image of that channel.
  const unsigned colours = mode == kRGB ? 3 : mode == kCMYK ? 4 : 1;
  if (channels < colours) { pr.Fail("the Photoshop document lacks colour channels"); return false; }

  uint64_t len;
  // Colour mode data: the palette of indexed documents.
  if (!readLen(s, false, len) || len > uint64_t(s.Remaining())) { pr.Fail("the Photoshop colour data are cut short", TLXResult::Incomplete); return false; }
  // A palette takes 768 bytes, so no more is kept; the seek below passes over the rest. Duotone
  // data are not used, which is why those documents read as plain grey.
  std::vector<uint8_t> modeData((size_t)std::min<uint64_t>(len, 768));
  if (!s.ReadExact(modeData.data(), (int64_t)modeData.size())) { pr.Fail("the Photoshop colour data are cut short", TLXResult::Incomplete); return false; }
  s.Seek(int64_t(len - modeData.size()), soCurrent);
  if (mode == kIndexed && modeData.size() < 768) { pr.Fail("the indexed Photoshop document has no palette"); return false; }
  // Image resources.
  if (!readLen(s, false, len) || len > uint64_t(s.Remaining())) { pr.Fail("the Photoshop resources are cut short", TLXResult::Incomplete); return false; }
  // At most 16 MB of resources are held in memory. A block cut by that limit fails the size check
  // in readResources and ends the parsing there, without failing the image.
  std::vector<uint8_t> res((size_t)std::min<uint64_t>(len, 16u << 20));
  if (!s.ReadExact(res.data(), (int64_t)res.size())) { pr.Fail("the Photoshop resources are cut short", TLXResult::Incomplete); return false; }
  s.Seek(int64_t(len - res.size()), soCurrent);
  readResources(res, params);
  // Layer and mask information: the layer count is kept; the composite follows it.
  if (!readLen(s, big, len) || len > uint64_t(s.Remaining())) { pr.Fail("the Photoshop layer data are cut short", TLXResult::Incomplete); return false; }
  const int64_t layersEnd = s.Position() + int64_t(len);
  int layerCount = 0;
  // The least that holds a count: the inner length (4 bytes, or 8 in a PSB) plus the 2-byte count,
  // so 6 or 10.
  if (len >= (big ? 10u : 6u)) {
    uint64_t infoLen;
    uint8_t c[2];
    if (readLen(s, big, infoLen) && infoLen >= 2 && s.ReadExact(c, 2)) {
      // The count is signed: the bytes FF FD are -3, which gives 3 layers.
      const int16_t n = int16_t(LXBE16(c));
      layerCount = std::abs(int(n));  // negative: the first alpha channel is the merged transparency
    }
  }
  // An absolute seek, because the code above may have read nothing, a length, or a length and the
  // count.
  s.SetPosition(layersEnd);

  params.Width = params.OriginalWidth = int(width);
  params.Height = params.OriginalHeight = int(height);
  params.ImageCount = 1;
  params.BitsPerSample = depth == 1 ? 1 : 8;
  // An extra channel after the colours is the composite's transparency.
  const bool hasAlpha = channels > colours && mode != kMulti && mode != kBitmap && mode != kIndexed;
  // CMYK counts as three samples, matching the RGB image it is turned into at the end unless
  // NativePixelFormat is set.
  params.SamplesPerPixel = (mode == kCMYK ? 3 : colours) + (hasAlpha ? 1 : 0);
  params.PSD_LargeDocumentFormat = big;
  // Two bytes go to the compression code, so more than two must be left for there to be any image
  // data.
  params.PSD_HasMergedImage = s.Remaining() > 2;
  params.Dict().Insert("PSD_LayerCount", layerCount);
  if (mode == kIndexed) {
    params.ColorMap.resize(256);
    // The palette is three planes of 256 bytes, red, green, then blue, while a colour map entry
    // takes blue first. Entry 5 comes from bytes 517, 261 and 5.
    for (int i = 0; i < 256; ++i) params.ColorMap[i] = {modeData[512 + i], modeData[256 + i], modeData[i]};
    params.ColorMapCount = 256;
  }
  if (paramsOnly) return true;

  uint8_t cb[2];
  if (!s.ReadExact(cb, 2)) { pr.Fail("the Photoshop document has no composite image"); return false; }
  const unsigned compression = LXBE16(cb);
  if (compression > 1) { pr.Fail("unsupported Photoshop composite compression: " + std::to_string(compression), TLXResult::Unsupported); return false; }
  // The planes that get decoded. Channels beyond these stay unread, though their rows still have
  // entries in the row table.
  const unsigned used = colours + (hasAlpha ? 1 : 0);
  const int64_t bytesPerSample = depth == 1 ? 0 : depth / 8;
  const int64_t rowBytes = depth == 1 ? (int64_t(width) + 7) / 8 : int64_t(width) * bytesPerSample;
  // Counts the rows of all channels, as the table does: 5 channels of 100 rows have 500 entries,
  // 1000 bytes in a PSD and 2000 in a PSB. Sizing it by used would put the start of the packed
  // data in the wrong place.
  const int64_t rows = int64_t(height) * channels;
  std::vector<uint64_t> counts;
  if (compression == 1) {
    const int cw = big ? 4 : 2;
    if (rows * cw > s.Remaining()) { pr.Fail("the Photoshop row table is cut short", TLXResult::Incomplete); return false; }
    std::vector<uint8_t> t((size_t)(rows * cw));
    if (!s.ReadExact(t.data(), (int64_t)t.size())) { pr.Fail("the Photoshop row table is cut short", TLXResult::Incomplete); return false; }
    counts.resize((size_t)rows);
    uint64_t total = 0;
    for (int64_t i = 0; i < rows; ++i) {
      counts[(size_t)i] = big ? LXBE32(&t[size_t(i) * 4]) : LXBE16(&t[size_t(i) * 2]);
      total += counts[(size_t)i];
    }
    // PackBits expands at most 64 times: rows whose codes cannot fill a meaningful share of the
    // image, or codes far beyond the data present, fail before anything is allocated.
    if (s.Remaining() < int64_t(total) / 8 || int64_t(total) < rows * rowBytes / 512) {
      pr.Fail("the Photoshop composite data are far too short for the image size", TLXResult::Incomplete);
      return false;
    }
  } else if (s.Remaining() < rowBytes * int64_t(height) * used / 8 + 1) {
    pr.Fail("the Photoshop composite data are far too short for the image size", TLXResult::Incomplete);
    return false;
  }

  const TLXPixelFormat pf = mode == kBitmap ? lx1g
                            : mode == kRGB || mode == kIndexed ? lx24RGB
                            : mode == kCMYK ? lxCMYK
                                            : lx8g;
  if (!bmp.Allocate(int(width), int(height), pf)) { pr.Fail("cannot allocate the Photoshop image", TLXResult::NoMemory); return false; }
  TLXBitmap* alpha = hasAlpha ? bmp.AlphaChannel() : nullptr;
  const int pixelBytes = pf == lx24RGB ? 3 : pf == lxCMYK ? 4 : 1;
  std::vector<uint8_t> packed, row((size_t)rowBytes);
  const int64_t dataStart = s.Position();
  int64_t offset = 0;
  bool complete = true;
  // The data are planar: all rows of one channel, then all of the next. Each pass fills one byte
  // of every pixel, so the bitmap is not whole until the last colour plane is done.
  for (unsigned c = 0; c < used && complete; ++c) {
    for (uint32_t y = 0; y < height; ++y) {
      // Row table index: with a height of 100, row 5 of channel 2 is entry 205.
      const size_t r = size_t(c) * height + y;
      if (compression == 1) {
        packed.resize((size_t)counts[r]);
        s.SetPosition(dataStart + offset);
        offset += int64_t(counts[r]);
        if (!s.ReadExact(packed.data(), (int64_t)packed.size())) { complete = false; break; }
        // Clears the previous row's samples, which could otherwise show through where the codes of
        // this row fall short.
        std::fill(row.begin(), row.end(), 0);
        LXPackBitsDecode(packed, row);
      } else {
        s.SetPosition(dataStart + offset);
        offset += rowBytes;
        if (!s.ReadExact(row.data(), rowBytes)) { complete = false; break; }
      }
      // Every sample to 8 bits.
      auto sample = [&](uint32_t x) -> uint8_t {
        if (depth == 8) return row[x];
        // Rounds to the nearest value: 32768 gives (8355840 + 32767) / 65535 = 128.
        if (depth == 16) return uint8_t((LXBE16(&row[size_t(x) * 2]) * 255 + 32767) / 65535);
        uint32_t bits = LXBE32(&row[size_t(x) * 4]);
        float f;
        std::memcpy(&f, &bits, 4);
        // NaN is tested first because clamp lets it through and lround has no defined result for
        // it. Values outside 0 to 1 are cut off; 0.5 becomes 128.
        return uint8_t(std::isnan(f) ? 0 : std::lround(std::clamp(f, 0.0f, 1.0f) * 255));
      };
      // Reached just when hasAlpha is set, since used equals colours otherwise; alpha is therefore
      // not touched for documents without transparency.
      if (c >= colours) {
        uint8_t* a = static_cast<uint8_t*>(alpha->GetScanline(int(y)));
        for (uint32_t x = 0; x < width; ++x) a[x] = sample(x);
        continue;
      }
      uint8_t* out = static_cast<uint8_t*>(bmp.GetScanline(int(y)));
      if (mode == kBitmap) {
        // 1 is black here, white in the bitmap.
        for (int64_t i = 0; i < rowBytes; ++i) out[i] = uint8_t(~row[size_t(i)]);
        continue;
      }
      if (mode == kIndexed) {
        for (uint32_t x = 0; x < width; ++x) {
          const unsigned k = sample(x);
          out[3 * x] = modeData[512 + k];
          out[3 * x + 1] = modeData[256 + k];
          out[3 * x + 2] = modeData[k];
        }
        continue;
      }
      // RGB planes are red, green, blue; the bitmap keeps blue, green, red. CMYK is stored
      // inverted (255 = no ink), as the bitmap keeps it.
      const int at = pf == lx24RGB ? 2 - int(c) : int(c);
      for (uint32_t x = 0; x < width; ++x) out[size_t(x) * pixelBytes + at] = sample(x);
    }
    if (!pr.Report(100.0 * (c + 1) / used)) return false;
  }
  if (!complete) {
    pr.Fail("the Photoshop composite data end before the last row", TLXResult::Incomplete);
    return false;
  }
  // The composite of a document with transparency is stored matted against white (s = c·a +
  // 255·(1 − a)): the colours are taken back out of the white.
  if (alpha && (pf == lx24RGB || pf == lx8g)) {
    const int n = pf == lx24RGB ? 3 : 1;
    for (uint32_t y = 0; y < height; ++y) {
      uint8_t* out = static_cast<uint8_t*>(bmp.GetScanline(int(y)));
      const uint8_t* a = static_cast<const uint8_t*>(alpha->GetScanline(int(y)));
      for (uint32_t x = 0; x < width; ++x) {
        const int av = a[x];
        // An alpha of 0 would divide by zero and has no colour to recover; at 255 the formula
        // returns the colour unchanged.
        if (av == 0 || av == 255) continue;
        for (int k = 0; k < n; ++k) {
          uint8_t& c = out[size_t(x) * n + k];
          // The matte formula solved for c: a stored 191 at alpha 128 gives (191 - 255 + 128) *
          // 255 / 128 = 127. Rounding in the file can push the result out of range, hence the
          // clamp.
          c = uint8_t(std::clamp((int(c) - 255 + av) * 255 / av, 0, 255));
        }
      }
    }
  }
  // Done last, because the plane loop above writes four bytes per CMYK pixel.
  if (pf == lxCMYK && !params.NativePixelFormat) bmp.SetPixelFormat(lx24RGB);
  return true;
}
