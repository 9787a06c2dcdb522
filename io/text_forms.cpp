// The text forms of an image (Pascal and C-like byte arrays, Base64, ASCII art) and data URIs.
#include "io/lumivex_io.h"
#include "io/safe_save.h"
#include "model/convert.h"
#include <cmath>
#include <cstdio>

static const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into 24 bits and emits four 6-bit digits, with '=' for the bytes a short last
// group lacks: the single byte 4D gives indices 19 and 16, hence "TQ==". A lineLength of 0 or less
// yields one unbroken line.
std::string LXBase64Encode(const uint8_t* d, size_t n, int lineLength) {
  std::string out;
  out.reserve((n + 2) / 3 * 4 + (lineLength > 0 ? n / (size_t)lineLength * 2 : 0));
  int col = 0;
  auto emit = [&](char c) {
    out += c;
    if (lineLength > 0 && ++col == lineLength) { out += "\r\n"; col = 0; }
  };
  for (size_t i = 0; i < n; i += 3) {
    uint32_t v = uint32_t(d[i]) << 16;
    if (i + 1 < n) v |= uint32_t(d[i + 1]) << 8;
    if (i + 2 < n) v |= d[i + 2];
    emit(kB64[(v >> 18) & 63]);
    emit(kB64[(v >> 12) & 63]);
    emit(i + 1 < n ? kB64[(v >> 6) & 63] : '=');
    emit(i + 2 < n ? kB64[v & 63] : '=');
  }
  // Ends a partly filled last line; when the text stopped exactly at lineLength, emit has already
  // added the break and col is 0.
  if (lineLength > 0 && col > 0) out += "\r\n";
  return out;
}

// Accepts the standard and the URL alphabet and skips blanks and line breaks. On false, out may
// already hold the bytes decoded before the bad character.
bool LXBase64Decode(const std::string& text, std::vector<uint8_t>& out) {
  out.clear();
  uint32_t acc = 0;
  int bits = 0, pad = 0;
  for (unsigned char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+' || c == '-') v = 62;
    else if (c == '/' || c == '_') v = 63;
    else if (c == '=') { ++pad; continue; }
    else if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
    else return false;
    if (pad) return false;  // data after padding
    // At most 6 bits are pending here, so 12 at most are in use; older bits shifted out of acc no
    // longer matter.
    acc = (acc << 6) | (uint32_t)v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(uint8_t(acc >> bits));
    }
  }
  return pad <= 2;
}

// An identifier made of the file's base name (F: never a path, never empty, never a digit first).
static std::string symbolName(const std::string& fileName) {
  // "out/2 b.png" becomes "2_b_png" and then "_2_b_png".
  std::string base = fileName.substr(fileName.find_last_of('/') == std::string::npos ? 0 : fileName.find_last_of('/') + 1);
  std::string n;
  for (unsigned char c : base) n += (std::isalnum(c) || c == '_') ? (char)c : '_';
  if (n.empty()) n = "image";
  if (std::isdigit((unsigned char)n[0])) n = "_" + n;
  return n;
}

// A line is closed once it exceeds 70 characters. With a four-space indent and "$FF," items that
// happens after 17 bytes, at 72 characters.
static void byteLines(std::string& out, const std::vector<uint8_t>& d, const char* prefix, const char* indent,
                      const char* last) {
  std::string line = indent;
  char b[8];
  for (size_t i = 0; i < d.size(); ++i) {
    const bool final = i + 1 == d.size();
    std::snprintf(b, sizeof b, "%s%02X", prefix, d[i]);
    line += b;
    line += final ? last : ",";
    if (line.size() > 70 || final) {
      out += line + "\r\n";
      line = indent;
    }
  }
}

// ASCII art is drawn from the pixels and ignores imageFormat; the other forms first encode the
// image into memory and then spell out those bytes.
bool TLumivexIO::SaveToText(TLXStream& s, TIOFileType imageFormat, TLXTextFormat textFormat) {
  std::string out;
  if (textFormat == lxtfASCIIArt) {
    ValidateBitmap(true);
    TLXBitmap tmp;
    TLXBitmap* b = fBitmap;
    if (b->PixelFormat() != lx24RGB) {
      if (!LXConvertTo(*b, tmp, lx24RGB, fDither)) return false;
      b = &tmp;
    }
    static const char ramp[] = "W@#*+:., ";
    for (int y = 0; y < b->Height(); ++y) {
      auto* r = static_cast<const uint8_t*>(b->GetScanline(y));
      for (int x = 0; x < b->Width(); ++x) {
        const int g = LXRGBToGray(TRGB{r[x * 3], r[x * 3 + 1], r[x * 3 + 2]});
        // Maps gray 0..255 to steps 0..9, dark to light: 0 gives 'W', 128 gives 4.5, cut to 4, so
        // '+'. Only 255 reaches 9, which the next line turns into a blank with step 8.
        const int i = (int)std::trunc(g / 255.0 * 9);
        out += i >= 8 ? ' ' : ramp[i];
      }
      out += "\r\n";
    }
  } else {
    TLXMemoryStream m;
    const bool wasHeaders = StreamHeaders;
    if (!SaveToStream(m, imageFormat)) return false;
    StreamHeaders = wasHeaders;
    const std::vector<uint8_t>& d = m.Bytes();
    const std::string n = symbolName(Params().Filename);
    switch (textFormat) {
      case lxtfPascal:
        out = "const\r\n  " + n + "_Size = " + std::to_string(d.size()) + ";\r\n  " + n + " : array [0.." + n +
              "_Size - 1] of byte = (\r\n";
        byteLines(out, d, "$", "    ", ");");
        break;
      case lxtfHex:
        out = "\\\\ Size=" + std::to_string(d.size()) + "\r\n";
        byteLines(out, d, "0x", "", "");
        break;
      case lxtfBase64:
        out = LXBase64Encode(d.data(), d.size(), 76);
        break;
      default: throw ELXException("Unsupported text format");
    }
  }
  if (!s.WriteStr(out)) {
    Fail("write error");
    return false;
  }
  return true;
}

