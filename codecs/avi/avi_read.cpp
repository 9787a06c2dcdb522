/*
 * Turns an AVI file into single decoded frames. Each call parses the file afresh: a recursive walk
 * over the chunks finds the first video stream's format and the places of the movi list and the
 * idx1 index. Frame positions then come from the index or, when that yields none, from a scan of
 * the movi data. To read a frame, its bytes are loaded from the noted position and either unpacked
 * as an uncompressed bitmap or handed to the registered JPEG codec. Nothing is kept between calls,
 * so merely counting frames costs a parse too.
 */
#include "codecs/avi/avi.h"
#include "platform/byte_view.h"
#include <cstring>
#include <vector>

namespace {

bool is(const uint8_t* p, const char* four) { return std::memcmp(p, four, 4) == 0; }

struct Frame {
  int64_t pos;  // of the data
  uint32_t size;
};

struct AviInfo {
  int width = 0, height = 0, bits = 0;
  uint32_t compression = 0;  // 0 = uncompressed, else a four-character code
  bool topDown = false;
  uint32_t usPerFrame = 0, scale = 0, rate = 0;
  // Stays -1 until the format of a video stream has been read, which is how Parse tells that one
  // was found. It also fixes the two digits a frame chunk's code must start with.
  int streamIndex = -1;
  // Filled only for 8-bit frames with compression 0; when it is empty, decodeDIB uses a grey ramp.
  std::vector<TRGB> palette;
  std::vector<Frame> frames;
};

class Parser {
public:
  Parser(TLXStream& s, AviInfo& info) : fS(s), fInfo(info), fEnd(s.Size()) {}

