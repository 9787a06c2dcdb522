/*
 * Brings bitmaps from the codecs and pictures from outside tools to one form, RGBAImage, so that
 * tests can compare them pixel by pixel. Bitmaps get there through ToRGBA, tool output through
 * MagickFrames and NetpbmImage, and CountDiff does the comparing. Decode and Encode run a codec
 * entirely in memory. The remaining helpers supply input: MakePicture draws, WritePPM writes a
 * file for tools, and VectorSource hands prepared frames to a writer.
 */
#include "test_tools.h"
#include "model/convert.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace lxtest {

RGBAImage ToRGBA(TLXBitmap& bmp) {
  RGBAImage r;
  r.width = bmp.Width();
  r.height = bmp.Height();
  r.px.resize((size_t)r.width * r.height * 4);
  TLXBitmap* a = bmp.AlphaChannelOpt();
  for (int y = 0; y < r.height; ++y) {
    auto* row = static_cast<const uint8_t*>(bmp.GetScanline(y));
    auto* arow = a ? static_cast<const uint8_t*>(a->GetScanline(y)) : nullptr;
    for (int x = 0; x < r.width; ++x) {
      TRGB c = LXPixelToRGB(bmp, row, x);
      uint8_t* o = r.px.data() + ((size_t)y * r.width + x) * 4;
      // The alpha channel is read as one byte per pixel at the same x and y; without one the pixel
      // is opaque.
      o[0] = c.r; o[1] = c.g; o[2] = c.b; o[3] = arow ? arow[x] : 255;
    }
  }
  return r;
}

int64_t CountDiff(const RGBAImage& a, const RGBAImage& b, int tol) {
  // -1 keeps a size mismatch apart from 0, which means equal.
  if (a.width != b.width || a.height != b.height) return -1;
  int64_t n = 0;
  for (size_t i = 0; i < a.px.size(); i += 4) {
    if (a.px[i + 3] == 0 && b.px[i + 3] == 0) continue;
    // A pixel counts once however many channels differ. With tol 2, a difference of 2 passes and 3
    // counts.
    for (int c = 0; c < 4; ++c)
      if (std::abs(int(a.px[i + c]) - int(b.px[i + c])) > tol) { ++n; break; }
  }
  return n;
}

std::vector<RGBAImage> MagickFrames(const std::string& path, bool coalesce) {
  std::vector<RGBAImage> frames;
  std::string op = coalesce ? " -coalesce" : "";
  // The raw file written below has no header, so this first run lists the frame sizes that cut it
  // into frames. Both runs need the same op, or sizes and pixels would not match.
  std::string sizes = Shell("convert " + Q(path) + op + " -format '%w %h\\n' info: 2>/dev/null");
  TempDir t;
  std::string raw = t.File("f.rgba");
  int st = 0;
  Shell("convert " + Q(path) + op + " -depth 8 rgba:" + Q(raw) + " 2>/dev/null", &st);
  std::vector<uint8_t> all = ReadBytes(raw);
  std::istringstream in(sizes);
  size_t at = 0;
  int w, h;
  while (in >> w >> h) {
    RGBAImage f;
    f.width = w;
    f.height = h;
    size_t n = (size_t)w * h * 4;
    // When the pixel data runs short, only the complete frames before that point are returned.
    if (at + n > all.size()) break;
    f.px.assign(all.begin() + at, all.begin() + at + n);
    at += n;
    frames.push_back(std::move(f));
  }
  return frames;
}

