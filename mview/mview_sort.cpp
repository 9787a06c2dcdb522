// Sorting: keys are read once, a permutation is sorted, then applied to the list in one pass.
#include "mview/mview.h"
#include "mview/store/murmur_hash.h"
#include <algorithm>
#include <numeric>

namespace {
// Orders the entries by a built-in criterion or by a caller's comparison. The built-in path first
// fills one SortKey per entry, so file details and captions are fetched n times and not at each
// comparison. Both paths then sort a vector of old indexes, for example keys 30, 10, 20 into {1,
// 2, 0}, and hand it to ApplyPermutation. Entries must not move before that, since keys and
// callbacks refer to the old positions. Selection, layout and notification follow at the end.
struct SortKey {
  int kind = 0;  // 0 plain, 1 folder, 2 drive root, 3 device
  std::string text;
  std::string name;  // tie-breaker: the full file name
  int64_t number = 0;
  double date = 0;
};

// Compares instead of subtracting, so 64-bit numbers far apart cannot overflow.
template <class T> int Three(T a, T b) { return a < b ? -1 : (b < a ? 1 : 0); }
}  // namespace

// Natural sorting is always on in this form; the options overload is needed to turn it off.
void TLXCustomMView::Sort(TLXLumivexMViewSortBy orderBy, bool ascending, bool caseSensitive) {
  Sort(orderBy, (ascending ? 0 : lxsDescending) | (caseSensitive ? lxsCaseSensitive : 0) | lxsNaturalSorting);
}

