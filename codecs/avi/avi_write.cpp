/*
 * Writes a series of images as an AVI file with one video stream. The first image fixes the frame
 * size, the codec and the delay for all of them. The headers go out first with some sizes still
 * zero; then each frame is encoded in memory, appended to the movi list and noted in an index,
 * which is written after the last frame. Only then are the sizes known, and they are patched in
 * place, so the stream must be seekable. All output goes through Out, which stops writing after
 * the first failure.
 */
#include "codecs/avi/avi.h"
#include <cmath>
#include <cstring>
#include <vector>

namespace {

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i)); }

class Out {
public:
  explicit Out(TLXStream& s) : fS(s), fBase(s.Position()) {}
  bool ok = true;
  // Counted from where the stream stood at construction, so an AVI written behind other data still
  // gets correct offsets.
  int64_t Pos() { return fS.Position() - fBase; }
  // Once a write fails, ok stays false and later calls do nothing, so the long header sequence
  // needs no check at each step.
  void Raw(const void* p, size_t n) { if (ok) ok = fS.WriteAll(p, (int64_t)n); }
  void Four(const char* f) { Raw(f, 4); }
  void U32(uint32_t v) { uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; Raw(b, 4); }
  void U16(uint16_t v) { uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)}; Raw(b, 2); }
  // Rewrites a 32-bit value at a position relative to the start.
  void Patch(int64_t at, uint32_t v) {
    int64_t here = fS.Position();
    fS.SetPosition(fBase + at);
    U32(v);
    // Going back lets several patches follow each other and leaves the stream at the end of the
    // file.
    fS.SetPosition(here);
  }
private:
  TLXStream& fS;
  int64_t fBase;
};

// One frame's bytes: bottom-up 24-bit rows, or a JPEG stream.
bool encodeFrame(TLXBitmap& bmp, TIOParams& p, bool mjpeg, int w, int h, std::vector<uint8_t>& out, TProgressRec& pr) {
  // The bitmap itself is converted and resized. The headers carry a single frame size, so every
  // frame has to take on that of the first.
  if (bmp.PixelFormat() != lx24RGB) bmp.SetPixelFormat(lx24RGB);
  if (bmp.Width() != w || bmp.Height() != h) bmp.Resample(w, h, rfFastLinear);
  if (mjpeg) {
    const TLXCodec* jpeg = LXFindCodec(fmtJPEG);
    if (!jpeg || !jpeg->Write) return false;
    TLXMemoryStream m;
    TIOParams jp;
    jp.JPEG_Quality = p.JPEG_Quality;
    if (!jpeg->Write(m, bmp, jp, pr)) return false;
    out = std::move(m.Bytes());
    return true;
  }
  const size_t rowLen = ((size_t)w * 24 + 31) / 32 * 4;
  // Filling with zeros also sets the padding at the row ends, which the copy below does not touch.
  out.assign(rowLen * h, 0);
  for (int y = 0; y < h; ++y)
    std::memcpy(out.data() + rowLen * (h - 1 - y), bmp.GetScanline(y), (size_t)w * 3);
  return true;
}

}  // namespace

