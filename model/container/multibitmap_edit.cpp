// Whole-list editing of TLXMultiBitmap.
#include "model/container/multibitmap.h"
#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include "model/convert.h"

// Builds, rearranges and prunes a whole list of images. Operations that touch many entries bracket
// their work with LockUpdate and UnlockUpdate, and add or drop entries through the inherited
// insert, append and delete calls. Moving and swapping reorder the entry records directly and
// repeat the step on the parallel parameter list, since the two are matched by index. Pixels are
// borrowed with GetTLXBitmap and handed back with ReleaseBitmap.
TLXMultiBitmap::TLXMultiBitmap(int width, int height, int pageCount, TLXPixelFormat pf) {
  for (int i = 0; i < pageCount; ++i) AppendImage(width, height, pf);
  // The appends above are construction, not edits, so the new list starts unmodified.
  fModified = false;
}

void TLXMultiBitmap::Assign(TLXCustomMultiBitmap& source, bool copyParams) {
  // Clear below would empty the source if both were the same list.
  if (&source == this) return;
  bool saved = fParamsEnabled;
  fParamsEnabled = copyParams;
  LockUpdate();
  Clear();
  InsertImage(0, source);
  if (copyParams)
    for (int i = 0; i < source.Count(); ++i)
      if (TIOParams* p = source.Params(i)) Params(i)->Assign(*p);
  fParamsEnabled = saved;
  UnlockUpdate();
}

void TLXMultiBitmap::Assign(TLXBitmap& source) {
  LockUpdate();
  Clear();
  AppendImage(source);
  UnlockUpdate();
}

// Cuts whole cells row by row; leftover strips at the right and bottom are dropped. A 250x100 grid
// with 100x100 cells gives two images, at x 0 and 100. A maxCount of 0 or less means no limit.
int TLXMultiBitmap::AppendSplit(TLXBitmap& grid, int cw, int ch, int maxCount) {
  if (grid.IsEmpty() || cw <= 0 || ch <= 0) return 0;
  int made = 0;
  LockUpdate();
  for (int y = 0; y + ch <= grid.Height(); y += ch) {
    for (int x = 0; x + cw <= grid.Width(); x += cw) {
      if (maxCount > 0 && made >= maxCount) goto done;
      // The corners are inclusive, hence the -1.
      AppendImage(grid, x, y, x + cw - 1, y + ch - 1);
      ++made;
    }
  }
done:
  UnlockUpdate();
  return made;
}

void TLXMultiBitmap::MoveImage(int idx, int destination) {
  if (fIsVirtual) throw ELXException("Not available for virtual multi-bitmaps");
  const int n = Count();
  if (idx < 0 || idx >= n || destination < 0 || destination == idx) return;
  auto rec = std::move(fImageInfo[idx]);
  fImageInfo.erase(fImageInfo.begin() + idx);
  // The destination counts positions after the removal: moving 0 to 2 in A B C D gives B C A D.
  // Anything past the end appends.
  if (destination >= (int)fImageInfo.size()) fImageInfo.push_back(std::move(rec));
  else fImageInfo.insert(fImageInfo.begin() + destination, std::move(rec));
  fParamsList.UpdateEx(lxpuMove, idx, destination);
  Changed(-1);
}

void TLXMultiBitmap::SwapImages(int a, int b) {
  if (!ValidIndex(a) || !ValidIndex(b) || a == b || fIsVirtual) return;
  std::swap(fImageInfo[a], fImageInfo[b]);
  fParamsList.UpdateEx(lxpuSwap, a, b);
  Changed(-1);
}

double TLXMultiBitmap::DominantColorShare(TLXBitmap& bmp) {
  if (bmp.IsEmpty()) return 0;
  // 4 levels per channel: near-equal colours (paper grain, JPEG noise) count as one.
  std::array<uint64_t, 64> hist{};
  for (int y = 0; y < bmp.Height(); ++y) {
    auto* row = static_cast<const uint8_t*>(bmp.GetScanline(y));
    for (int x = 0; x < bmp.Width(); ++x) {
      TRGB c = LXPixelToRGB(bmp, row, x);
      // Two top bits per channel form the index: (200, 130, 10) gives 3, 2, 0, so bin 56.
      ++hist[(c.r >> 6) << 4 | (c.g >> 6) << 2 | (c.b >> 6)];
    }
  }
  uint64_t best = *std::max_element(hist.begin(), hist.end());
  return (double)best / ((double)bmp.Width() * bmp.Height());
}

// Without complete, the scan stops at the first page that is kept, so only blanks at the starting
// end go.
int TLXMultiBitmap::RemoveBlankPages(double tolerance, bool complete, bool leftToRight) {
  if (fIsVirtual) throw ELXException("Unsupported operation for virtual multi-bitmap");
  int removed = 0;
  LockUpdate();
  int i = leftToRight ? 0 : Count() - 1;
  while (i >= 0 && i < Count()) {
    double p = 0;
    if (TLXBitmap* b = GetTLXBitmap(i)) {
      p = DominantColorShare(*b);
      ReleaseBitmap(i, false);
    }
    // With tolerance 0.02, a page whose main colour covers 0.99 is removed. An unavailable bitmap
    // keeps p at 0 and so survives any tolerance below 1.
    if (tolerance >= 1 - p) {
      DeleteImage(i);
      ++removed;
      // Going forward, the next page has already slid into i; going backward, i must step down.
      if (!leftToRight) --i;
    } else {
      if (!complete) break;
      i += leftToRight ? 1 : -1;
    }
  }
  UnlockUpdate();
  return removed;
}

int TLXMultiBitmap::RemoveDuplicates() {
  if (fIsVirtual) throw ELXException("Unsupported operation for virtual multi-bitmap");
  std::set<std::string> seen;
  int removed = 0;
  LockUpdate();
  for (int i = 0; i < Count();) {
    std::string h = ImageHash(i);
    // The first of equal images stays: hashes A B A A leave A B and return 2. Entries without a
    // hash are never treated as duplicates.
    if (!h.empty() && !seen.insert(h).second) {
      DeleteImage(i);
      ++removed;
    } else {
      ++i;
    }
  }
  UnlockUpdate();
  return removed;
}

// Compares sizes and hashes in order; parameters do not count.
bool TLXMultiBitmap::Equals(TLXCustomMultiBitmap& other) {
  if (&other == this) return true;
  if (other.Count() != Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (ImageWidth(i) != other.ImageWidth(i) || ImageHeight(i) != other.ImageHeight(i) || ImageHash(i) != other.ImageHash(i))
      return false;
  return true;
}

void TLXMultiBitmap::SetImageRect(int idx, TLXBitmap& src, int x1, int y1, int x2, int y2) {
  if (!ValidIndex(idx) || src.IsEmpty()) return;
  TLXMultiBitmap tmp(false);
  tmp.AppendImage(src, x1, y1, x2, y2);
  if (TLXBitmap* part = tmp.GetTLXBitmap(0)) {
    StoreBitmap(idx, *part);
    tmp.ReleaseBitmap(0, false);
  }
}

int TLXMultiBitmap::FillFromList(const std::vector<std::string>& files, const std::string& directory) {
  std::string dir = directory;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  int added = 0;
  LockUpdate();
  const int n = (int)files.size();
  for (int i = 0; i < n; ++i) {
    // Reports progress before each file: four files give 0, 25, 50 and 75.
    if (OnProgress) OnProgress(this, (int)((double)i / n * 100));
    if (AppendImage(dir + files[i]) >= 0) ++added;
  }
  UnlockUpdate();
  return added;
}