  bool Parse(std::string& why) {
    uint8_t h[12];
    fS.SetPosition(0);
    if (!fS.ReadExact(h, 12) || !is(h, "RIFF") || !is(h + 8, "AVI ")) { why = "not an AVI file"; return false; }
    // The RIFF size leaves out the first 8 bytes, so they are added. The stream's own size caps
    // the result for files that were cut short.
    int64_t riffEnd = std::min<int64_t>(fEnd, 8 + (int64_t)LXLE32(h + 4));
    int64_t moviStart = -1, moviEnd = -1, idx1 = -1;
    uint32_t idx1Size = 0;
    if (!Walk(12, riffEnd, 0, moviStart, moviEnd, idx1, idx1Size, why)) return false;
    if (fInfo.streamIndex < 0 || fInfo.width <= 0 || fInfo.height <= 0) { why = "no video stream"; return false; }
    if (idx1 >= 0) ReadIndex(idx1, idx1Size, moviStart);
    // The 4 skips the "movi" code itself, so the scan starts at the first chunk.
    if (fInfo.frames.empty() && moviStart >= 0) ScanMovi(moviStart + 4, moviEnd);
    return true;
  }

private:
  // Visits the chunks of one list and calls itself for nested lists, down to a fixed depth. Only a
  // refused image size returns false; damaged or missing data just ends the loop, and what was
  // found up to then is kept. streamNo is local to a call, so a strf is paired only with a strh
  // from the same list.
  bool Walk(int64_t pos, int64_t end, int depth, int64_t& moviStart, int64_t& moviEnd, int64_t& idx1,
            uint32_t& idx1Size, std::string& why) {
    if (depth > 4) return true;
    int streamNo = -1;
    while (pos + 8 <= end) {
      uint8_t ck[12];
      fS.SetPosition(pos);
      if (!fS.ReadExact(ck, 8)) break;
      const uint32_t size = LXLE32(ck + 4);
      const int64_t dataPos = pos + 8;
      // Chunks are padded to an even length: one of size 5 takes 6 bytes of data, and the size
      // field still says 5.
      const int64_t next = dataPos + size + (size & 1);
      // A list that claims to run past the end is still entered, with its end clamped, so a
      // truncated file can yield the frames it has. Another chunk of that kind ends the walk.
      if (dataPos + size > fEnd) { if (!is(ck, "LIST")) break; }
      if (is(ck, "LIST") && size >= 4) {
        fS.ReadExact(ck + 8, 4);
        const int64_t listEnd = std::min<int64_t>(end, dataPos + size);
        if (is(ck + 8, "movi")) {
          // This is the position of the "movi" code, not of the first chunk, because relative
          // index offsets count from there.
          moviStart = dataPos;
          moviEnd = listEnd;
        } else if (is(ck + 8, "strl")) {
          // Streams of every kind are counted, audio included, since frame chunks are labelled
          // with the number of the stream among all of them.
          ++fStreams;
          fCurrentStream = fStreams - 1;
          if (!Walk(dataPos + 4, listEnd, depth + 1, moviStart, moviEnd, idx1, idx1Size, why)) return false;
        } else {
          if (!Walk(dataPos + 4, listEnd, depth + 1, moviStart, moviEnd, idx1, idx1Size, why)) return false;
        }
      } else if (is(ck, "avih") && size >= 40) {
        uint8_t a[40];
        if (fS.ReadExact(a, 40)) fInfo.usPerFrame = LXLE32(a);
      } else if (is(ck, "strh") && size >= 48) {
        uint8_t a[48];
        // Once a stream's format has been accepted, later video streams are passed over.
        if (fS.ReadExact(a, 48) && is(a, "vids") && fInfo.streamIndex < 0) {
          streamNo = fCurrentStream;
          fInfo.scale = LXLE32(a + 20);
          fInfo.rate = LXLE32(a + 24);
        }
      } else if (is(ck, "strf") && streamNo >= 0 && fInfo.streamIndex < 0 && size >= 40) {
        uint8_t b[40];
        if (!fS.ReadExact(b, 40)) break;
        int32_t w = (int32_t)LXLE32(b + 4), hgt = (int32_t)LXLE32(b + 8);
        fInfo.bits = LXLE16(b + 14);
        fInfo.compression = LXLE32(b + 16);
        fInfo.topDown = hgt < 0;
        fInfo.width = w;
        // A negative height marks rows stored top-down. The negation is checked in 64 bits because
        // the lowest 32-bit value has no positive counterpart; it becomes 0, which ends in a
        // refusal.
        fInfo.height = hgt < 0 ? -(int64_t)hgt > INT32_MAX ? 0 : -hgt : hgt;
        if (!LXCheckImageSize(fInfo.width, fInfo.height, &why)) return false;
        fInfo.streamIndex = streamNo;
        if (fInfo.bits == 8 && fInfo.compression == 0) {
          uint32_t colours = LXLE32(b + 32);
          if (colours == 0 || colours > 256) colours = 256;
          // Only entries really present in the chunk are read. A strf of 104 bytes has 64 after
          // the header, so 16 colours are loaded even if the header claims 256, and the rest keep
          // their default.
          int64_t avail = std::max<int64_t>(0, std::min<int64_t>(size - 40, fEnd - (dataPos + 40))) / 4;
          colours = (uint32_t)std::min<int64_t>(colours, avail);
          fInfo.palette.assign(256, TRGB{});
          for (uint32_t i = 0; i < colours; ++i) {
            uint8_t q[4];
            if (!fS.ReadExact(q, 4)) break;
            // The file's order of blue, green, red is also the order of TRGB's members.
            fInfo.palette[i] = TRGB{q[0], q[1], q[2]};
          }
        }
      } else if (is(ck, "idx1")) {
        idx1 = dataPos;
        idx1Size = size;
      }
      if (next <= pos) break;
      pos = next;
    }
    return true;
  }

  // Stream 0 gives "00", so "00db" and "00dc" match, while audio chunks such as "01wb" do not.
  bool IsFrameChunk(const uint8_t* id) const {
    char want[3];
    std::snprintf(want, sizeof want, "%02d", fInfo.streamIndex % 100);
    return id[0] == want[0] && id[1] == want[1] && (id[2] == 'd') && (id[3] == 'b' || id[3] == 'c');
  }

