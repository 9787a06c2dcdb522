/*
 * Reads the block structure of a GIF without decompressing any pixels. LXGIFParse walks the data
 * once and records sizes, palettes, comments and byte offsets; the offsets refer to the caller's
 * buffer, so later calls need the same bytes. LXGIFGatherData then uses them to join one frame's
 * sub-blocks into a single run of codes. A bad header or global table fails the parse, while later
 * damage sets truncated and keeps the frames found so far.
 */
#include "codecs/gif/gif_file.h"
#include "platform/byte_view.h"
#include <cstring>

namespace {

void readTable(const uint8_t* p, int entries, TLXGIFPalette& pal) {
  // The file stores red, green, blue, and TRGB is filled in the reverse order. The caller must
  // have checked that entries * 3 bytes are there.
  for (int i = 0; i < entries; ++i) pal.colors[i] = TRGB{p[i * 3 + 2], p[i * 3 + 1], p[i * 3]};
  pal.count = entries;
}

// Walks sub-blocks from pos; returns the position after the terminator, or size when the
// data run past the end (truncated set).
size_t skipSubBlocks(const uint8_t* d, size_t size, size_t pos, bool& truncated) {
  // A length byte of 3 at position 10 leads to 14; a zero there ends the chain and 15 is returned.
  // Data that stop exactly at size without the zero also count as truncated.
  while (pos < size) {
    uint8_t n = d[pos];
    if (n == 0) return pos + 1;
    if (pos + 1 + n > size) { truncated = true; return size; }
    pos += 1 + size_t(n);
  }
  truncated = true;
  return size;
}

const TLXGIFPalette& greyRamp() {
  // Built once on first use, which C++ makes safe between threads. Being static, it lets
  // LXGIFFramePalette return a reference that stays valid.
  static const TLXGIFPalette ramp = [] {
    TLXGIFPalette p;
    for (int i = 0; i < 256; ++i) p.colors[i] = TRGB{uint8_t(i), uint8_t(i), uint8_t(i)};
    p.count = 256;
    return p;
  }();
  return ramp;
}

}  // namespace

