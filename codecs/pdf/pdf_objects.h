#pragma once
// PDF value objects: what a document is made of, each able to write its own text.
#include "platform/stream.h"
#include "platform/tempfile.h"
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Numbers in PDF and PostScript text: "." as decimal separator whatever the locale.
std::string LXPDFInt(int64_t v);
// Integral values as integers, others with two decimals ("0.50", "297.50").
std::string LXPDFReal(double v);
// Fixed notation with the given number of decimals.
std::string LXPDFFixed(double v, int decimals);
// The escaped body of a literal string (without the parentheses).
std::string LXPDFEscapeString(const std::string& bytes);

class TLXPDFObject {
public:
  virtual ~TLXPDFObject() = default;
  int Index = 0;          // object number once registered as an indirect object
  int64_t Position = 0;   // where it was last written
  bool DontFree = false;  // owned elsewhere (kept for the object model; ownership is shared)
  virtual void Write(TLXStream& s) = 0;
};
using TLXPDFObjectPtr = std::shared_ptr<TLXPDFObject>;

class TLXPDFRefObject : public TLXPDFObject {
public:
  TLXPDFRefObject(int n, int g = 0) : ObjectNumber(n), GenerationNumber(g) {}
  int ObjectNumber, GenerationNumber;
  void Write(TLXStream& s) override;
};

class TLXPDFIntegerObject : public TLXPDFObject {
public:
  explicit TLXPDFIntegerObject(int32_t v) : Value(v) {}
  int32_t Value;
  void Write(TLXStream& s) override;
};

class TLXPDFRealObject : public TLXPDFObject {
public:
  explicit TLXPDFRealObject(double v) : Value(v) {}
  double Value;
  void Write(TLXStream& s) override;
};

class TLXPDFBooleanObject : public TLXPDFObject {
public:
  explicit TLXPDFBooleanObject(bool v) : Value(v) {}
  bool Value;
  void Write(TLXStream& s) override;
};

// A string: raw bytes, written as a literal string with escapes.
class TLXPDFStringObject : public TLXPDFObject {
public:
  explicit TLXPDFStringObject(std::string v) : Value(std::move(v)) {}
  std::string Value;
  void Write(TLXStream& s) override;
};

class TLXPDFNameObject : public TLXPDFObject {
public:
  explicit TLXPDFNameObject(std::string v) : Value(std::move(v)) {}
  std::string Value;
  void Write(TLXStream& s) override;
};

class TLXPDFArrayObject : public TLXPDFObject {
public:
  std::vector<TLXPDFObjectPtr> Items;
  void Add(TLXPDFObjectPtr o) { Items.push_back(std::move(o)); }
  void Write(TLXStream& s) override;
};

class TLXPDFDictionaryObject : public TLXPDFObject {
public:
  std::vector<std::pair<std::string, TLXPDFObjectPtr>> items;
  void Add(const std::string& key, TLXPDFObjectPtr v) { items.emplace_back(key, std::move(v)); }
  TLXPDFObjectPtr Get(const std::string& key) const;
  // Replaces the first entry with this key, or adds it.
  void Set(const std::string& key, TLXPDFObjectPtr v);
  void Write(TLXStream& s) override;
};
using TLXPDFDictPtr = std::shared_ptr<TLXPDFDictionaryObject>;

class TLXPDFStreamObject : public TLXPDFObject {
public:
  TLXPDFStreamObject();
  std::vector<uint8_t> databuf;
  TLXPDFDictPtr dict;
  TempFile cache;
  int64_t cacheLength = 0;
  bool Flushed() const { return cache.IsOpen(); }
  void AddContent(const void* data, size_t len);
  void AddContent(const std::string& text) { AddContent(text.data(), text.size()); }
  // Moves the data into a temporary file (folder: empty for the default). False when the
  // file cannot be made; the data then stays in memory.
  bool FlushToCache(const std::string& folder = {});
  static std::shared_ptr<TLXPDFStreamObject> CreateCopy(const void* data, size_t len);
  int64_t DataLength() const { return Flushed() ? cacheLength : (int64_t)databuf.size(); }
  void Write(TLXStream& s) override;
};
using TLXPDFStreamPtr = std::shared_ptr<TLXPDFStreamObject>;

// Shorthands.
inline TLXPDFObjectPtr PDFName(const std::string& n) { return std::make_shared<TLXPDFNameObject>(n); }
inline TLXPDFObjectPtr PDFInt(int32_t v) { return std::make_shared<TLXPDFIntegerObject>(v); }
inline TLXPDFObjectPtr PDFReal(double v) { return std::make_shared<TLXPDFRealObject>(v); }
inline TLXPDFObjectPtr PDFBool(bool v) { return std::make_shared<TLXPDFBooleanObject>(v); }
inline TLXPDFObjectPtr PDFStr(const std::string& v) { return std::make_shared<TLXPDFStringObject>(v); }
inline TLXPDFObjectPtr PDFRef(int n) { return std::make_shared<TLXPDFRefObject>(n); }