void TLXCustomMView::Sort(TLXLumivexMViewSortBy orderBy, TLXMSortOptions options) {
  // Recorded before the early returns, so the criterion is remembered even if nothing is
  // reordered.
  fSortBy = orderBy;
  const int n = ImageCount();
  if (orderBy == lxsbNone || orderBy == lxsbCustom || n == 0) return;
  if (fMBitmap->IsVirtual()) return;
  const bool cs = options & lxsCaseSensitive, nat = options & lxsNaturalSorting;
  const int sign = (options & lxsDescending) ? -1 : 1;
  std::vector<SortKey> keys((size_t)n);
  for (int i = 0; i < n; ++i) {
    TLXImageInfo* e = Entry(i);
    SortKey& k = keys[(size_t)i];
    k.name = e->Filename;
    const bool folder = e->SourceType == lxstFolderIcon;
    // A folder whose name has fewer than four bytes, such as "C:\", counts as a drive root.
    k.kind = e->SourceType == lxstDeviceIcon ? 3 : folder ? (e->Filename.size() < 4 ? 2 : 1) : 0;
    switch (orderBy) {
      case lxsbFilename: k.text = e->Filename; break;
      case lxsbTopText: k.text = CaptionText(i, 0, false); break;
      case lxsbBottomText: k.text = CaptionText(i, 1, false); break;
      case lxsbInfoText: k.text = CaptionText(i, 2, false); break;
      case lxsbImageSize: k.number = int64_t(ImageOriginalWidth(i)) * ImageOriginalHeight(i); break;
      case lxsbFilenameWithoutPath: k.text = LXDisplayName(e->Filename); break;
      case lxsbFileExtension: k.text = ImageGetDisplayText(i, lxdtFileExt); break;
      case lxsbFileSize:
        // A size of 0 is taken as not read yet and triggers the lookup.
        if (e->FileSize == 0) EnsureFileDetails(e);
        k.number = e->FileSize;
        break;
      case lxsbCreateDate: k.date = ImageCreateDate(i); break;
      case lxsbEditDate: k.date = ImageEditDate(i); break;
      case lxsbFileType: k.text = ImageGetDisplayText(i, lxdtFileType); break;
      // The seed is fixed and the hash depends on the file name alone, so sorting again gives the
      // same shuffled order.
      case lxsbRandom: k.number = LXMurmurHash2(e->Filename.data(), e->Filename.size(), 0x9747B28C); break;
      default: break;
    }
    // Folders, roots and devices have no useful size or type, so they get their display name as
    // key: "/home/pics" becomes "pics". Caption and date sorts keep the keys read above.
    if (k.kind && orderBy != lxsbTopText && orderBy != lxsbBottomText && orderBy != lxsbInfoText &&
        orderBy != lxsbCreateDate && orderBy != lxsbEditDate)
      k.text = e->Filename == LXF_DRIVES_FOLDER ? "" : (e->Filename.size() > 3 ? LXDisplayName(e->Filename, true) : e->Filename);
  }
  auto textCmp = [&](const std::string& a, const std::string& b, bool natural) {
    return fHost.Compare(a, b, cs, natural);
  };
  auto cmp = [&](int ia, int ib) -> int {
    const SortKey &a = keys[(size_t)ia], &b = keys[(size_t)ib];
    // Ascending order is folders, plain entries, drive roots, devices. The sign is applied outside
    // cmp, so descending reverses these groups too.
    if ((a.kind == 3) != (b.kind == 3)) return a.kind == 3 ? 1 : -1;
    if ((a.kind == 2) != (b.kind == 2)) return a.kind == 2 ? 1 : -1;
    if ((a.kind == 1) != (b.kind == 1)) return a.kind == 1 ? -1 : 1;
    const bool byName = orderBy == lxsbFilename || orderBy == lxsbImageSize || orderBy == lxsbFilenameWithoutPath ||
                        orderBy == lxsbFileExtension || orderBy == lxsbFileSize || orderBy == lxsbFileType ||
                        orderBy == lxsbRandom;
    // The tests above have returned for differing kinds, so both entries are of the same kind
    // here. They are compared by name, with the drives folder in front.
    if (a.kind && b.kind && byName) {
      if (a.name == LXF_DRIVES_FOLDER || b.name == LXF_DRIVES_FOLDER)
        return a.name == b.name ? 0 : a.name == LXF_DRIVES_FOLDER ? -1 : 1;
      return textCmp(a.text, b.text, false);
    }
    int r = 0;
    bool tie = false;
    switch (orderBy) {
      case lxsbFilename: case lxsbFilenameWithoutPath: r = textCmp(a.text, b.text, nat); break;
      case lxsbTopText: case lxsbBottomText: case lxsbInfoText: r = textCmp(a.text, b.text, false); break;
      case lxsbImageSize: case lxsbFileSize: r = Three(a.number, b.number); tie = true; break;
      case lxsbRandom: r = Three(a.number, b.number); break;
      case lxsbCreateDate: case lxsbEditDate: r = Three(a.date, b.date); tie = true; break;
      case lxsbFileExtension: case lxsbFileType: r = LXNaturalCompare(a.text, b.text, false, false); tie = true; break;
      default: break;
    }
    // Equal sizes, dates, extensions or types fall back to the full file name. Other equal keys
    // return 0 and keep their present order through stable_sort.
    if (r == 0 && tie) r = textCmp(a.name, b.name, false);
    return r;
  };
  std::vector<int> order((size_t)n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return sign * cmp(a, b) < 0; });
  const int sel = fSelectedImage;
  // The members are indexes, which would point to other entries after the permutation.
  fMultiSelected.clear();
  ApplyPermutation(order);
  fSelectedImage = sel < n ? sel : -1;  // the index stays selected, not the image
  if (fSelectedImage >= 0 && EnableMultiSelect) fMultiSelected.push_back(fSelectedImage);
  UpdateEx(false, false);
  NotifyChanged(false);
}

// The callback receives indexes of the order before the sort and decides the direction itself: a
// negative result puts the first argument in front.
void TLXCustomMView::Sort(const TLXMViewSortCompare& compare) {
  fSortBy = lxsbCustom;
  const int n = ImageCount();
  if (n == 0 || !compare || fMBitmap->IsVirtual()) return;
  std::vector<int> order((size_t)n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(a, b) < 0; });
  const int sel = fSelectedImage;
  fMultiSelected.clear();
  ApplyPermutation(order);
  fSelectedImage = sel;
  UpdateEx(false, false);
  NotifyChanged(false);
}
