/*
 * Reads the seven portable pixmap forms, P1 to P7, and writes the raw ones, P4 to P7. Reading
 * pulls everything in file order through one byte source: magic, header, size checks, then rows,
 * so each header routine must stop exactly where the next expects to start. Apart from P4, whose
 * bits are copied inverted, rows become integers from 0 to maxval and are then scaled to the
 * bitmap's depth. Writing chooses the form from the pixel format and the presence of alpha, and
 * converts row by row. Header comments travel both ways in PXM_Comments.
 */
#include "codecs/pxm/pxm.h"
#include "codecs/common/byte_source.h"
#include "codecs/common/rows_as.h"
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The end of the data, a negative value, is no space, so a raw file that stops right after its
// header numbers fails the separator check.
bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The defaults of depth and maxval suit P1 and P4, whose headers give neither. Width and height
// are 64-bit so that sample counts can be multiplied out without overflow.
struct Header {
  int kind = 0;  // 1..7 for P1..P7
  int64_t width = 0, height = 0;
  int depth = 1, maxval = 1;
  std::string tuple;
};

// Skips white space and comments, keeping the comments' text; false at the end of the data.
bool skipSpace(TLXByteSource& src, std::vector<std::string>* comments) {
  for (;;) {
    int c = src.Peek();
    if (c < 0) return false;
    if (c == '#') {
      src.Get();
      std::string t;
      // Text past 4096 characters is consumed but dropped. With CR LF the comment ends at the CR,
      // and the LF is skipped as white space on the next pass.
      while ((c = src.Get()) >= 0 && c != '\n' && c != '\r')
        if (t.size() < 4096) t += char(c);
      // The writer puts "# " before each comment; removing one space here lets the text survive a
      // read and a write unchanged.
      if (!t.empty() && t[0] == ' ') t.erase(0, 1);
      if (comments && comments->size() < 1024) comments->push_back(t);
      continue;
    }
    if (!isSpace(c)) return true;
    src.Get();
  }
}

// Skips leading space and comments, then reads decimal digits. The byte after the last digit stays
// unread, which the raw formats need: it is the one separator before the samples.
bool readNumber(TLXByteSource& src, int64_t& v, std::vector<std::string>* comments) {
  if (!skipSpace(src, comments)) return false;
  int c = src.Peek();
  if (c < '0' || c > '9') return false;
  v = 0;
  while ((c = src.Peek()) >= '0' && c <= '9') {
    v = v * 10 + (c - '0');
    // Checked after each digit, so v cannot overflow and an accepted number always fits an int.
    if (v > 2000000000) return false;
    src.Get();
  }
  return true;
}

// One header line of a PAM file (without its end of line).
bool readLine(TLXByteSource& src, std::string& line) {
  line.clear();
  int c;
  while ((c = src.Get()) >= 0 && c != '\n') {
    if (line.size() > 4096) return false;
    if (c != '\r') line += char(c);
  }
  // A last line without a line feed still counts; false means that nothing was left.
  return c >= 0 || !line.empty();
}