bool TLumivexIO::SaveToText(const std::string& fileName, TIOFileType imageFormat, TLXTextFormat textFormat) {
  // Set before the text is built, because the array identifiers are derived from this name.
  Params().Filename = fileName;
  TLXMemoryStream m;
  // The whole text is built in memory first, so a failed encoding never gets as far as the
  // temporary file.
  if (!SaveToText(m, imageFormat, textFormat)) return false;
  TLXSafeFile f(fileName);
  std::string err;
  if (!f.Open(err) || !f.Stream().WriteAll(m.Data(), m.Size()) || !f.Commit(err)) {
    // A failed WriteAll leaves err empty, hence the substitute text. The destructor of f then
    // discards the temporary file.
    Fail(err.empty() ? fileName + ": write error" : err);
    return false;
  }
  return true;
}

// Only Base64 can be read back. The other known forms return false without setting an error here,
// and an unknown value throws.
bool TLumivexIO::LoadFromText(TLXStream& s, TLXTextFormat textFormat) {
  if (textFormat != lxtfBase64) {
    if (textFormat == lxtfPascal || textFormat == lxtfHex || textFormat == lxtfASCIIArt) return false;
    throw ELXException("Unsupported text format");
  }
  std::string text((size_t)std::max<int64_t>(0, s.Remaining()), '\0');
  s.Read(text.data(), (int64_t)text.size());
  // A data URI carries its Base64 after the first comma.
  if (text.rfind("data:", 0) == 0) {
    const size_t comma = text.find(',');
    if (comma == std::string::npos || text.substr(0, comma).find(";base64") == std::string::npos) {
      ClearError();
      Fail("not a Base64 data URI");
      return false;
    }
    // "data:image/png;base64,TQ==" is cut down to "TQ==".
    text.erase(0, comma + 1);
  }
  std::vector<uint8_t> data;
  if (!LXBase64Decode(text, data) || data.empty()) {
    ClearError();
    Fail("invalid Base64 text");
    return false;
  }
  TLXMemoryStream m(std::move(data));
  // The load must finish before this method returns: m is a local stream, and ok has to be the
  // final result.
  const bool wasAsync = fAsyncMode;
  fAsyncMode = false;
  const bool ok = LoadFromStream(m, 0);
  fAsyncMode = wasAsync;
  return ok;
}

bool TLumivexIO::LoadFromText(const std::string& fileName, TLXTextFormat textFormat) {
  TLXFileStream f(fileName, fmOpenRead);
  if (!f.IsOpen()) {
    ClearError();
    Fail(f.ErrorText());
    return false;
  }
  return LoadFromText(f, textFormat);
}

// Keeps the bitmap's own file type if it can be written, else uses JPEG, else BMP. A failed save
// returns an empty string.
std::string LXBitmapAsBase64(TLXBitmap& bmp) {
  TIOFileType t = bmp.HasParams() ? bmp.Params().FileType : fmtUnknown;
  if (!FormatInfoById(t) || !LXCanWriteFormat(t)) t = LXCanWriteFormat(fmtJPEG) ? fmtJPEG : fmtBMP;
  TLumivexIO io(bmp);
  TLXMemoryStream m;
  if (!io.SaveToStream(m, t)) return {};
  // Line length 0 keeps CR and LF out of the URI.
  return "data:image/" + LXSuitableExtension(t) + ";base64," + LXBase64Encode(m.Data(), (size_t)m.Size(), 0);
}

bool LXBitmapFromBase64(TLXBitmap& bmp, const std::string& dataUri) {
  TLumivexIO io(bmp);
  TLXMemoryStream m(dataUri.data(), (int64_t)dataUri.size());
  return io.LoadFromText(m, lxtfBase64);
}
