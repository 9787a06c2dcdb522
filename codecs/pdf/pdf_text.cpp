// Text in PDF: encodings of information strings and page text, standard font metrics,
// run-length coding shared with PostScript.
#include "codecs/pdf/pdf_builder.h"
#include <algorithm>
#include <cctype>
#include <cstring>

namespace {
// Widths are in thousandths of the font size, indexed by the byte code of the character.
struct FontWidths {
  const char* name;
  short w[256];
};
const FontWidths kWidths[] = {
#include "codecs/pdf/pdf_font_widths.inc"
};

// Decodes UTF-8; malformed bytes stand for themselves (Latin-1).
std::vector<uint32_t> codePoints(const std::string& s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = (unsigned char)s[i];
    // The number of continuation bytes, or -1 for a byte that cannot start a sequence. E2 82 AC
    // gives n = 2 and builds 0x2, 0x82 and then 0x20AC.
    int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    uint32_t cp = n == 1 ? c & 0x1F : n == 2 ? c & 0x0F : n == 3 ? c & 0x07 : c;
    bool ok = n >= 0 && i + (size_t)n < s.size() + 0;
    for (int k = 1; ok && k <= n; ++k) {
      if (i + (size_t)k >= s.size() || ((unsigned char)s[i + (size_t)k] >> 6) != 2) ok = false;
      else cp = (cp << 6) | ((unsigned char)s[i + (size_t)k] & 0x3F);
    }
    if (!ok || n < 0) {
      out.push_back(c);
      // Only the first byte is consumed, so decoding resumes right after it: E9 61 gives U+00E9
      // and then "a".
      ++i;
      continue;
    }
    out.push_back(cp);
    i += (size_t)n + 1;
  }
  return out;
}

// Returns the WinAnsi byte, or -1 when there is none. Code points 0x80 to 0x9F are not passed
// through, because those bytes hold other characters there: U+20AC is 0x80.
int winAnsi(uint32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return (int)cp;
  static const std::pair<uint32_t, int> extra[] = {
      {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86}, {0x2021, 0x87},
      {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C}, {0x017D, 0x8E}, {0x2018, 0x91},
      {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95}, {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98},
      {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B}, {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F}};
  for (auto& e : extra)
    if (e.first == cp) return e.second;
  return -1;
}

const FontWidths* widthsOf(const std::string& font) {
  for (const auto& f : kWidths)
    if (font == f.name) return &f;
  // The fallback is an index, so it depends on the order of the included table.
  return &kWidths[4];  // Helvetica
}
}  // namespace

std::string LXPDFWinAnsi(const std::string& utf8) {
  std::string out;
  for (uint32_t cp : codePoints(utf8)) {
    int b = winAnsi(cp);
    out += b < 0 ? '?' : (char)b;
  }
  return out;
}

// Writes single bytes when each character has the same code in PDFDocEncoding, otherwise
// big-endian UTF-16 after a byte order mark. U+00A0 and U+00AD force UTF-16, as those bytes do not
// mean the same in PDFDocEncoding. An empty string stays empty, without a mark.
std::string LXPDFTextString(const std::string& utf8) {
  auto cps = codePoints(utf8);
  bool doc = std::all_of(cps.begin(), cps.end(), [](uint32_t c) {
    return (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n' || c == '\r' || (c >= 0xA1 && c <= 0xFF && c != 0xAD);
  });
  if (doc) {
    std::string s;
    for (uint32_t c : cps) s += (char)c;
    return s;
  }
  std::string s = "\xFE\xFF";
  auto unit = [&](uint32_t u) {
    s += (char)(u >> 8);
    s += (char)(u & 0xFF);
  };
  for (uint32_t c : cps) {
    if (c >= 0x10000 && c <= 0x10FFFF) {
      // U+1F600 leaves 0xF600, which splits into D83D and DE00.
      c -= 0x10000;
      unit(0xD800 | (c >> 10));
      unit(0xDC00 | (c & 0x3FF));
    } else {
      // A four-byte sequence can decode to a value above 0x10FFFF, which UTF-16 cannot hold; it
      // becomes the replacement character.
      unit(c > 0xFFFF ? 0xFFFD : c);
    }
  }
  return s;
}

double TLXPDFBuilder::TextWidth(const std::string& utf8, const std::string& fontName, double fontSize) {
  const FontWidths* f = widthsOf(fontName);
  const bool symbolic = fontName == "Symbol" || fontName == "ZapfDingbats";
  double w = 0;
  // In the two symbol fonts the bytes are already font codes, so they are measured without
  // conversion.
  for (unsigned char c : symbolic ? utf8 : LXPDFWinAnsi(utf8)) w += f->w[c];
  return w * fontSize / 1000.0;
}

std::string TLXPDFBuilder::StandardFontFor(const TLXFontDesc& f) {
  static const char* standard[] = {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic", "Helvetica",
                                   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique", "Courier",
                                   "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique", "Symbol", "ZapfDingbats"};
  std::string up = f.Name;
  for (auto& c : up) c = (char)std::toupper((unsigned char)c);
  // A full standard name is taken as it is, ignoring case, only when no style flag is set; with a
  // flag, the family rules below choose the face.
  if (!f.Bold && !f.Italic)
    for (const char* s : standard) {
      std::string u = s;
      for (auto& c : u) c = (char)std::toupper((unsigned char)c);
      if (u == up) return s;
    }
  if (up == "SYMBOL") return "Symbol";
  if (up == "ZAPFDINGBATS") return "ZapfDingbats";
  // Each family holds four faces in the order regular, bold, italic, both. "Times New Roman" with
  // both flags gives 3, Times-BoldItalic; an unknown family falls to Helvetica.
  const int style = (f.Bold ? 1 : 0) + (f.Italic ? 2 : 0);
  if (up.rfind("TIMES", 0) == 0) return standard[style];
  if (up.find("COURIER") != std::string::npos) return standard[8 + style];
  return standard[4 + style];
}

// Returns the bytes written; "aaab" becomes FE 61 00 62 80. The size of dst is not checked:
// literals can cost one extra byte for every two source bytes, so the worst case is count + (count
// + 1) / 2 + 1.
size_t RunLengthEncode(const uint8_t* src, size_t count, uint8_t* dst) {
  size_t j = 0, o = 0;
  while (j < count) {
    size_t k = j + 1;
    while (k < count && k - j < 128 && src[k] == src[j]) ++k;
    if (k - j >= 2) {
      // Runs of 2 to 128 bytes give 255 down to 129, and literals of 1 to 128 give 0 to 127.
      dst[o++] = uint8_t(257 - (k - j));
      dst[o++] = src[j];
      j = k;
      continue;
    }
    // A literal run ends at the second byte of the first pair of equal bytes.
    size_t p = j + 1;
    while (p < count && p - j < 128 && src[p] != src[p - 1]) ++p;
    size_t len = p - j;
    dst[o++] = uint8_t(len - 1);
    std::memcpy(dst + o, src + j, len);
    o += len;
    j = p;
  }
  // 128 ends the data and is produced by neither kind of run; empty input gives just this byte.
  dst[o++] = 128;
  return o;
}
