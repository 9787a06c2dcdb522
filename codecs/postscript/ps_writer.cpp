/*
 * Writes bitmaps as pages of a Level 2 PostScript document with DSC comments. PSBeginDocument
 * writes the header, each PSAddPage appends a page and PSEndDocument writes the trailer;
 * TLXPSDocument carries stream offsets, page count and largest page size between them. A page is
 * compressed in memory, turned into ASCII85 text and written at EndPos, after which the page count
 * in the header is overwritten, so the stream must allow seeking back. Write failures are thrown
 * as std::runtime_error, while an empty image or an abort returns false.
 */
#include "codecs/postscript/ps_writer.h"
#include "codecs/common/ccitt.h"
#include "codecs/jpeg/jpeg_mem.h"
#include "codecs/pdf/pdf_builder.h"
#include "model/convert.h"
#include <algorithm>
#include <cmath>
#include <ctime>
#include <stdexcept>
#include <vector>

namespace {
const char* const kEOL = "\r\n";

void put(TLXStream& s, const std::string& t) {
  if (!s.WriteStr(t)) throw std::runtime_error("PostScript: write error");
}
std::string line(const std::string& t) { return t + kEOL; }

// DSC text: printable ASCII only; others as \ooo, so that nothing in it ends the comment.
std::string dscText(const std::string& s) {
  std::string o;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '\\') o += (char)c;
    else {
      char b[8];
      std::snprintf(b, sizeof b, "\\%03o", c);
      o += b;
    }
  }
  return o;
}

std::string cDate() {
  static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char b[64];
  std::snprintf(b, sizeof b, "%s %s %02d %02d:%02d:%02d %04d", days[t.tm_wday % 7], months[t.tm_mon % 12], t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900);
  return b;
}

// Pads to 6 characters so that the %%Pages line can be rewritten in place without changing its
// length: 12 is followed by four spaces. The page limit in PSAddPage keeps the number within that
// width.
std::string padded(int n) {
  std::string s = std::to_string(n);
  while (s.size() < 6) s += ' ';
  return s;
}

// Appends the ASCII85 form of a block to out.
void a85(const std::vector<uint8_t>& block, std::vector<uint8_t>& out, int64_t& groups) {
  size_t at = out.size();
  out.resize(at + block.size() * 5 / 4 + block.size() / 30 + 16);
  // Each call makes a complete ASCII85 stream that starts at column 0, because the encoder closes
  // every stream with its end mark and a line end. Colour pages written without JPEG rely on this:
  // every plane row is read through a newly opened filter.
  int column = 0;
  size_t n = ASCII85Encode(block.data(), block.size(), out.data() + at, column, &groups);
  out.resize(at + n);
}
}  // namespace

// Returns the number of bytes written to dst, which the caller must have made large enough. The
// end mark and line end are added even when count is 0, so one stream cannot be encoded in several
// calls.
size_t ASCII85Encode(const uint8_t* src, size_t count, uint8_t* dst, int& column, int64_t* groups) {
  size_t o = 0;
  auto emit = [&](char c) {
    // A line must not begin with '%': DSC readers would take it for a comment.
    if (column == 0 && c == '%') {
      dst[o++] = ' ';
      ++column;
    }
    dst[o++] = (uint8_t)c;
    ++column;
    // Counts characters, not groups of four bytes; the guarding space, the line ends and the end
    // mark are left out.
    if (groups) ++*groups;
  };
  for (size_t i = 0; i < count; i += 4) {
    size_t n = std::min<size_t>(4, count - i);
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) v = (v << 8) | (k < n ? src[i + k] : 0);
    // Only a full group of zeros may be shortened to z. A short last group is padded with zeros
    // and gives n + 1 characters, so two zero bytes become !!!.
    if (n == 4 && v == 0) {
      emit('z');
    } else {
      char d[5];
      // The base 85 digits come out lowest first, so the array is filled from its end. The bytes
      // of "Man " (0x4D616E20) give 9jqo^.
      for (int k = 4; k >= 0; --k) {
        d[k] = char(v % 85 + 33);
        v /= 85;
      }
      for (size_t k = 0; k < n + 1; ++k) emit(d[k]);
    }
    // Checked between groups only, so a group is never split; fifteen full groups make a line of
    // 75 characters.
    if (column > 74) {
      dst[o++] = '\r';
      dst[o++] = '\n';
      column = 0;
    }
  }
  dst[o++] = '~';
  dst[o++] = '>';
  dst[o++] = '\r';
  dst[o++] = '\n';
  column = 0;
  return o;
}