bool LXGIFParse(const uint8_t* d, size_t size, TLXGIFFile& f, std::string* why) {
  f = TLXGIFFile();
  if (size < 6 || std::memcmp(d, "GIF", 3) != 0) { if (why) *why = "not a GIF file"; return false; }
  if (size < 13) { if (why) *why = "the GIF screen descriptor is cut short"; return false; }
  f.version.assign(reinterpret_cast<const char*>(d), 6);
  f.screenWidth = LXLE16(d + 6);
  f.screenHeight = LXLE16(d + 8);
  uint8_t packed = d[10];
  f.colorResolution = ((packed >> 4) & 7) + 1;
  f.bgIndex = d[11];
  f.aspect = d[12];
  size_t pos = 13;
  if (packed & 0x80) {
    // Low bits of 2 mean 1 << 3 = 8 entries, 24 bytes of table and globalBits 3.
    int entries = 1 << ((packed & 7) + 1);
    if (pos + size_t(entries) * 3 > size) { if (why) *why = "the GIF global colour table is cut short"; return false; }
    f.hasGlobal = true;
    f.globalBits = (packed & 7) + 1;
    readTable(d + pos, entries, f.global);
    pos += size_t(entries) * 3;
  }
  f.headerEnd = (int64_t)pos;

  // Graphic control of the frame to come.
  bool haveGce = false;
  // It waits here until the next image descriptor. Other extensions in between leave it alone, and
  // a second graphic control overwrites it.
  TLXGIFFrame pending;
  while (pos < size) {
    uint8_t intro = d[pos];
    // The walk stops at the trailer, and contentEnd leaves it out so that edits can add their own.
    if (intro == 0x3B) { f.trailer = (int64_t)pos; f.contentEnd = (int64_t)pos; return true; }
    if (intro == 0x21) {
      if (pos + 2 > size) { f.truncated = true; break; }
      uint8_t label = d[pos + 1];
      size_t blockStart = pos;
      size_t body = pos + 2;
      bool trunc = false;
      size_t after = skipSubBlocks(d, size, body, trunc);
      // The five bytes needed are the length byte and four of data. A flags byte of 0x09 gives
      // disposal 2 and a transparent colour. A shorter block is skipped like an unknown one.
      if (label == 0xF9 && body < size && d[body] >= 4 && body + 5 <= size) {
        const uint8_t* g = d + body + 1;
        haveGce = true;
        pending.gceStart = (int64_t)blockStart;
        pending.gceEnd = (int64_t)after;
        pending.disposal = (g[0] >> 2) & 7;
        pending.transparent = g[0] & 1;
        pending.delay = LXLE16(g + 1);
        pending.transIndex = g[3];
      } else if (label == 0xFE) {
        size_t p = body;
        // Each sub-block becomes an entry of its own, so a comment longer than 255 bytes gives
        // several.
        while (p < size && d[p] != 0 && p + 1 + d[p] <= size) {
          f.comments.emplace_back(reinterpret_cast<const char*>(d + p + 1), d[p]);
          p += 1 + size_t(d[p]);
        }
      } else if (label == 0xFF && body < size && d[body] == 11 && body + 12 <= size &&
                 (std::memcmp(d + body + 1, "NETSCAPE2.0", 11) == 0 || std::memcmp(d + body + 1, "ANIMEXTS1.0", 11) == 0)) {
        // The whole range is recorded even if no count is found in it, so edits can still cut the
        // block out.
        f.loopBlocks.emplace_back((int64_t)blockStart, (int64_t)after);
        size_t p = body + 12;
        // Sub-block id 1 carries the loop count; others (buffering) are skipped.
        while (p < size && d[p] != 0 && p + 1 + d[p] <= size) {
          // The first count found wins; the bytes 03 01 05 00 give 5.
          if (d[p] >= 3 && d[p + 1] == 1 && f.loopCount < 0) f.loopCount = LXLE16(d + p + 2);
          p += 1 + size_t(d[p]);
        }
      }
      pos = after;
      if (trunc) { f.truncated = true; break; }
      continue;
    }
    if (intro == 0x2C) {
      if (pos + 10 > size) { f.truncated = true; break; }
      TLXGIFFrame fr = haveGce ? pending : TLXGIFFrame();
      if (!haveGce) { fr.gceStart = fr.gceEnd = -1; }
      haveGce = false;
      // Reset so that one graphic control serves one image only.
      pending = TLXGIFFrame();
      const uint8_t* id = d + pos + 1;
      fr.descStart = (int64_t)pos;
      fr.left = LXLE16(id);
      fr.top = LXLE16(id + 2);
      fr.width = LXLE16(id + 4);
      fr.height = LXLE16(id + 6);
      uint8_t ip = id[8];
      fr.interlaced = ip & 0x40;
      pos += 10;
      if (ip & 0x80) {
        int entries = 1 << ((ip & 7) + 1);
        if (pos + size_t(entries) * 3 > size) { f.truncated = true; break; }
        fr.hasLocal = true;
        fr.localBits = (ip & 7) + 1;
        readTable(d + pos, entries, fr.local);
        pos += size_t(entries) * 3;
      }
      // dataStart is the byte with the minimum code size; the sub-blocks begin one further on,
      // hence pos + 1 below.
      fr.dataStart = (int64_t)pos;
      bool trunc = false;
      if (pos >= size) trunc = true;
      else pos = skipSubBlocks(d, size, pos + 1, trunc);
      fr.end = (int64_t)pos;
      fr.truncated = trunc;
      // A frame whose data are cut short is still added, with its end at the end of the data.
      f.frames.push_back(fr);
      if (trunc) { f.truncated = true; break; }
      continue;
    }
    // Anything else: the block sequence is damaged; what came before stands.
    f.truncated = true;
    break;
  }
  f.contentEnd = (int64_t)std::min(pos, size);
  return true;
}

const TLXGIFPalette& LXGIFFramePalette(const TLXGIFFile& f, const TLXGIFFrame& fr) {
  if (fr.hasLocal) return fr.local;
  if (f.hasGlobal) return f.global;
  return greyRamp();
}

int LXGIFFrameBits(const TLXGIFFile& f, const TLXGIFFrame& fr) {
  if (fr.hasLocal) return fr.localBits;
  if (f.hasGlobal) return f.globalBits;
  // Eight bits match the 256 entries of the grey ramp that LXGIFFramePalette returns in the same
  // case.
  return 8;
}

void LXGIFGatherData(const uint8_t* d, size_t size, const TLXGIFFrame& fr, std::vector<uint8_t>& codes, int& minCode) {
  codes.clear();
  minCode = 0;
  size_t p = (size_t)fr.dataStart;
  // No data leaves codes empty and minCode 0.
  if (p >= size) return;
  minCode = d[p++];
  size_t end = std::min((size_t)fr.end, size);
  codes.reserve(end - p);
  while (p < end && d[p] != 0) {
    size_t n = d[p];
    // A sub-block that runs past the end gives what is there: a length of 200 with 50 bytes left
    // adds 50, and p then passes end and stops the loop.
    size_t avail = std::min(n, end - p - 1);
    codes.insert(codes.end(), d + p + 1, d + p + 1 + avail);
    p += 1 + n;
  }
}