  // Each 16-byte entry holds the chunk code, flags, offset and length. The first frame entry
  // decides how all offsets are read: with movi at 220 and an offset of 4, the same code must
  // stand at 224, or the offsets are taken as absolute.
  void ReadIndex(int64_t pos, uint32_t size, int64_t moviStart) {
    const int64_t n = std::min<int64_t>(size, fEnd - pos) / 16;
    std::vector<uint8_t> buf((size_t)n * 16);
    fS.SetPosition(pos);
    if (!fS.ReadExact(buf.data(), (int64_t)buf.size())) return;
    // Offsets are relative to the "movi" code or, in some writers, to the file start.
    bool absolute = false;
    for (int64_t i = 0; i < n; ++i) {
      const uint8_t* e = &buf[(size_t)i * 16];
      if (!IsFrameChunk(e)) continue;
      uint32_t off = LXLE32(e + 8);
      uint8_t probe[4];
      fS.SetPosition(moviStart + off);
      absolute = !(fS.ReadExact(probe, 4) && std::memcmp(probe, e, 4) == 0);
      break;
    }
    for (int64_t i = 0; i < n; ++i) {
      const uint8_t* e = &buf[(size_t)i * 16];
      if (!IsFrameChunk(e)) continue;
      int64_t chunk = (absolute ? 0 : moviStart) + LXLE32(e + 8);
      uint32_t len = LXLE32(e + 12);
      // Entries that point past the end are left out, so the frame count can be lower than the
      // number the index lists.
      if (chunk + 8 + (int64_t)len > fEnd) continue;
      if (!LXCheckFrameCount((int64_t)fInfo.frames.size() + 1)) break;
      fInfo.frames.push_back({chunk + 8, len});
    }
  }

  void ScanMovi(int64_t pos, int64_t end) {
    while (pos + 8 <= end) {
      uint8_t ck[12];
      fS.SetPosition(pos);
      if (!fS.ReadExact(ck, 8)) return;
      uint32_t size = LXLE32(ck + 4);
      if (is(ck, "LIST") && size >= 4) {  // "rec " groups
        // Only the 12-byte list header is skipped, so the chunks inside the group are visited by
        // this same loop without recursion.
        pos += 12;
        continue;
      }
      // A chunk that overruns the file ends the scan, and the frames found before it stay.
      if (pos + 8 + (int64_t)size > fEnd) return;
      if (IsFrameChunk(ck)) {
        if (!LXCheckFrameCount((int64_t)fInfo.frames.size() + 1)) return;
        fInfo.frames.push_back({pos + 8, size});
      }
      pos += 8 + size + (size & 1);
    }
  }

  TLXStream& fS;
  AviInfo& fInfo;
  int64_t fEnd;
  int fStreams = 0, fCurrentStream = -1;
};

bool parse(TLXStream& s, AviInfo& info, std::string& why) {
  const int64_t start = s.Position();
  // The parser reads absolute positions; a stream that starts later is read through a copy.
  if (start != 0) {
    TLXMemoryStream copy;
    copy.CopyFrom(s, -1);
    Parser p(copy, info);
    bool ok = p.Parse(why);
    // Positions found in the copy are moved back by the start, since LXAVIRead seeks in the
    // original stream.
    for (auto& f : info.frames) f.pos += start;
    return ok;
  }
  Parser p(s, info);
  return p.Parse(why);
}

bool decodeDIB(const AviInfo& info, const std::vector<uint8_t>& d, TLXBitmap& bmp, std::string& why) {
  const int bpp = info.bits;
  if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) { why = "unsupported AVI frame depth " + std::to_string(bpp); return false; }
  // Rows are padded to 4 bytes: a width of 5 at 24 bits is 120 bits, which rounds up to 16 bytes.
  // The size check that follows keeps the row reads below inside the buffer.
  const int64_t rowLen = ((int64_t)info.width * bpp + 31) / 32 * 4;
  if (rowLen * info.height > (int64_t)d.size()) { why = "AVI frame data too short"; return false; }
  if (!bmp.Allocate(info.width, info.height, bpp == 8 ? lx8p : lx24RGB)) { why = "out of memory"; return false; }
  if (bpp == 8)
    for (int i = 0; i < 256; ++i) bmp.SetPalette(i, i < (int)info.palette.size() ? info.palette[i] : TRGB{uint8_t(i), uint8_t(i), uint8_t(i)});
  for (int y = 0; y < info.height; ++y) {
    // Rows are normally stored bottom-up: with a height of 3, image row 0 comes from stored row 2.
    const uint8_t* src = d.data() + rowLen * (info.topDown ? y : info.height - 1 - y);
    auto* dst = static_cast<uint8_t*>(bmp.GetScanline(y));
    if (bpp == 32) {
      // The fourth byte of each pixel is dropped.
      for (int x = 0; x < info.width; ++x) std::memcpy(dst + x * 3, src + x * 4, 3);
    } else if (bpp == 16) {  // 5-5-5, as uncompressed 16-bit DIBs are
      for (int x = 0; x < info.width; ++x) {
        const unsigned v = src[x * 2] | (src[x * 2 + 1] << 8);
        const unsigned c[3] = {v & 31, (v >> 5) & 31, (v >> 10) & 31};
        // Repeating the top bits in the low ones spreads 0 to 31 over the full range: 31 becomes
        // 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
        for (int i = 0; i < 3; ++i) dst[x * 3 + i] = uint8_t((c[i] << 3) | (c[i] >> 2));  // as video tools scale it
      }
    } else {
      std::memcpy(dst, src, (size_t)info.width * bpp / 8);
    }
  }
  return true;
}

}  // namespace