std::unique_ptr<TLXPSDocument> PSBeginDocument(TLXStream& s, const TIOParams& p) {
  auto doc = std::make_unique<TLXPSDocument>();
  std::string h = line("%!PS-Adobe-3.0") + line("%%Creator: Lumivex") + line("%%Title: " + dscText(p.PS_Title)) +
                  line("%%CreationDate: " + cDate()) + line("%%DocumentData: Clean7Bit") + line("%%LanguageLevel: 2");
  // Offset of the %%Pages line, taken before that line is added and counted from the current
  // stream position, so a document may start in mid-stream. PSAddPage overwrites the 0 put there.
  doc->PagesLinePos = s.Position() + (int64_t)h.size();
  h += line("%%Pages: " + padded(0));
  // The bounding box is the whole paper; pages sized to their images give theirs at the end.
  doc->AutoPaper = p.PS_PaperWidth < 1 || p.PS_PaperHeight < 1;
  if (doc->AutoPaper) h += line("%%BoundingBox: (atend)");
  else h += line("%%BoundingBox: 0 0 " + std::to_string(p.PS_PaperWidth) + " " + std::to_string(p.PS_PaperHeight));
  h += line("%%EndComments");
  put(s, h);
  doc->EndPos = s.Position();
  return doc;
}

bool PSAddPage(TLXPSDocument& doc, TLXStream& s, TLXBitmap& src, TProgressRec& pr, TIOParams& p) {
  if (src.IsEmpty()) {
    pr.Fail("PostScript: empty image");
    return false;
  }
  if (doc.Pages >= 99999) {
    pr.Fail("PostScript: a document holds at most 99999 pages");
    return false;
  }
  TLXBitmap converted;
  TLXBitmap* bp = &src;
  if (src.PixelFormat() != lx1g && src.PixelFormat() != lx24RGB) {
    if (!LXConvertTo(src, converted, lx24RGB, lxThreshold)) {
      pr.Fail("PostScript: image conversion failed");
      return false;
    }
    bp = &converted;
  }
  TLXBitmap& bmp = *bp;
  // The page is coded before anything is written, so that a page that fails (or is aborted)
  // leaves the document as it was: same page count, next page or trailer at the same place.
  const int n = doc.Pages + 1;

  const int w = bmp.Width(), h = bmp.Height();
  int W = std::max(1, p.PS_PaperWidth), H = std::max(1, p.PS_PaperHeight);
  std::string setup;
  if (doc.AutoPaper) {
    // As PDF pages without a paper size: the image at 110 pixels per inch (halves to even).
    W = std::max(1, (int)std::nearbyint(w / 110.0 * 72));
    H = std::max(1, (int)std::nearbyint(h / 110.0 * 72));
    const std::string ws = std::to_string(W), hs = std::to_string(H);
    setup = line("%%PageBoundingBox: 0 0 " + ws + " " + hs) + line("%%BeginPageSetup") +
            line("<< /PageSize [" + ws + " " + hs + "] >> setpagedevice") + line("%%EndPageSetup");
  }
  // The smaller factor fits the image inside the page with its proportions kept. 1000 x 1000
  // pixels on 595 x 842 points give min(0.842, 0.595) = 0.595 and so 595 x 595 points.
  const double f = std::min((double)H / h, (double)W / w);
  const int fw = std::max(1, std::min(W, (int)std::lround(w * f))), fh = std::max(1, std::min(H, (int)std::lround(h * f)));
  const bool color = bmp.PixelFormat() == lx24RGB;
  p.BitsPerSample = color ? 8 : 1;
  p.SamplesPerPixel = color ? 3 : 1;
  TIOPSCompression comp = p.PS_Compression;
  // A bilevel page cannot be DCT coded: Group 4 stands in.
  if (!color && comp == ioPS_JPEG) comp = ioPS_G4FAX;

  std::vector<uint8_t> data;
  data.reserve(1 << 20);
  int64_t groups = 0;
  pr.per1 = 100.0 / h;
  pr.per2 = 0;
  std::string ops;
  if (color && comp == ioPS_JPEG) {
    std::vector<uint8_t> jpg;
    TLXJpegEncodeOptions o;
    LXDocumentJpegOptions(p, o);
    if (!LXJpegEncodeMem(bmp, o, jpg, pr)) {
      pr.Fail("PostScript: JPEG coding failed");
      return false;
    }
    a85(jpg, data, groups);
    ops = line("currentfile /ASCII85Decode filter << >> /DCTDecode filter") + line("false 3");
  } else if (color) {
    std::vector<uint8_t> plane((size_t)w), rle((size_t)w * 2 + 1);
    for (int y = 0; y < h; ++y) {
      auto* row = static_cast<const TRGB*>(bmp.GetScanline(y));
      for (int c = 0; c < 3; ++c) {
        for (int x = 0; x < w; ++x) plane[(size_t)x] = c == 0 ? row[x].r : c == 1 ? row[x].g : row[x].b;
        // Grown back to full size, since the previous plane cut the buffer to its encoded length.
        rle.resize((size_t)w * 2 + 1);
        rle.resize(RunLengthEncode(plane.data(), plane.size(), rle.data()));
        a85(rle, data, groups);
      }
      pr.Report(y);
    }
    const std::string ws = std::to_string(w);
    // Each procedure reads w bytes, one plane of one row, so the blocks above must follow in the
    // order red, green, blue for every row. "true 3" announces three separate sources; the JPEG
    // branch says false because its samples are interleaved.
    ops = line("/rstr " + ws + " string def") + line("/gstr " + ws + " string def") + line("/bstr " + ws + " string def") +
          line("{currentfile /ASCII85Decode filter /RunLengthDecode filter rstr readstring pop}") +
          line("{currentfile /ASCII85Decode filter /RunLengthDecode filter gstr readstring pop}") +
          line("{currentfile /ASCII85Decode filter /RunLengthDecode filter bstr readstring pop}") + line("true 3");
  } else if (comp == ioPS_RLE) {
    const size_t rb = ((size_t)w + 7) / 8;
    std::vector<uint8_t> all;
    all.reserve(rb * (size_t)h);
    for (int y = 0; y < h; ++y) {
      auto* r = static_cast<const uint8_t*>(bmp.GetScanline(y));
      all.insert(all.end(), r, r + rb);
      pr.Report(y);
    }
    std::vector<uint8_t> rle(all.size() * 2 + 1);
    rle.resize(RunLengthEncode(all.data(), all.size(), rle.data()));
    a85(rle, data, groups);
    ops = line("currentfile /ASCII85Decode filter /RunLengthDecode filter");
  } else {
    const bool g4 = comp != ioPS_G3FAX2D;
    std::vector<uint8_t> fax;
    TLXFaxEncoder enc(g4 ? lxfaxG4 : lxfaxG3_2D, w, fax);
    for (int y = 0; y < h && !pr.IsAborting(); ++y) {
      enc.EncodeRow(static_cast<const uint8_t*>(bmp.GetScanline(y)));
      pr.Report(y);
    }
    enc.Finish();
    a85(fax, data, groups);
    // With EndOfBlock false the decoder stops after Rows lines instead of looking for an end code,
    // so Columns and Rows must match the coded bitmap. K is -1 for Group 4 and positive for mixed
    // Group 3 coding.
    ops = line("currentfile /ASCII85Decode filter << /K " + std::string(g4 ? "-1" : "1") +
               " /BlackIs1 true /Columns " + std::to_string(w) + " /Rows " + std::to_string(h) +
               " /EndOfLine false /Uncompressed true /EncodedByteAlign false /EndOfBlock false >> /CCITTFaxDecode filter");
  }
  if (pr.IsAborting()) return false;
  const std::string op = line(color ? "colorimage" : "image");
  // The byte count covers everything between the %%BeginData line and %%EndData.
  const int64_t count = (int64_t)op.size() + (int64_t)data.size();
  // The origin moves to the top of the page and the y axis is flipped, so the first bitmap row
  // lands at the top left corner.
  std::string page = line("%%Page: " + std::to_string(n) + " " + std::to_string(n)) + setup +
                     line("0 " + std::to_string(H) + " translate") +
                     line(std::to_string(fw) + " -" + std::to_string(fh) + " scale") +
                     line(std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(color ? 8 : 1)) +
                     line("[ " + std::to_string(w) + " 0 0 " + std::to_string(h) + " 0 0 ]") + ops +
                     line("%%BeginData:      " + std::to_string(count) + " ASCII Bytes") + op;
  s.SetPosition(doc.EndPos);
  put(s, page);
  if (!data.empty() && !s.WriteAll(data.data(), (int64_t)data.size())) throw std::runtime_error("PostScript: write error");
  put(s, line("%%EndData") + line("showpage"));
  const int64_t end = s.Position();
  s.SetPosition(doc.PagesLinePos);
  put(s, "%%Pages: " + padded(n));
  // The document state changes only after the last write has succeeded, so a thrown write error
  // leaves it at the previous page. The stream position stays in the header; the next page or the
  // trailer seeks to EndPos itself.
  doc.Pages = n;
  doc.EndPos = end;
  doc.MaxWidth = std::max(doc.MaxWidth, W);
  doc.MaxHeight = std::max(doc.MaxHeight, H);
  pr.Report(h);
  (void)groups;
  return !pr.IsAborting();
}

void PSEndDocument(std::unique_ptr<TLXPSDocument>& doc, TLXStream& s) {
  if (!doc) return;
  s.SetPosition(doc->EndPos);
  // Pages of 500 x 700 and 600 x 400 points give the box 0 0 600 700; without any page both sides
  // are 1.
  std::string bbox;
  if (doc->AutoPaper)
    bbox = line("%%BoundingBox: 0 0 " + std::to_string(std::max(1, doc->MaxWidth)) + " " + std::to_string(std::max(1, doc->MaxHeight)));
  put(s, line("%%Trailer") + bbox + line("%%EOF"));
  doc.reset();
}

bool PSWriteImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& progress) {
  auto doc = PSBeginDocument(s, params);
  bool ok = PSAddPage(*doc, s, bmp, progress, params);
  // Runs even when the page failed, which leaves a document with a trailer but no pages and a
  // false result.
  PSEndDocument(doc, s);
  return ok;
}