bool NetpbmImage(const std::string& cmd, RGBAImage& out) {
  // ppmtoppm turns bitmap and graymap output into PPM too, so one header form is enough below.
  std::string ppm = Shell(cmd + " 2>/dev/null | ppmtoppm 2>/dev/null");
  // Parse a binary P6 header.
  std::istringstream in(ppm);
  std::string magic;
  int w, h, maxv;
  if (!(in >> magic >> w >> h >> maxv) || magic != "P6" || maxv != 255) return false;
  // Exactly one whitespace byte ends the header. Skipping more could swallow pixels whose value
  // happens to be that of a space or newline.
  in.get();
  size_t off = (size_t)in.tellg();
  if (ppm.size() < off + (size_t)w * h * 3) return false;
  out.width = w;
  out.height = h;
  out.px.resize((size_t)w * h * 4);
  for (size_t i = 0; i < (size_t)w * h; ++i) {
    out.px[i * 4] = (uint8_t)ppm[off + i * 3];
    out.px[i * 4 + 1] = (uint8_t)ppm[off + i * 3 + 1];
    out.px[i * 4 + 2] = (uint8_t)ppm[off + i * 3 + 2];
    out.px[i * 4 + 3] = 255;
  }
  return true;
}

bool Decode(TIOFileType fmt, const std::vector<uint8_t>& data, int index, TLXBitmap& bmp, TIOParams& params, std::string* error) {
  const TLXCodec* c = LXFindCodec(fmt);
  if (!c || !c->Read) { if (error) *error = "no codec"; return false; }
  TLXMemoryStream s(data.data(), (int64_t)data.size());
  params.ImageIndex = index;
  TLXLocalProgress pr;
  // An abort raised during reading counts as failure even when Read itself returns true.
  bool ok = c->Read(s, bmp, params, pr.rec, false) && !pr.aborting;
  if (error) *error = pr.error;
  return ok;
}

bool Encode(TIOFileType fmt, TLXBitmap& bmp, TIOParams& params, std::vector<uint8_t>& out, std::string* error) {
  const TLXCodec* c = LXFindCodec(fmt);
  if (!c || !c->Write) { if (error) *error = "no codec"; return false; }
  TLXMemoryStream s;
  TLXLocalProgress pr;
  bool ok = c->Write(s, bmp, params, pr.rec) && !pr.aborting;
  if (error) *error = pr.error;
  // out is filled even when the writer failed, so check the result before using it.
  out = s.Bytes();
  return ok;
}

bool VectorSource::GetImage(int i, TLXBitmap& bmp, TIOParams& params) {
  if (i < 0 || i >= (int)items.size()) return false;
  bmp.Assign(*items[i].bmp);
  params = items[i].params;
  return true;
}

}  // namespace lxtest

namespace lxtest {

bool WritePPM(const std::string& path, const RGBAImage& img) {
  std::string head = "P6\n" + std::to_string(img.width) + " " + std::to_string(img.height) + "\n255\n";
  std::vector<uint8_t> d(head.begin(), head.end());
  for (size_t i = 0; i < (size_t)img.width * img.height; ++i)
    d.insert(d.end(), img.px.begin() + i * 4, img.px.begin() + i * 4 + 3);
  return WriteBytes(path, d);
}

void MakePicture(TLXBitmap& bmp, int w, int h, int colours) {
  bmp.Allocate(w, h, lx24RGB);
  for (int y = 0; y < h; ++y) {
    auto* r = static_cast<uint8_t*>(bmp.GetScanline(y));
    for (int x = 0; x < w; ++x) {
      // The max calls avoid division by zero for a picture one pixel wide or high. Blue switches
      // between 20 and 220 in blocks of 7 by 5 pixels.
      int R = x * 255 / std::max(w - 1, 1), G = y * 255 / std::max(h - 1, 1), B = ((x / 7 + y / 5) & 1) * 200 + 20;
      if (colours > 0) {
        // c stays within 0 to colours - 1 and alone decides the colour, which keeps the number of
        // distinct colours within the limit. For c = 1 the result is (97, 93, 198).
        int c = ((x * 3) / std::max(w, 1) * 5 + (y * 4) / std::max(h, 1) + (x + y) / 9) % colours;
        R = (c * 97) & 255; G = (c * 53 + 40) & 255; B = (c * 191 + 7) & 255;
      }
      // lx24RGB rows hold blue first, then green, then red.
      r[x * 3] = uint8_t(B); r[x * 3 + 1] = uint8_t(G); r[x * 3 + 2] = uint8_t(R);
    }
  }
}

}  // namespace lxtest