// Takes over right after "P7" and leaves the source on the first sample byte, just past the ENDHDR
// line. Keys may come in any order, unknown ones are ignored, and a repeated number replaces the
// earlier one, while repeated TUPLTYPE lines are joined with a space. The -1 values mark keys not
// yet seen.
bool readPAMHeader(TLXByteSource& src, Header& h, std::vector<std::string>& comments, std::string& why) {
  int64_t w = -1, ht = -1, depth = -1, maxval = -1;
  std::string line;
  // The magic's own line ends right after "P7".
  if (src.Peek() == '\r') src.Get();
  if (src.Get() != '\n') { why = "not a PAM header"; return false; }
  for (int lines = 0; lines < 10000; ++lines) {
    if (!readLine(src, line)) { why = "the PAM header has no ENDHDR"; return false; }
    size_t i = 0;
    while (i < line.size() && isSpace((unsigned char)line[i])) ++i;
    if (i == line.size()) continue;
    if (line[i] == '#') {
      // Drops the '#' and one space after it: "# scan" is kept as "scan", and so is "#scan".
      if (comments.size() < 1024) comments.push_back(line.substr(std::min(line.size(), i + (i + 1 < line.size() && line[i + 1] == ' ' ? 2 : 1))));
      continue;
    }
    size_t j = i;
    while (j < line.size() && !isSpace((unsigned char)line[j])) ++j;
    const std::string key = line.substr(i, j - i);
    while (j < line.size() && isSpace((unsigned char)line[j])) ++j;
    std::string value = line.substr(j);
    while (!value.empty() && isSpace((unsigned char)value.back())) value.pop_back();
    if (key == "ENDHDR") break;
    auto number = [&](int64_t& out) {
      // Digits alone and at most ten of them, so stoll cannot throw.
      if (value.empty() || value.size() > 10 || value.find_first_not_of("0123456789") != std::string::npos) return false;
      out = std::stoll(value);
      return true;
    };
    bool ok = true;
    if (key == "WIDTH") ok = number(w);
    else if (key == "HEIGHT") ok = number(ht);
    else if (key == "DEPTH") ok = number(depth);
    else if (key == "MAXVAL") ok = number(maxval);
    else if (key == "TUPLTYPE") h.tuple += (h.tuple.empty() ? "" : " ") + value;
    if (!ok) { why = "a PAM header value is not a number: " + key; return false; }
  }
  if (w < 1 || ht < 1 || depth < 1 || maxval < 1) { why = "the PAM header lacks WIDTH, HEIGHT, DEPTH or MAXVAL"; return false; }
  if (depth > 4 || maxval > 65535) { why = "unsupported PAM layout: depth " + std::to_string(depth) + ", maxval " + std::to_string(maxval); return false; }
  h.width = w;
  h.height = ht;
  h.depth = int(depth);
  h.maxval = int(maxval);
  return true;
}

// The next sample of a plain (text) image; P1 digits need no separator.
bool plainSample(TLXByteSource& src, bool bit, int maxval, int& v) {
  if (!skipSpace(src, nullptr)) return false;
  if (bit) {
    // One character is one sample, so "0110" yields four samples without separators.
    const int c = src.Get();
    if (c != '0' && c != '1') return false;
    v = c - '0';
    return true;
  }
  int64_t n;
  if (!readNumber(src, n, nullptr)) return false;
  // Clamped to maxval, because the scaling to 8 or 16 bits would overflow its result type for
  // larger samples.
  v = int(std::min<int64_t>(n, maxval));
  return true;
}

}  // namespace

