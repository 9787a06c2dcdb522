#pragma once
// The TIFF file structure: header, IFD chain and the typed tag values of one IFD, for classic
// TIFF and BigTIFF in either byte order; and the writer of IFDs with out-of-line values.
#include "platform/stream.h"
#include <cstdint>
#include <string>
#include <vector>

enum TLXTagType : uint16_t {
  ttUnknown = 0, ttByte = 1, ttAscii = 2, ttShort = 3, ttLong = 4, ttRational = 5, ttSByte = 6, ttUndefined = 7,
  ttSShort = 8, ttSLong = 9, ttSRational = 10, ttFloat = 11, ttDouble = 12, ttLongOffset = 13,
  ttLong8 = 16, ttSLong8 = 17, ttIFD8 = 18
};
// Bytes per value of a field type (0 for unknown types).
int LXTIFFTypeSize(int type);

struct TLXTIFFHeader {
  bool LittleEndian = true;
  bool BigTIFF = false;
  uint64_t FirstIFD = 0;
  int64_t Base = 0;  // stream position of the header; offsets are relative to it
};

// Reads and checks the header at the stream's position (which becomes Base).
bool LXTIFFReadHeader(TLXStream& s, TLXTIFFHeader& h);

// Offsets of the IFDs of the main chain, in order. Zero-entry IFDs are skipped; a loop, an offset
// into the header or beyond the end ends the chain after the current IFD. At most maxCount.
std::vector<uint64_t> LXTIFFWalkChain(TLXStream& s, const TLXTIFFHeader& h, size_t maxCount = 1u << 20);

struct TLXTIFFEntry {
  uint16_t Tag = 0, Type = 0;
  uint64_t Count = 0;
  uint64_t Offset = 0;        // file offset of the values (relative to Base), when not inline
  uint8_t Inline[8] = {};     // values stored in the entry, in file byte order
  bool IsInline = false;
  // Entry position in the file (relative to Base) of its value field, for patching.
  uint64_t ValueFieldPos = 0;
  uint64_t ByteSize() const;
};

// One IFD held in memory with typed access to its values.
class TLXTIFFIFDReader {
public:
  bool LittleEndian = true;
  bool IsBigTIFF = false;
  int64_t StreamBase = 0;
  uint64_t IFDOffset = 0, NextIFD = 0;
  std::vector<TLXTIFFEntry> Entries;

  // Reads the IFD at offset (relative to base). False when it cannot be read.
  bool ReadIFD(TLXStream& s, const TLXTIFFHeader& h, uint64_t offset);
  // The same byte order and flavour as h, for a sub-IFD.
  bool ReadSubIFD(TLXStream& s, const TLXTIFFIFDReader& parent, uint64_t offset);
  void Clear() { Entries.clear(); }

  const TLXTIFFEntry* Find(uint16_t tag) const;
  bool Has(uint16_t tag) const { return Find(tag) != nullptr; }
  uint64_t Count(uint16_t tag) const { auto* e = Find(tag); return e ? e->Count : 0; }
  int Type(uint16_t tag) const { auto* e = Find(tag); return e ? e->Type : 0; }

  // Value `index` as an integer (signed types sign-extended; rationals truncated).
  int64_t ReadInteger(TLXStream& s, uint16_t tag, int64_t def, uint64_t index = 0) const;
  double ReadRational(TLXStream& s, uint16_t tag, double def, uint64_t index = 0) const;
  // All values (at most maxCount; the count is also bounded by the bytes left in the stream).
  std::vector<int64_t> ReadIntegers(TLXStream& s, uint16_t tag, uint64_t maxCount = 1u << 26) const;
  std::vector<double> ReadRationals(TLXStream& s, uint16_t tag, uint64_t maxCount = 1u << 20) const;
  // The value bytes as stored (file byte order); empty when absent or beyond the stream.
  std::vector<uint8_t> ReadRaw(TLXStream& s, uint16_t tag, uint64_t maxBytes = 1ull << 30) const;
  std::vector<uint8_t> ReadRaw(TLXStream& s, const TLXTIFFEntry& e, uint64_t maxBytes = 1ull << 30) const;
  // 8-bit text cut at the first NUL.
  std::string ReadString(TLXStream& s, uint16_t tag) const;
  // UTF-16LE bytes (Windows XP tags) as UTF-8.
  std::string ReadWideString(TLXStream& s, uint16_t tag) const;

  // Decodes value `index` of raw bytes of type `type` in this IFD's byte order.
  uint64_t Item(const uint8_t* bytes, int type, uint64_t index) const;
};

// Builds an IFD: values that do not fit in the entry are written to the stream at once (on an
// even offset), the entries are sorted and written by Write.
class TLXTIFFIFDWriter {
public:
  TLXTIFFIFDWriter(TLXStream& s, int64_t base, bool littleEndian, bool bigTIFF);
  bool Ok() const { return fOk; }
  // Adds a tag from values in host order; count values of `type`.
  void AddInts(uint16_t tag, int type, const std::vector<uint64_t>& values);
  void AddInt(uint16_t tag, int type, uint64_t value) { AddInts(tag, type, {value}); }
  void AddRationals(uint16_t tag, int type, const std::vector<double>& values);
  void AddString(uint16_t tag, const std::string& text);         // ASCII with NUL
  void AddWideString(uint16_t tag, const std::string& utf8);     // UTF-16LE typed BYTE, 2-byte NUL
  void AddBytes(uint16_t tag, int type, const void* data, size_t size);
  // An entry whose values are already bytes in the writer's byte order.
  void AddRawEntry(uint16_t tag, int type, uint64_t count, const std::vector<uint8_t>& bytes);
  bool HasTag(uint16_t tag) const;
  size_t Count() const { return fItems.size(); }
  void Remove(uint16_t tag);
  // Writes the IFD at the current (even) position; returns its offset relative to base, and the
  // position of its next-IFD field in *nextFieldPos. 0 on failure.
  uint64_t Write(uint64_t nextIFD, uint64_t* nextFieldPos = nullptr);
  // Offset (relative to base) of the current stream position.
  uint64_t Here();
  bool LittleEndian() const { return fLittle; }
  bool BigTIFF() const { return fBig; }
  // Encodes value v as n bytes in the writer's byte order.
  void PutValue(std::vector<uint8_t>& out, uint64_t v, int bytes) const;

private:
  struct Item {
    uint16_t tag, type;
    uint64_t count;
    std::vector<uint8_t> bytes;  // in file order; written inline or out of line
    uint64_t offset = 0;
  };
  bool WriteBytes(const void* p, size_t n);
  void Align();
  TLXStream& fS;
  int64_t fBase;
  bool fLittle, fBig;
  bool fOk = true;
  std::vector<Item> fItems;
};

// Writes a header at the stream position; returns the position (relative to base) of the first-IFD
// field for patching.
bool LXTIFFWriteHeader(TLXStream& s, bool littleEndian, bool bigTIFF, uint64_t firstIFD, uint64_t* fieldPos);
// Writes an offset value (4 or 8 bytes) at pos relative to base, restoring the stream position.
bool LXTIFFPatchOffset(TLXStream& s, int64_t base, uint64_t pos, uint64_t value, bool littleEndian, bool bigTIFF);
// Rational approximation by continued fractions (error below 5e-9).
void LXTIFFRational(double v, bool isSigned, uint32_t& num, uint32_t& den);