bool LXAVIWriteMulti(TLXStream& s, TLXImageSource& src, TProgressRec& pr) {
  const int n = src.Count();
  if (n <= 0) {
    pr.Fail("AVI: no frames to write");
    return false;
  }
  TLXBitmap first;
  TIOParams p0;
  if (!src.GetImage(0, first, p0)) {
    pr.Fail("AVI: the first frame is unavailable");
    return false;
  }
  const int w = first.Width(), h = first.Height();
  const bool mjpeg = p0.AVI_Codec == "MJPG";
  // Frame timing in microseconds, as the stream header's scale over a rate of one million.
  double delayMs = p0.AVI_FrameDelayTime > 0 ? p0.AVI_FrameDelayTime : 100;
  // A delay of 40 ms becomes 40000; over the rate of 1000000 that is 25 frames per second.
  const uint32_t usPerFrame = (uint32_t)std::lround(std::clamp(delayMs, 1.0, 3.6e6) * 1000);
  // JPEG frames vary in length, so no fixed size is declared for them.
  const uint32_t frameBytes = mjpeg ? 0 : (uint32_t)(((int64_t)w * 24 + 31) / 32 * 4 * h);

  Out o(s);
  o.Four("RIFF");
  o.U32(0);  // patched
  o.Four("AVI ");
  o.Four("LIST");
  // The length of everything in this list, 192 bytes: the hdrl code, the avih chunk, the strl list
  // header and code, and the strh and strf chunks. Any field added or removed below must change
  // this sum and the one for strl.
  o.U32(4 + 8 + 56 + 8 + 4 + 8 + 56 + 8 + 40);
  o.Four("hdrl");
  o.Four("avih");
  o.U32(56);
  o.U32(usPerFrame);
  o.U32(0);             // max bytes per second
  o.U32(0);             // padding granularity
  o.U32(0x10);          // has an index
  const int64_t totalFramesAt = o.Pos();
  o.U32((uint32_t)n);
  o.U32(0);             // initial frames
  o.U32(1);             // streams
  o.U32(frameBytes);
  o.U32((uint32_t)w);
  o.U32((uint32_t)h);
  for (int i = 0; i < 4; ++i) o.U32(0);
  o.Four("LIST");
  o.U32(4 + 8 + 56 + 8 + 40);
  o.Four("strl");
  o.Four("strh");
  o.U32(56);
  o.Four("vids");
  o.Four(mjpeg ? "MJPG" : "DIB ");
  o.U32(0);             // flags
  o.U16(0);             // priority
  o.U16(0);             // language
  o.U32(0);             // initial frames
  o.U32(usPerFrame);    // scale
  o.U32(1000000);       // rate
  o.U32(0);             // start
  const int64_t lengthAt = o.Pos();
  o.U32((uint32_t)n);
  o.U32(frameBytes);
  o.U32(0xFFFFFFFF);    // quality: default
  o.U32(0);             // sample size
  o.U16(0); o.U16(0); o.U16((uint16_t)w); o.U16((uint16_t)h);
  o.Four("strf");
  o.U32(40);
  o.U32(40);
  o.U32((uint32_t)w);
  // A positive height declares bottom-up rows, which is the order encodeFrame produces.
  o.U32((uint32_t)h);
  o.U16(1);
  o.U16(24);
  o.Raw(mjpeg ? "MJPG" : "\0\0\0\0", 4);
  o.U32(frameBytes);
  o.U32(0); o.U32(0); o.U32(0); o.U32(0);
  o.Four("LIST");
  const int64_t moviSizeAt = o.Pos();
  o.U32(0);
  // Index offsets and the movi size are both measured from the "movi" code, so this is taken after
  // the size field and before the code.
  const int64_t moviStart = o.Pos();
  o.Four("movi");

  std::vector<uint8_t> index;
  std::vector<uint8_t> data;
  int written = 0;
  pr.per1 = 100.0 / n;
  for (int i = 0; i < n && o.ok; ++i) {
    TLXBitmap bmp;
    TIOParams p;
    // The first image was already fetched for its size, so it is handed over here instead of being
    // requested again.
    bool ok = i == 0 ? (first.SwitchTo(bmp), p.Assign(p0), true) : src.GetImage(i, bmp, p);
    if (!ok || !encodeFrame(bmp, p, mjpeg, w, h, data, pr)) {
      pr.Fail("AVI: frame " + std::to_string(i) + " could not be written");
      return false;
    }
    const int64_t at = o.Pos();
    o.Four(mjpeg ? "00dc" : "00db");
    o.U32((uint32_t)data.size());
    o.Raw(data.data(), data.size());
    // The padding byte keeps the next chunk on an even position. It is not counted in the chunk
    // size or in the index.
    if (data.size() & 1) o.Raw("\0", 1);
    size_t e = index.size();
    index.resize(e + 16);
    std::memcpy(&index[e], mjpeg ? "00dc" : "00db", 4);
    put32(index, e + 4, 0x10);  // key frame
    // The headers put "movi" at 220 and the first frame chunk at 224, so the first offset is 4.
    put32(index, e + 8, (uint32_t)(at - moviStart));
    put32(index, e + 12, (uint32_t)data.size());
    ++written;
    if (!pr.Report(i + 1)) return false;
  }
  const int64_t moviEnd = o.Pos();
  o.Four("idx1");
  o.U32((uint32_t)index.size());
  o.Raw(index.data(), index.size());
  const int64_t end = o.Pos();
  // The size fields and index offsets hold 32 bits, so a longer file is refused before patching.
  if (end > 0xFFFFFFFFll) {
    pr.Fail("AVI: more than 4 GiB of frames");
    return false;
  }
  // The RIFF size leaves out its own 8-byte chunk header.
  o.Patch(4, (uint32_t)(end - 8));
  o.Patch(moviSizeAt, (uint32_t)(moviEnd - moviStart));
  o.Patch(totalFramesAt, (uint32_t)written);
  o.Patch(lengthAt, (uint32_t)written);
  if (!o.ok) pr.Fail("AVI: write error");
  return o.ok;
}