int LXAVICount(TLXStream& s) {
  AviInfo info;
  std::string why;
  return parse(s, info, why) ? (int)info.frames.size() : 0;
}

bool LXAVIRead(TLXStream& s, TLXBitmap& bmp, TIOParams& p, TProgressRec& pr, bool paramsOnly) {
  AviInfo info;
  std::string why;
  if (!parse(s, info, why)) {
    pr.Fail("AVI: " + why);
    return false;
  }
  const int n = (int)info.frames.size();
  p.FileType = fmtAVI;
  p.Width = p.OriginalWidth = info.width;
  p.Height = p.OriginalHeight = info.height;
  p.ImageCount = p.AVI_FrameCount = n;
  p.BitsPerSample = 8;
  p.SamplesPerPixel = info.bits == 8 ? 1 : 3;
  // A scale of 1 with a rate of 25 gives 40 ms. The main header's microseconds serve only when
  // either of these is 0, and with neither source the field keeps its earlier value.
  if (info.rate && info.scale) p.AVI_FrameDelayTime = 1000.0 * info.scale / info.rate;
  else if (info.usPerFrame) p.AVI_FrameDelayTime = info.usPerFrame / 1000.0;
  // Every code other than 0 and this one is treated as Motion JPEG and tried with the JPEG codec.
  const bool mjpeg = info.compression != 0 && info.compression != 0x20424944;  // "DIB "
  p.AVI_Codec = mjpeg ? std::string(reinterpret_cast<const char*>(&info.compression), 4) : "DIB ";
  // The frame index is checked only after this point, so a request for parameters succeeds
  // whatever ImageIndex holds.
  if (paramsOnly) return true;
  const int k = p.ImageIndex;
  if (k < 0 || k >= n) {
    pr.Fail("AVI: there is no frame " + std::to_string(k));
    return false;
  }
  std::vector<uint8_t> data(info.frames[k].size);
  s.SetPosition(info.frames[k].pos);
  if (!s.ReadExact(data.data(), (int64_t)data.size())) {
    pr.Fail("AVI: frame data cut short", TLXResult::Incomplete);
    return false;
  }
  bool ok;
  if (!mjpeg) {
    ok = decodeDIB(info, data, bmp, why);
    if (!ok) pr.Fail("AVI: " + why);
  } else {
    const TLXCodec* jpeg = LXFindCodec(fmtJPEG);
    if (!jpeg || !jpeg->Read) {
      pr.Fail("AVI: Motion JPEG frames need the JPEG codec");
      return false;
    }
    TLXMemoryStream m(data.data(), (int64_t)data.size());
    // The JPEG reader gets its own parameters so that it cannot overwrite the AVI values already
    // put in p.
    TIOParams jp;
    ok = jpeg->Read(m, bmp, jp, pr, false);
  }
  pr.Report(100);
  return ok && !pr.IsAborting();
}
