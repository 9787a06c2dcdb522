// The entry filter: index lists ("#0,2,5-7,10+"), comparisons (">=1000000" on image size, file
// size or dates) and text masks ("*.JPG", "\"a.jpg\"", "ab*"), decided per entry during layout.
#include "mview/mview.h"
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {
// A whole-string decimal integer (optional sign, surrounding blanks allowed); false otherwise.
bool ParseInt64(const std::string& s, int64_t& v) {
  // Blanks are trimmed, then each remaining character after an optional sign must be a digit. "
  // -12 " gives -12, while "12a", "-" and an empty string fail. On failure v is left untouched.
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  if (b == std::string::npos) return false;
  const std::string t = s.substr(b, e - b + 1);
  size_t k = t[0] == '-' || t[0] == '+' ? 1 : 0;
  if (k >= t.size()) return false;
  for (size_t i = k; i < t.size(); ++i)
    if (t[i] < '0' || t[i] > '9') return false;
  // strtoll sets errno on overflow but never clears it, so an old ERANGE would otherwise reject a
  // good number.
  errno = 0;
  const long long x = std::strtoll(t.c_str(), nullptr, 10);
  if (errno == ERANGE) return false;
  v = x;
  return true;
}

bool ParseInt32(const std::string& s, int& v) {
  int64_t x;
  if (!ParseInt64(s, x) || x < INT_MIN || x > INT_MAX) return false;
  v = (int)x;
  return true;
}

// Both kinds of slash count as separators; a name without one is returned whole.
std::string FilePart(const std::string& f) {
  const size_t p = f.find_last_of("/\\");
  return p == std::string::npos ? f : f.substr(p + 1);
}

// With "#0,2,5-7,10+" the list becomes "0,2,5-7,10+". Index 2 is found by the single numbers, 6 by
// the range and 12 by "10+", while 8 matches nothing.
bool IndexListMatches(const std::string& filter, int idx) {
  std::string list;
  for (char c : filter)
    if (c != ' ' && c != '#') list += c;
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    const size_t p = list.find(',', start);
    // Two commas in a row give an empty item, which parses as no number and matches nothing.
    items.push_back(list.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) break;
    start = p + 1;
  }
  int v;
  for (const std::string& it : items)
    if (ParseInt32(it, v) && v == idx) return true;
  // Single numbers have all been tried by now, so a list without range signs is finished.
  if (list.find_first_of("-+") == std::string::npos) return false;
  for (const std::string& it : items) {
    if (!it.empty() && it.back() == '+') {
      if (ParseInt32(it.substr(0, it.size() - 1), v) && idx >= v) return true;
    } else if (const size_t d = it.find('-'); d != std::string::npos) {
      // Open bounds are kept as they always were: a missing low bound never matches.
      int lo, hi;
      if (!ParseInt32(it.substr(0, d), lo)) lo = INT_MAX;
      if (!ParseInt32(it.substr(d + 1), hi)) hi = -INT_MAX;
      if (idx >= lo && idx <= hi) return true;
    }
  }
  return false;
}

template <class T>
bool Compare(const std::string& op, T a, T b) {
  if (op == ">=") return a >= b;
  if (op == ">") return a > b;
  if (op == "<=") return a <= b;
  if (op == "<") return a < b;
  // Both "=" and "==" end up here.
  return a == b;
}
}  // namespace

