/*
 * Lends out rows of a temporary file as private memory buffers, with one entry per mapped row
 * however many claims it has. Map fills a buffer from the file or with zeros; once the last kept
 * reference and the working claim are gone, the row is written back if it was opened for writing
 * and its buffer goes to a small spare list. File errors pass through check, which latches the
 * failure and keeps the first message until ClearError.
 */
#include "model/bitmap_filebuffer.h"
#include "model/global_settings.h"
#include "platform/checked.h"
#include <cstring>

bool TLXFileBuffer::Create(int64_t rowLen, int rows) {
  Close();
  ClearError();
  int64_t size = LXImageBytes(rowLen, rows);
  if (rowLen <= 0 || rows <= 0 || size < 0) return false;
  if (!fFile.Create(size, LXGlobalSettings().GetTempPath())) {
    fError = fFile.ErrorText();
    return false;
  }
  fRowLen = rowLen;
  fRows = rows;
  // One row buffer must be available, or no row could ever be mapped.
  RowBuffer first = takeBuffer();
  if (!first.get()) {
    Close();
    fError = "Not enough memory for a row of " + std::to_string(rowLen) + " bytes";
    return false;
  }
  fSpare.push_back(std::move(first));
  return true;
}

void TLXFileBuffer::Close() {
  fMaps.clear();
  // Spares are sized for the current row length, so they must not outlive it: the next Create may
  // use longer rows.
  fSpare.clear();
  fWorking = -1;
  fFile.Close();
  fRowLen = 0;
  fRows = 0;
}

bool TLXFileBuffer::check(bool ok) {
  if (!ok) {
    fFailed = true;
    if (fError.empty()) fError = fFile.ErrorText();
  }
  return ok;
}

TLXFileBuffer::RowBuffer TLXFileBuffer::takeBuffer() {
  if (!fSpare.empty()) {
    RowBuffer b = std::move(fSpare.back());
    fSpare.pop_back();
    return b;
  }
  return RowBuffer(LXAllocBlock((size_t)fRowLen));
}

bool TLXFileBuffer::writeBack(int r, Mapping& m) {
  if (!(m.access & lxdWrite)) return true;
  return check(fFile.WriteAt((int64_t)r * fRowLen, m.buf.get(), fRowLen));
}

void TLXFileBuffer::releaseIfUnused(int r) {
  auto it = fMaps.find(r);
  // A row can be kept and working at once; it leaves only when both claims are gone.
  if (it == fMaps.end() || it->second.refs > 0 || it->second.working) return;
  writeBack(r, it->second);
  if (fSpare.size() < 4) {
    it->second.buf.fresh = false;
    fSpare.push_back(std::move(it->second.buf));
  }
  fMaps.erase(it);
}

uint8_t* TLXFileBuffer::Map(int r, TLXDataAccess access, bool keep) {
  if (!fFile.IsOpen() || r < 0 || r >= fRows) return nullptr;
  // The old working row goes first, so its buffer can serve the new one. Pointers to it are dead
  // unless the row is also kept.
  if (!keep && fWorking >= 0 && fWorking != r) {
    int old = fWorking;
    fWorking = -1;
    auto it = fMaps.find(old);
    if (it != fMaps.end()) it->second.working = false;
    releaseIfUnused(old);
  }
  auto it = fMaps.find(r);
  if (it == fMaps.end()) {
    Mapping m;
    m.buf = takeBuffer();
    if (!m.buf.get()) {
      fFailed = true;
      if (fError.empty()) fError = "Not enough memory to map a row";
      return nullptr;
    }
    if (access & lxdRead) {
      if (!check(fFile.ReadAt((int64_t)r * fRowLen, m.buf.get(), fRowLen))) std::memset(m.buf.get(), 0, (size_t)fRowLen);
    } else if (!m.buf.fresh) {
      // Write-only rows are not read; start them from zero rather than from an old row.
      std::memset(m.buf.get(), 0, (size_t)fRowLen);
    }
    m.buf.fresh = false;
    m.access = access;
    it = fMaps.emplace(r, std::move(m)).first;
  } else {
    // Already mapped: the buffer holds the newest content; widen the access.
    it->second.access |= access;
  }
  if (keep) ++it->second.refs;
  else { it->second.working = true; fWorking = r; }
  return it->second.buf.get();
}

void TLXFileBuffer::Unmap(int r) {
  auto it = fMaps.find(r);
  if (it == fMaps.end() || it->second.refs == 0) return;
  --it->second.refs;
  releaseIfUnused(r);
}

bool TLXFileBuffer::Flush() {
  bool ok = true;
  // writeBack stands before ok, so the remaining rows are still written after one fails.
  for (auto& [r, m] : fMaps) ok = writeBack(r, m) && ok;
  return ok;
}

bool TLXFileBuffer::ReleaseAll() {
  bool ok = Flush();
  for (auto& [r, m] : fMaps)
    if (fSpare.size() < 4) {
      m.buf.fresh = false;
      fSpare.push_back(std::move(m.buf));
    }
  fMaps.clear();
  fWorking = -1;
  return ok;
}