// Fills params from the header before returning for paramsOnly, so that no pixel memory is needed
// for it. A stop requested by pr.Report returns false without a message and leaves the bitmap
// partly filled.
bool PXMReadImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr, bool paramsOnly) {
  TLXByteSource src(s, s.Remaining());
  Header h;
  std::vector<std::string> comments;
  std::string why;
  if (src.Get() != 'P') { pr.Fail("not a portable pixmap"); return false; }
  h.kind = src.Get() - '0';
  if (h.kind < 1 || h.kind > 7) { pr.Fail("not a portable pixmap"); return false; }
  if (h.kind == 7) {
    if (!readPAMHeader(src, h, comments, why)) { pr.Fail(why); return false; }
  } else {
    // Stays 1 for P1 and P4, whose headers have no maxval to read.
    int64_t mv = 1;
    if (!readNumber(src, h.width, &comments) || !readNumber(src, h.height, &comments) ||
        (h.kind != 1 && h.kind != 4 && !readNumber(src, mv, &comments))) {
      pr.Fail("the portable pixmap header is cut short or damaged", TLXResult::Incomplete);
      return false;
    }
    if (mv < 1 || mv > 65535) { pr.Fail("the portable pixmap maxval is out of range"); return false; }
    h.maxval = int(mv);
    h.depth = (h.kind == 3 || h.kind == 6) ? 3 : 1;
    // Exactly one white-space byte separates the header from raw samples.
    if (h.kind >= 4 && !isSpace(src.Get())) { pr.Fail("the portable pixmap header is damaged"); return false; }
  }
  if (!LXCheckImageSize(h.width, h.height, &why)) { pr.Fail(why, LXImageSizeResult(h.width, h.height)); return false; }

  // The prefix test also takes BLACKANDWHITE_ALPHA, which has a depth of 2. A PAM file with maxval
  // 1 and another tuple type is read as 8-bit samples of 0 and 255.
  const bool bilevel = h.kind == 1 || h.kind == 4 || (h.kind == 7 && h.maxval == 1 && h.depth <= 2 && h.tuple.rfind("BLACKANDWHITE", 0) == 0);
  // PBM stores black as 1; PAM's BLACKANDWHITE stores white as 1.
  const bool oneIsBlack = h.kind == 1 || h.kind == 4;
  const bool hasAlpha = h.kind == 7 && (h.depth == 2 || h.depth == 4);
  // Depths 1 and 2 are grey, 3 and 4 are colour; the even ones carry alpha as their last sample.
  const int colours = (h.depth >= 3) ? 3 : 1;
  const bool wide = h.maxval > 255;
  const int w = int(h.width), ht = int(h.height);

  params.Width = params.OriginalWidth = w;
  params.Height = params.OriginalHeight = ht;
  params.ImageCount = 1;
  params.SamplesPerPixel = colours + (hasAlpha ? 1 : 0);
  params.BitsPerSample = bilevel ? 1 : wide ? 16 : 8;
  params.PXM_Comments = comments;
  if (paramsOnly) return true;

  // Samples the data must supply; plain samples take at least one character each (two when
  // numbers need a separator), raw ones their byte width. A file far short of that fails before
  // anything is allocated.
  const int64_t samples = h.width * h.height * (h.kind == 7 ? h.depth : colours);
  // P4 rows are padded to whole bytes: a width of 10 takes 2. A P6 row of that width takes 30
  // bytes, or 60 with 16-bit samples.
  const int64_t rawRow = h.kind == 4 ? (h.width + 7) / 8 : h.width * (h.kind == 7 ? h.depth : colours) * (wide ? 2 : 1);
  const bool plain = h.kind <= 3;
  // The last plain number needs no separator: four samples take at least seven characters, as in
  // "1 2 3 4".
  const int64_t needed = plain ? (h.kind == 1 ? samples : 2 * samples - 1) : rawRow * h.height;
  // An eighth of the need is enough to pass, so this stops just grossly short files; smaller gaps
  // are found by the row loop.
  if (src.Remaining() < needed / 8 + 1) { pr.Fail("the portable pixmap data are far too short for the image size", TLXResult::Incomplete); return false; }

  // Samples wider than 8 bits are reduced to 8 unless the caller asks for the native format.
  const bool native16 = wide && params.NativePixelFormat;
  const TLXPixelFormat pf = bilevel ? lx1g : colours == 3 ? (native16 ? lx48RGB : lx24RGB) : (native16 ? lx16g : lx8g);
  if (!bmp.Allocate(w, ht, pf)) { pr.Fail("cannot allocate the portable pixmap", TLXResult::NoMemory); return false; }
  TLXBitmap* alpha = hasAlpha ? bmp.AlphaChannel() : nullptr;
  if (hasAlpha && !alpha) { pr.Fail("cannot allocate the alpha channel", TLXResult::NoMemory); return false; }

  const int perPixel = h.kind == 7 ? h.depth : colours;
  std::vector<uint8_t> raw((size_t)rawRow);
  std::vector<int> px((size_t)w * perPixel);
  const int mv = h.maxval;
  // Scales 0..maxval to 0..255, rounding to nearest: 50 of 100 gives (12750 + 50) / 100 = 128. The
  // product is 64-bit because 65535 * 65535 in to16 does not fit an int.
  auto to8 = [mv](int v) { return uint8_t((int64_t(v) * 255 + mv / 2) / mv); };
  auto to16 = [mv](int v) { return uint16_t((int64_t(v) * 65535 + mv / 2) / mv); };
  bool complete = true;
  for (int y = 0; y < ht && complete; ++y) {
    if (h.kind == 4) {
      if (src.Read(raw.data(), raw.size()) != raw.size()) { complete = false; break; }
      uint8_t* row = static_cast<uint8_t*>(bmp.GetScanline(y));
      for (size_t i = 0; i < raw.size(); ++i) row[i] = uint8_t(~raw[i]);
      // For a width of 10, 0xFF >> 2 is 0x3F, which sets the six unused bits of the second byte.
      if (w % 8) row[raw.size() - 1] |= uint8_t(0xFF >> (w % 8));  // padding bits as white, like fresh rows
    } else {
      if (plain) {
        for (auto& v : px)
          if (!plainSample(src, h.kind == 1, mv, v)) { complete = false; break; }
        if (!complete) break;
      } else {
        if (src.Read(raw.data(), raw.size()) != raw.size()) { complete = false; break; }
        // Wide samples are big-endian: 01 2C is 300. Values above maxval are clamped, as in
        // plainSample.
        for (size_t i = 0; i < px.size(); ++i)
          px[i] = std::min<int>(mv, wide ? (raw[2 * i] << 8) | raw[2 * i + 1] : raw[i]);
      }
      uint8_t* row = static_cast<uint8_t*>(bmp.GetScanline(y));
      if (bilevel) {
        // The loop below sets white bits and never clears any, so the row must start at zero.
        std::memset(row, 0, (size_t)bmp.RowLen());
        for (int x = 0; x < w; ++x) {
          const bool white = oneIsBlack ? px[(size_t)x * perPixel] == 0 : px[(size_t)x * perPixel] != 0;
          if (white) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
        }
      } else {
        for (int x = 0; x < w; ++x) {
          const int* p = &px[(size_t)x * perPixel];
          // The 8-bit colour row keeps blue first, so p[2] goes in front. The 16-bit cases copy
          // with memcpy because row is a byte pointer.
          switch (pf) {
            case lx8g: row[x] = to8(p[0]); break;
            case lx16g: { const uint16_t v = to16(p[0]); std::memcpy(row + 2 * x, &v, 2); break; }
            case lx24RGB: row[3 * x] = to8(p[2]); row[3 * x + 1] = to8(p[1]); row[3 * x + 2] = to8(p[0]); break;
            default: { const TRGB48 c{to16(p[0]), to16(p[1]), to16(p[2])}; std::memcpy(row + 6 * x, &c, 6); break; }
          }
        }
      }
      if (alpha) {
        uint8_t* a = static_cast<uint8_t*>(alpha->GetScanline(y));
        // Alpha is the last sample of each pixel and is stored at 8 bits even when the colours
        // keep 16.
        for (int x = 0; x < w; ++x) a[x] = to8(px[(size_t)x * perPixel + perPixel - 1]);
      }
    }
    if (!pr.Report(100.0 * (y + 1) / ht)) return false;
  }
  if (!complete) {
    pr.Fail("the portable pixmap data end before the last row", TLXResult::Incomplete);
    return false;
  }
  return true;
}