// The filter's first character picks the kind: '#' an index list, a comparison sign a comparison,
// anything else a text mask. A lone '#' or '<' is too short for the first two and is matched as
// text.
bool TLXCustomMView::MatchesFilter(int idx) const {
  const std::string& f = fFilter;
  if (f.empty() || f == "*" || fFilterField == lxsbNone) return true;
  TLXImageInfo* e = Entry(idx);
  if (!e) return false;
  if (f.size() > 1 && f[0] == '#') return IndexListMatches(f, idx);
  if (f.size() >= 2 && (f[0] == '<' || f[0] == '=' || f[0] == '>')) {
    std::string op(1, f[0]), operand = f.substr(1);
    // ">=1000000" splits into ">=" and "1000000". The size test keeps a bare ">=" from ending up
    // with an empty operand.
    if (operand.size() > 1 && operand[0] == '=') {
      op += '=';
      operand = operand.substr(1);
    }
    int64_t v;
    switch (fFilterField) {
      case lxsbImageSize:
        // An operand that isn't a number shows the entry instead of hiding it; the other
        // comparisons do the same.
        if (!ParseInt64(operand, v)) return true;
        // 64-bit product: pictures beyond 2^31 pixels compare correctly.
        return Compare<int64_t>(op, (int64_t)ImageOriginalWidth(idx) * ImageOriginalHeight(idx), v);
      case lxsbFileSize:
        if (!ParseInt64(operand, v)) return true;
        // Entries can be added with zero size and dates, as FillFromList does without file info,
        // so the details are asked for before they are read.
        EnsureFileDetails(e);
        return Compare<int64_t>(op, e->FileSize, v);
      case lxsbCreateDate:
      case lxsbEditDate: {
        double d;
        if (!fHost.ParseShortDate(operand, d)) return true;
        EnsureFileDetails(e);
        const double when = fFilterField == lxsbCreateDate ? e->CreateDate : e->EditDate;
        // Fractions are dropped on both sides, so a stored 45000.75 equals an operand of 45000.
        return Compare<int64_t>(op, (int64_t)std::trunc(when), (int64_t)std::trunc(d));
      }
      // The remaining fields have no numeric comparison, so such a filter hides every entry.
      default: return false;
    }
  }
  std::string text;
  switch (fFilterField) {
    case lxsbFilenameWithoutPath: text = FilePart(e->Filename); break;
    case lxsbFilename: text = e->Filename; break;
    case lxsbTopText: text = CaptionText(idx, 0, false); break;
    case lxsbBottomText: text = CaptionText(idx, 1, false); break;
    case lxsbInfoText: text = CaptionText(idx, 2, false); break;
    case lxsbImageSize: text = ImageGetDisplayText(idx, lxdtImageDimensions); break;
    case lxsbFileExtension: text = ImageGetDisplayText(idx, lxdtFileExt); break;
    case lxsbFileSize: text = ImageGetDisplayText(idx, lxdtFileSize); break;
    case lxsbCreateDate: text = ImageGetDisplayText(idx, lxdtFileCreateDate); break;
    case lxsbEditDate: text = ImageGetDisplayText(idx, lxdtFileEditDate); break;
    case lxsbFileType: text = ImageGetDisplayText(idx, lxdtFileType); break;
    default: text = FilePart(e->Filename); break;
  }
  // Both sides go through the host's UpperCase, which makes the masks ignore case.
  const std::string t = fHost.UpperCase(text);
  const std::string& m = fFilterUpper;
  const size_t n = m.size();
  // The empty case has to leave here, as front() and back() below need at least one character.
  if (n == 0 || m == "*") return true;
  if (n >= 2 && m.front() == '"' && m.back() == '"') return t == m.substr(1, n - 2);
  if (n >= 2 && m.front() == '*' && m.back() == '*') return t.find(m.substr(1, n - 2)) != std::string::npos;
  if (m.back() == '*') return t.compare(0, n - 1, m, 0, n - 1) == 0 && t.size() >= n - 1;
  // For "*.JPG" n is 5 and the last 4 characters are compared. The length test must come first:
  // for a shorter text the subtraction would wrap round and compare would throw.
  if (m.front() == '*') return t.size() >= n - 1 && t.compare(t.size() - (n - 1), n - 1, m, 1, n - 1) == 0;
  // A mask without quotes or an outer '*' matches anywhere in the text.
  return t.find(m) != std::string::npos;
}

void TLXCustomMView::SetFilter(const std::string& f) {
  if (f == fFilter) return;
  fFilter = f;
  // MatchesFilter reads both forms of the filter, so they must change together and before Update.
  fFilterUpper = fHost.UpperCase(f);
  fCheckedCount = -1;
  Update();
  // Must follow Update, because it reads the Filtered flags that the new layout sets.
  ReselectNearest();
}

void TLXCustomMView::SetFilterField(TLXLumivexMViewSortBy field) {
  if (field == fFilterField) return;
  fFilterField = field;
  fCheckedCount = -1;
  Update();
  ReselectNearest();
}

// A current entry hidden by the filter gives way to the nearest shown one before it, else after it.
void TLXCustomMView::ReselectNearest() {
  // Stops a nested call if changing the selection leads back here.
  if (fReselecting) return;
  TLXImageInfo* e = Entry(fSelectedImage);
  if (!e || !e->Filtered) return;
  int target = -1;
  // Any shown entry before the current one wins over those after it, however far away. With 5
  // current, 2 and 6 shown and 3 to 5 hidden, the target is 2.
  for (int i = fSelectedImage - 1; i >= 0 && target < 0; --i)
    if (!fMBitmap->ImageInfo(i)->Filtered) target = i;
  for (int i = fSelectedImage + 1, n = ImageCount(); i < n && target < 0; ++i)
    if (!fMBitmap->ImageInfo(i)->Filtered) target = i;
  // With every entry hidden the selection stays as it is.
  if (target < 0) return;
  fReselecting = true;
  ChangeSelection(target, false, true);
  fReselecting = false;
}
