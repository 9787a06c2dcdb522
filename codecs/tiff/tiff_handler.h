#pragma once
// TLXTIFFHandler: a whole TIFF held in memory as editable pages of raw IFD entries. Image data
// (strips, tiles, JPEG interchange streams), nested IFDs (EXIF, GPS, interoperability) and SubIFD
// chains are carried as opaque blocks, so tags can be read, set, copied and deleted and pages reordered
// without decoding anything; WriteStream writes a new, valid TIFF.
#include "model/ioparams.h"
#include "platform/stream.h"
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TLXTIFFHandler {
public:
  struct Entry {
    uint16_t Tag = 0, Type = 0;
    uint32_t Count = 0;
    std::vector<uint8_t> Bytes;                 // the values, in the handler's byte order
    std::vector<std::vector<uint8_t>> Blocks;   // offset tags: the data block of each value
    std::shared_ptr<std::vector<Entry>> Sub;    // nested IFD tags: its entries
    // SubIFDs: for each value, the chain of IFDs it starts (reduced resolutions, thumbnails).
    std::vector<std::vector<std::shared_ptr<std::vector<Entry>>>> SubChains;
    // Offset, nested-IFD and SubIFD tags: their values as read, for listing (new ones on writing).
    std::vector<uint64_t> ReadOffsets;
  };
  using Page = std::vector<Entry>;

  TLXTIFFHandler() = default;
  explicit TLXTIFFHandler(TLXStream& s) { ReadStream(s); }

  // Replaces the content with the pages of the TIFF at the stream's position. False when it is
  // not a TIFF; BigTIFF raises ELXException("BigTIFF unsupported by TLXTIFFHandler").
  bool ReadStream(TLXStream& s);
  bool ReadFile(const std::string& path);
  // Inserts all pages of another TIFF before pageIndex (PageCount appends).
  bool InsertTIFFStream(TLXStream& s, int pageIndex);
  bool InsertTIFFFile(const std::string& path, int pageIndex);
  // Writes page `page`, or every page when page is -1 or out of range. False when there are no
  // pages or the stream fails.
  bool WriteStream(TLXStream& s, int page = -1) const;
  // Writes a new file next to path and renames it over path.
  bool WriteFile(const std::string& path, int page = -1, std::string* error = nullptr) const;

  int PageCount() const { return (int)fPages.size(); }
  bool LittleEndian() const { return !fBigEndian; }
  void Clear() { fPages.clear(); }
  void DeletePage(int pageIndex);
  void ExchangePage(int a, int b);
  void MovePage(int cur, int dest);
  int InsertPage(int pageIndex);

  int GetTagsCount(int page) const;
  int GetTagCode(int page, int tagIndex) const;
  int GetTagType(int page, int tagIndex) const;
  int GetTagLength(int page, int tagIndex) const;
  int FindTag(int page, int tagCode) const;
  void DeleteTag(int page, int tagIndex);
  // Renames an entry; offset and nested-IFD tags are left as they are.
  void ChangeTagCode(int page, int tagIndex, int newCode);
  int64_t GetInteger(int page, int tagIndex, int arrayIndex = 0) const;
  double GetFloat(int page, int tagIndex, int arrayIndex = 0) const;
  std::string GetString(int page, int tagIndex) const;
  // Replaces the tag by one value: an integer (BYTE, SHORT, LONG and signed forms), a number
  // (RATIONAL by continued fractions, FLOAT, DOUBLE) or a text (ASCII).
  void SetValue(int page, int tagCode, int type, int64_t value);
  void SetValue(int page, int tagCode, int type, double value);
  void SetValue(int page, int tagCode, const std::string& text);
  // dataNum values copied from buffer, already in the handler's byte order.
  void SetValueRAW(int page, int tagCode, int type, int dataNum, const void* buffer);
  // Replaces the destination's tag of the same code by a deep copy, byte-swapped when the two
  // handlers differ in byte order. False when an index is out of range.
  bool CopyTag(int srcPage, int srcTagIndex, const TLXTIFFHandler& source, int dstPage);
  static std::string GetTagDescription(int tagCode);

private:
  bool ReadInto(TLXStream& s, int pageIndex, bool replace);
  const Entry* At(int page, int tagIndex) const;
  void Put(int page, Entry e);
  std::vector<Page> fPages;
  bool fBigEndian = false;
  uint16_t fVersion = 42;
};

// Copies the EXIF and descriptive tags of params into page `page` of the TIFF in `in`, writing the
// result to `out` (which may be the same file). False when nothing was injected.
bool LXInjectTIFFEXIF(const TIOParams& params, const std::string& inFile, const std::string& outFile, int page,
                      std::string* error = nullptr);
bool LXInjectTIFFEXIF(const TIOParams& params, TLXStream& in, TLXStream& out, int page);