// Writes the header, then each row as soon as it is converted, so a failure or a stop leaves a
// partial file in the stream.
bool PXMWriteImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr) {
  if (bmp.IsEmpty()) { pr.Fail("nothing to write"); return false; }
  const int w = bmp.Width(), ht = bmp.Height();
  TLXBitmap* alpha = bmp.HasAlphaChannel() ? bmp.AlphaChannelOpt() : nullptr;
  const TLXPixelFormat src = bmp.PixelFormat();
  const bool grey = src == lx1g || src == lx8g || src == lx16g;
  const bool wide = src == lx16g || src == lx48RGB;
  // Targets: P4 for 1-bit, P5 grey, P6 colour, P7 with an alpha channel.
  const TLXPixelFormat pf = src == lx1g && !alpha ? lx1g : grey ? (wide ? lx16g : lx8g) : (wide ? lx48RGB : lx24RGB);
  // A 1-bit image with alpha is converted to 8-bit grey, since its samples share a P7 tuple with
  // alpha values of 0 to 255.
  TLXRowsAs rows(bmp, pf);
  if (!rows.Ok()) { pr.Fail("cannot convert the image"); return false; }
  const int colours = grey ? 1 : 3, depth = colours + (alpha ? 1 : 0);
  const int maxval = pf == lx1g ? 1 : wide ? 65535 : 255;

  std::string head;
  if (alpha) head = "P7\n";
  else head = pf == lx1g ? "P4\n" : grey ? "P5\n" : "P6\n";
  for (const std::string& c : params.PXM_Comments) {
    std::string line = c;
    // A line break inside a comment would end it early, and the rest would be parsed as header
    // text.
    line.erase(std::remove_if(line.begin(), line.end(), [](char ch) { return ch == '\n' || ch == '\r'; }), line.end());
    head += "# " + line + "\n";
  }
  if (alpha) {
    head += "WIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(ht) + "\nDEPTH " + std::to_string(depth) +
            "\nMAXVAL " + std::to_string(maxval) + "\nTUPLTYPE " + (grey ? "GRAYSCALE_ALPHA" : "RGB_ALPHA") + "\nENDHDR\n";
  } else {
    head += std::to_string(w) + " " + std::to_string(ht) + "\n";
    // P4 has no maxval line. In each raw form the line feed written last is the single separator
    // before the samples.
    if (pf != lx1g) head += std::to_string(maxval) + "\n";
  }
  if (!s.WriteStr(head)) { pr.Fail("cannot write the file"); return false; }

  const size_t bps = wide ? 2 : 1;
  std::vector<uint8_t> out(pf == lx1g ? size_t(w + 7) / 8 : size_t(w) * depth * bps);
  auto put = [&](size_t& o, unsigned v) {
    // 16-bit samples go out high byte first, whatever the byte order of the machine.
    if (wide) { out[o++] = uint8_t(v >> 8); out[o++] = uint8_t(v); }
    else out[o++] = uint8_t(v);
  };
  for (int y = 0; y < ht; ++y) {
    const uint8_t* row = rows.Row(y);
    if (pf == lx1g) {
      // PBM: 1 is black.
      for (size_t i = 0; i < out.size(); ++i) out[i] = uint8_t(~row[i]);
      // Clears the padding after the inversion: at a width of 10 the mask keeps 0xC0, the two used
      // bits of the last byte.
      if (w % 8) out.back() &= uint8_t(0xFF << (8 - w % 8));
    } else {
      const uint8_t* a = alpha ? static_cast<const uint8_t*>(alpha->GetScanline(y)) : nullptr;
      size_t o = 0;
      for (int x = 0; x < w; ++x) {
        switch (pf) {
          case lx8g: put(o, row[x]); break;
          case lx16g: { uint16_t v; std::memcpy(&v, row + 2 * x, 2); put(o, v); break; }
          case lx24RGB: put(o, row[3 * x + 2]); put(o, row[3 * x + 1]); put(o, row[3 * x]); break;
          default: { TRGB48 c; std::memcpy(&c, row + 6 * x, 6); put(o, c.r); put(o, c.g); put(o, c.b); break; }
        }
        // Multiplying by 257 spreads 8 bits over 16 exactly: 255 becomes 65535 and 128 becomes
        // 32896.
        if (a) put(o, wide ? unsigned(a[x]) * 257 : a[x]);
      }
    }
    if (!s.WriteAll(out.data(), (int64_t)out.size())) { pr.Fail("cannot write the file"); return false; }
    if (!pr.Report(100.0 * (y + 1) / ht)) return false;
  }
  return true;
}
