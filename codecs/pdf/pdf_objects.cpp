/*
 * Turns PDF values into the bytes of a document. Each object notes the stream position in Position
 * and then writes its text; arrays and dictionaries recurse into their members, so one Write call
 * emits a whole tree. A failed write raises an exception. A stream object gathers data in memory,
 * may move them once to a temporary file, and writes its dictionary ahead of the data from
 * whichever place holds them.
 */
#include "codecs/pdf/pdf_objects.h"
#include <charconv>
#include <cmath>
#include <stdexcept>

std::string LXPDFInt(int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string LXPDFFixed(double v, int decimals) {
  if (!std::isfinite(v)) v = 0;
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  std::string s(buf, r.ptr);
  // A small negative can round to a signed zero: -0.001 with two decimals gives "-0.00", which
  // becomes "0.00"; "-0.50" has another digit and keeps its sign.
  if (s.rfind("-0.", 0) == 0 && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);  // no "-0.00"
  return s;
}

std::string LXPDFReal(double v) {
  // The 1e15 limit keeps the cast well inside int64_t. 612.0 gives "612", 0.5 gives "0.50".
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15) return LXPDFInt((int64_t)v);
  return LXPDFFixed(v, 2);
}

std::string LXPDFEscapeString(const std::string& b) {
  std::string o;
  o.reserve(b.size() + 8);
  // A raw carriage return in a literal string would be read back as a line feed, and a stray
  // parenthesis could end the string early.
  for (unsigned char c : b) {
    switch (c) {
      case '\b': o += "\\b"; break;
      case '\t': o += "\\t"; break;
      case '\n': o += "\\n"; break;
      case '\f': o += "\\f"; break;
      case '\r': o += "\\r"; break;
      case '(': o += "\\("; break;
      case ')': o += "\\)"; break;
      case '\\': o += "\\\\"; break;
      default: o += (char)c;
    }
  }
  return o;
}

static void put(TLXStream& s, const std::string& t) {
  if (!s.WriteStr(t)) throw std::runtime_error("PDF: write error");
}

void TLXPDFRefObject::Write(TLXStream& s) {
  Position = s.Position();
  put(s, LXPDFInt(ObjectNumber) + " " + LXPDFInt(GenerationNumber) + " R");
}
void TLXPDFIntegerObject::Write(TLXStream& s) {
  Position = s.Position();
  put(s, LXPDFInt(Value));
}
void TLXPDFRealObject::Write(TLXStream& s) {
  Position = s.Position();
  put(s, LXPDFReal(Value));
}
void TLXPDFBooleanObject::Write(TLXStream& s) {
  Position = s.Position();
  put(s, Value ? "true" : "false");
}
void TLXPDFStringObject::Write(TLXStream& s) {
  Position = s.Position();
  put(s, "(" + LXPDFEscapeString(Value) + ")");
}
void TLXPDFNameObject::Write(TLXStream& s) {
  Position = s.Position();
  static const char hx[] = "0123456789ABCDEF";
  std::string o = "/";
  // Example: "A B" comes out as /A#20B, the space being 0x20.
  for (unsigned char c : Value) {
    // Outside the regular characters, and the delimiters and '#' themselves, bytes are escaped.
    bool plain = c >= 0x21 && c <= 0x7E && std::string("#()<>[]{}/%").find((char)c) == std::string::npos;
    if (plain) o += (char)c;
    else { o += '#'; o += hx[c >> 4]; o += hx[c & 15]; }
  }
  put(s, o);
}
void TLXPDFArrayObject::Write(TLXStream& s) {
  Position = s.Position();
  put(s, "[");
  for (auto& i : Items) {
    i->Write(s);
    put(s, " ");
  }
  put(s, "]");
}
TLXPDFObjectPtr TLXPDFDictionaryObject::Get(const std::string& key) const {
  for (auto& kv : items)
    if (kv.first == key) return kv.second;
  return nullptr;
}
void TLXPDFDictionaryObject::Set(const std::string& key, TLXPDFObjectPtr v) {
  // A replaced entry keeps its place in the order; Add alone would leave two entries with one key.
  for (auto& kv : items)
    if (kv.first == key) { kv.second = std::move(v); return; }
  Add(key, std::move(v));
}
void TLXPDFDictionaryObject::Write(TLXStream& s) {
  Position = s.Position();
  put(s, "<< ");
  for (auto& kv : items) {
    // Keys go out as they are, without the # escapes of name values, so they must hold regular
    // characters only.
    put(s, "/" + kv.first + " ");
    kv.second->Write(s);
    put(s, "\n");
  }
  put(s, ">>");
}

TLXPDFStreamObject::TLXPDFStreamObject() : dict(std::make_shared<TLXPDFDictionaryObject>()) { dict->Add("Length", PDFInt(0)); }

void TLXPDFStreamObject::AddContent(const void* data, size_t len) {
  // Write takes a flushed stream from its file alone, so bytes added to databuf now would be lost.
  if (Flushed()) throw std::logic_error("PDF stream already flushed");
  auto* p = static_cast<const uint8_t*>(data);
  databuf.insert(databuf.end(), p, p + len);
}

bool TLXPDFStreamObject::FlushToCache(const std::string& folder) {
  if (Flushed()) throw std::logic_error("PDF stream flushed twice");
  // The stream stays unflushed, so content can still be added later.
  if (databuf.empty()) return true;  // nothing to park
  if (!cache.Create((int64_t)databuf.size(), folder)) return false;
  if (!databuf.empty() && !cache.WriteAt(0, databuf.data(), (int64_t)databuf.size())) {
    // Closing is meant to make Flushed() false again, so that Write falls back to databuf, which
    // is still whole.
    cache.Close();
    return false;
  }
  cacheLength = (int64_t)databuf.size();
  std::vector<uint8_t>().swap(databuf);
  return true;
}

std::shared_ptr<TLXPDFStreamObject> TLXPDFStreamObject::CreateCopy(const void* data, size_t len) {
  auto s = std::make_shared<TLXPDFStreamObject>();
  s->AddContent(data, len);
  return s;
}

void TLXPDFStreamObject::Write(TLXStream& s) {
  Position = s.Position();
  const int64_t len = DataLength();
  // The dictionary precedes the data, so the real length must be in place first. Only an existing
  // Length entry is updated; none is added.
  for (auto& kv : dict->items)
    if (kv.first == "Length") kv.second = PDFInt((int32_t)len);
  dict->Write(s);
  put(s, "\nstream\n");
  if (Flushed()) {
    std::vector<uint8_t> buf(1 << 16);
    for (int64_t off = 0; off < len;) {
      int64_t n = std::min<int64_t>((int64_t)buf.size(), len - off);
      if (!cache.ReadAt(off, buf.data(), n) || !s.WriteAll(buf.data(), n)) throw std::runtime_error("PDF: write error");
      off += n;
    }
  } else {
    // In pieces of 1 MiB: the page cache takes large writes in far more time per byte.
    for (size_t off = 0; off < databuf.size();) {
      const size_t n = std::min(databuf.size() - off, (size_t)1 << 20);
      if (!s.WriteAll(databuf.data() + off, (int64_t)n)) throw std::runtime_error("PDF: write error");
      off += n;
    }
  }
  put(s, "\nendstream");
}
