/*
 * Converts text between UTF-8 and UTF-16 one code point at a time. decodeUtf8 and appendUtf8
 * handle the UTF-8 side, the two string converters add or resolve surrogate pairs, and the byte
 * versions wrap those converters with low-byte-first splitting and joining. Bad input is replaced
 * and never stops a conversion; LXIsValidUtf8 runs the same decoder but stops at its first
 * failure.
 */
#include "platform/utf.h"

namespace {
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at s[i], advancing i; invalid sequences give U+FFFD and skip one byte.
char32_t decodeUtf8(std::string_view s, size_t& i, bool& ok) {
  // Reads s[i] unchecked, so callers must keep i < s.size().
  const auto b0 = (unsigned char)s[i];
  ok = true;
  if (b0 < 0x80) { ++i; return b0; }
  int n;
  char32_t cp, min;
  if ((b0 & 0xE0) == 0xC0) { n = 1; cp = b0 & 0x1F; min = 0x80; }
  else if ((b0 & 0xF0) == 0xE0) { n = 2; cp = b0 & 0x0F; min = 0x800; }
  else if ((b0 & 0xF8) == 0xF0) { n = 3; cp = b0 & 0x07; min = 0x10000; }
  else { ++i; ok = false; return kReplacement; }
  if (i + n >= s.size()) { ++i; ok = false; return kReplacement; }  // truncated sequence
  // E2 82 AC starts with cp = 2 and grows to 0x82, then 0x20AC. A bad byte here is not consumed:
  // E2 82 41 gives U+FFFD twice, then 'A'.
  for (int k = 1; k <= n; ++k) {
    const auto b = (unsigned char)s[i + k];
    if ((b & 0xC0) != 0x80) { ++i; ok = false; return kReplacement; }
    cp = (cp << 6) | (b & 0x3F);
  }
  // min rejects overlong forms: C0 80 decodes to 0, below 0x80.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++i; ok = false; return kReplacement; }
  i += n + 1;
  return cp;
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) out += char(cp);
  else if (cp < 0x800) { out += char(0xC0 | (cp >> 6)); out += char(0x80 | (cp & 0x3F)); }
  else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12)); out += char(0x80 | ((cp >> 6) & 0x3F)); out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18)); out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F)); out += char(0x80 | (cp & 0x3F));
  }
}
}  // namespace

std::u16string LXUtf8ToUtf16(std::string_view s) {
  std::u16string out;
  // One UTF-8 byte yields at most one UTF-16 unit, so this is enough.
  out.reserve(s.size());
  bool ok;
  for (size_t i = 0; i < s.size();) {
    char32_t cp = decodeUtf8(s, i, ok);
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600: the top ten bits, 0x3D, give D83D and the low ten, 0x200, give
      // DE00.
      cp -= 0x10000;
      out += char16_t(0xD800 + (cp >> 10));
      out += char16_t(0xDC00 + (cp & 0x3FF));
    } else {
      out += char16_t(cp);
    }
  }
  return out;
}

std::string LXUtf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;  // lone surrogate
    }
    appendUtf8(out, c);
  }
  return out;
}

std::string LXUtf8ToUtf16LEBytes(std::string_view s) {
  std::u16string u = LXUtf8ToUtf16(s);
  std::string out;
  out.reserve(u.size() * 2);
  for (char16_t c : u) {
    out += char(c & 0xFF);
    out += char(c >> 8);
  }
  return out;
}

std::string LXUtf16LEBytesToUtf8(std::string_view bytes) {
  std::u16string u;
  u.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    u += char16_t((unsigned char)bytes[i] | ((unsigned char)bytes[i + 1] << 8));
  return LXUtf16ToUtf8(u);
}

bool LXIsValidUtf8(std::string_view s) {
  bool ok;
  for (size_t i = 0; i < s.size();) {
    decodeUtf8(s, i, ok);
    if (!ok) return false;
  }
  return true;
}
