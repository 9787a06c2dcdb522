#pragma once
// TLXFileBuffer: the temporary-file store of a bitmap. Rows are mapped by reading them
// into private buffers (when the access includes reading) and unmapped by writing them
// back (when the access includes writing). A row mapped as the "working" row is released
// by the next working-row request; kept rows stay until Unmap.
#include "model/lxdefs.h"
#include "platform/memory.h"
#include "platform/tempfile.h"
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class TLXFileBuffer {
public:
  TLXFileBuffer() = default;
  ~TLXFileBuffer() { Close(); }
  TLXFileBuffer(const TLXFileBuffer&) = delete;
  TLXFileBuffer& operator=(const TLXFileBuffer&) = delete;

  // Creates the temporary file for rows × rowLen bytes.
  bool Create(int64_t rowLen, int rows);
  // Drops every mapping without writing back and deletes the file.
  void Close();
  bool IsOpen() const { return fFile.IsOpen(); }
  const std::string& Path() const { return fFile.Path(); }
  int64_t Size() const { return fFile.Size(); }

  // Maps physical row r. keep = false: the working row (the previous working row is
  // released first); keep = true: stays mapped until Unmap(r).
  uint8_t* Map(int r, TLXDataAccess access, bool keep);
  void Unmap(int r);
  // Writes back every mapped row that has write access; they stay mapped.
  bool Flush();
  // Writes back and releases every mapping.
  bool ReleaseAll();

  // Whole-file transfers (after Flush) for block copies.
  bool ReadAt(int64_t offset, void* buf, int64_t count) { return check(fFile.ReadAt(offset, buf, count)); }
  bool WriteAt(int64_t offset, const void* buf, int64_t count) { return check(fFile.WriteAt(offset, buf, count)); }

  // A write-back or read failed since the last ClearError (pixels may be lost).
  bool Failed() const { return fFailed; }
  const std::string& ErrorText() const { return fError; }
  void ClearError() { fFailed = false; fError.clear(); }

private:
  // A row buffer; large ones come from the system, so a failure is a null result.
  struct RowBuffer {
    TLXBlock block;
    bool fresh = true;  // still zero as allocated
    RowBuffer() = default;
    explicit RowBuffer(TLXBlock b) : block(b) {}
    RowBuffer(RowBuffer&& o) noexcept : block(o.block), fresh(o.fresh) { o.block = TLXBlock{}; }
    RowBuffer& operator=(RowBuffer&& o) noexcept {
      if (this != &o) {
        LXFreeBlock(block);
        block = o.block;
        fresh = o.fresh;
        o.block = TLXBlock{};
      }
      return *this;
    }
    ~RowBuffer() { LXFreeBlock(block); }
    uint8_t* get() const { return static_cast<uint8_t*>(block.ptr); }
  };
  struct Mapping {
    RowBuffer buf;
    TLXDataAccess access = 0;
    int refs = 0;          // GetRow holders
    bool working = false;  // also the working row
  };
  bool check(bool ok);
  bool writeBack(int r, Mapping& m);
  void releaseIfUnused(int r);
  RowBuffer takeBuffer();

  TempFile fFile;
  int64_t fRowLen = 0;
  int fRows = 0;
  std::unordered_map<int, Mapping> fMaps;
  int fWorking = -1;
  std::vector<RowBuffer> fSpare;  // released buffers for reuse
  bool fFailed = false;
  std::string fError;
};
