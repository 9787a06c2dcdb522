// Caption texts: markers, automatic texts, file details, display names, truncation.
#include "mview/mview.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {
// Turns entry data into the texts shown in captions and compared by the sorts. CaptionText picks
// the raw text of a row, and ImageGetDisplayText replaces a "$LXM_...$" marker by a name, size,
// date or dictionary value; TruncateText later shortens a text to a width. File sizes missing from
// an entry are looked up on demand, so asking for a text can touch the disk. The free functions do
// the formatting and comparing and keep no state.
const char* const kMarkers[] = {
    "", "$LXM_FILENAME$", "$LXM_FILENAMENOEXT$", "$LXM_FILEPATH$", "$LXM_IMAGE_DIMENSIONS$",
    "$LXM_IMAGE_DIM_AND_SIZE$", "$LXM_FILESIZE$", "$LXM_FILECREATEDATE$", "$LXM_FILECREATEDATETIME$",
    "$LXM_FILECREATEDATE_AND_SIZE$", "$LXM_FILEEDITDATE$", "$LXM_FILEEDITDATETIME$", "$LXM_FILEEDITDATE_AND_SIZE$",
    "$LXM_FILETYPE$", "$LXM_FILEEXT$"};
// A marker's position in the table is its TLXLumivexMViewDefaultText value, since the functions
// below cast between the two. Table and enum must be changed together.
constexpr int kMarkerCount = sizeof(kMarkers) / sizeof(kMarkers[0]);

bool IEquals(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::toupper((unsigned char)a[i]) != std::toupper((unsigned char)b[i])) return false;
  return true;
}

// Encodes one code point in one to four bytes: U+00A0 gives C2 A0 and U+202F gives E2 80 AF, both
// of which can serve as a thousands separator.
std::string Utf8(char32_t c) {
  std::string s;
  if (c < 0x80) s += char(c);
  else if (c < 0x800) { s += char(0xC0 | (c >> 6)); s += char(0x80 | (c & 0x3F)); }
  else if (c < 0x10000) { s += char(0xE0 | (c >> 12)); s += char(0x80 | ((c >> 6) & 0x3F)); s += char(0x80 | (c & 0x3F)); }
  else { s += char(0xF0 | (c >> 18)); s += char(0x80 | ((c >> 12) & 0x3F)); s += char(0x80 | ((c >> 6) & 0x3F)); s += char(0x80 | (c & 0x3F)); }
  return s;
}

std::string Thousands(uint64_t v, char32_t sep) {
  std::string d = std::to_string(v), out;
  for (size_t i = 0; i < d.size(); ++i) {
    // A separator goes in where the number of digits left is a multiple of three: 1234567 becomes
    // "1,234,567". A sep of 0 turns grouping off.
    if (i > 0 && (d.size() - i) % 3 == 0 && sep) out += Utf8(sep);
    out += d[i];
  }
  return out;
}

// Two decimals, trailing zeros and then a trailing separator removed.
std::string TwoDecimals(double v, char32_t dec, char32_t sep) {
  // Rounding to whole hundredths first lets a carry reach the integer part: 2.999 becomes 300 and
  // prints as "3".
  const uint64_t cents = (uint64_t)std::llround(v * 100);
  std::string s = Thousands(cents / 100, sep);
  int frac = int(cents % 100);
  if (frac) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02d", frac);
    std::string f = buf;
    while (!f.empty() && f.back() == '0') f.pop_back();
    s += Utf8(dec) + f;
  }
  return s;
}

// Unix second 0 maps to day 25569, and the fraction is the time of day: 43200 seconds give
// 25569.5.
double UnixToDays(int64_t sec, int64_t nsec) { return 25569.0 + (sec + nsec / 1e9) / 86400.0; }

// UTF-8 code point boundaries, so that truncation never splits a character.
std::vector<size_t> Boundaries(const std::string& s) {
  // The end of the string is added as a last boundary, so the character count is size() - 1: "aé",
  // three bytes, gives {0, 1, 3}.
  std::vector<size_t> b;
  for (size_t i = 0; i < s.size(); ++i)
    if (((unsigned char)s[i] & 0xC0) != 0x80) b.push_back(i);
  b.push_back(s.size());
  return b;
}
}  // namespace

const char* LXDefaultTextMarker(TLXLumivexMViewDefaultText t) {
  return (int)t > 0 && (int)t < kMarkerCount ? kMarkers[(int)t] : "";
}

// The caption must be the marker and nothing else, in any letter case. The search starts at 1
// because entry 0 is the empty text.
TLXLumivexMViewDefaultText LXMarkerKind(const std::string& caption) {
  if (caption.empty() || caption[0] != '$') return lxdtNone;
  for (int k = 1; k < kMarkerCount; ++k)
    if (IEquals(caption, kMarkers[k])) return TLXLumivexMViewDefaultText(k);
  return lxdtNone;
}

std::string LXDisplayName(const std::string& fileName, bool keepLnk) {
  if (fileName == LXF_DRIVES_FOLDER) return "Computer";
  std::string s = fileName;
  if (auto p = s.find_last_of("/\\:"); p != std::string::npos) s = s.substr(p + 1);
  if (!keepLnk && s.size() >= 4 && IEquals(s.substr(s.size() - 4), ".lnk")) s.resize(s.size() - 4);
  // A name ending in a separator leaves nothing after the cut, so "/home/pics/" is returned whole.
  return s.empty() ? fileName : s;
}

std::string LXFileSizeText(int64_t size, char32_t dec, char32_t sep) {
  if (size <= 0) return "";
  const uint64_t v = (uint64_t)size;
  if (v < 1024) return Thousands(v, sep) + " bytes";
  // Kilobytes are cut to whole numbers and used up to 10 MB: 1536 gives "1 KB". Above that two
  // decimals apply, so 13107200 gives "12.5 MB". Zero and negative sizes give no text.
  if (v < 10485760) return Thousands(v / 1024, sep) + " KB";
  if (v < 1073741824) return TwoDecimals(v / 1048576.0, dec, sep) + " MB";
  return TwoDecimals(v / 1073741824.0, dec, sep) + " GB";
}

bool LXGetFileDetails(const std::string& path, int64_t& size, double& createDate, double& editDate) {
  struct statx st {};
  // With flags 0 a symbolic link reports its target. On failure the output arguments stay
  // untouched.
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_SIZE | STATX_MTIME | STATX_BTIME, &st) != 0) return false;
  size = (int64_t)st.stx_size;
  editDate = UnixToDays(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec);
  // File systems without a birth time give none; the change time is the nearest stand-in.
  if (st.stx_mask & STATX_BTIME) createDate = UnixToDays(st.stx_btime.tv_sec, st.stx_btime.tv_nsec);
  else createDate = UnixToDays(st.stx_ctime.tv_sec, st.stx_ctime.tv_nsec);
  return true;
}

int LXNaturalCompare(const std::string& a, const std::string& b, bool caseSensitive, bool natural) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    unsigned char ca = a[i], cb = b[j];
    if (natural && std::isdigit(ca) && std::isdigit(cb)) {
      // Digit runs are compared as numbers without converting them, so their length is unlimited.
      // Leading zeros are skipped, then the longer run wins, then the digits decide: "img9" comes
      // before "img10". "a007" and "a7" compare equal, so 0 does not mean identical strings.
      size_t i0 = i, j0 = j;
      while (i0 < a.size() && a[i0] == '0') ++i0;
      while (j0 < b.size() && b[j0] == '0') ++j0;
      size_t i1 = i0, j1 = j0;
      while (i1 < a.size() && std::isdigit((unsigned char)a[i1])) ++i1;
      while (j1 < b.size() && std::isdigit((unsigned char)b[j1])) ++j1;
      if (i1 - i0 != j1 - j0) return i1 - i0 < j1 - j0 ? -1 : 1;
      if (int c = a.compare(i0, i1 - i0, b, j0, j1 - j0)) return c < 0 ? -1 : 1;
      i = i1;
      j = j1;
      continue;
    }
    if (!caseSensitive) { ca = (unsigned char)std::tolower(ca); cb = (unsigned char)std::tolower(cb); }
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

int TLXSoftShadow::Extent() const {
  // The larger offset counts twice and the radius five times: offsets 3 and -4 with radius 2 give
  // 8 + 10 = 18. The result is at least 1.
  return std::max(2 * std::max(std::abs(OffsetX), std::abs(OffsetY)) + (int)std::trunc(5 * Radius), 1);
}

std::string TLXCustomMView::ImageGetDisplayText(int idx, TLXLumivexMViewDefaultText field) const {
  TLXImageInfo* e = Entry(idx);
  if (!e) return "";
  const bool folder = e->SourceType == lxstFolderIcon || e->SourceType == lxstDeviceIcon;
  auto sizeText = [&]() -> std::string {
    if (folder) return "";
    if (e->FileSize == 0) EnsureFileDetails(e);
    return LXFileSizeText(e->FileSize, fHost.DecimalSeparator(), fHost.ThousandSeparator());
  };
  auto dims = [&]() -> std::string {
    const int w = ImageOriginalWidth(idx);
    if (w < 1) return "";
    return std::to_string(w) + " x " + std::to_string(ImageOriginalHeight(idx));
  };
  auto join = [](const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a + ", " + b;
  };
  auto date = [&](double d, bool withTime) { return d < 1.0 ? std::string() : fHost.FormatDate(d, withTime); };
  const std::string display = LXDisplayName(e->Filename, folder);
  switch (field) {
    case lxdtFilename: return display;
    case lxdtFilenameNoExt: {
      auto p = display.rfind('.');
      // Only the last dot counts, so "photo.tar.gz" gives "photo.tar". A leading dot is no
      // extension here and ".profile" stays whole, whereas lxdtFileExt returns "PROFILE" for it.
      return p == std::string::npos || p == 0 ? display : display.substr(0, p);
    }
    case lxdtFilePath: {
      auto p = e->Filename.find_last_of("/\\");
      return p == std::string::npos ? "" : e->Filename.substr(0, p + 1);
    }
    case lxdtImageDimensions: return dims();
    case lxdtImageDimAndSize: return folder ? "" : join(dims(), sizeText());
    case lxdtFileSize: return sizeText();
    case lxdtFileCreateDate: return date(ImageCreateDate(idx), false);
    case lxdtFileCreateDateTime: return date(ImageCreateDate(idx), true);
    case lxdtFileCreateDateAndSize: return join(date(ImageCreateDate(idx), false), sizeText());
    case lxdtFileEditDate: return date(ImageEditDate(idx), false);
    case lxdtFileEditDateTime: return date(ImageEditDate(idx), true);
    case lxdtFileEditDateAndSize: return join(date(ImageEditDate(idx), false), sizeText());
    case lxdtFileType: return ImageFileType(idx);
    case lxdtFileExt: {
      auto p = display.rfind('.');
      std::string ext = p == std::string::npos ? "" : display.substr(p + 1);
      for (char& c : ext) c = (char)std::toupper((unsigned char)c);
      return ext;
    }
    default: return "";
  }
}

// Text without a leading '$', or with an unknown marker, comes back unchanged. After the
// dictionary marker the rest is the key, with one pair of quotes removed; a missing dictionary or
// a throwing lookup gives an empty text.
std::string TLXCustomMView::ImageGetDisplayText(int idx, const std::string& caption) const {
  if (caption.empty() || caption[0] != '$') return caption;
  if (TLXLumivexMViewDefaultText k = LXMarkerKind(caption); k != lxdtNone) return ImageGetDisplayText(idx, k);
  static const std::string kDict = "$LXM_IMAGEDICT$";
  if (caption.size() >= kDict.size() && IEquals(caption.substr(0, kDict.size()), kDict.c_str())) {
    TLXImageInfo* e = Entry(idx);
    std::string key = caption.substr(kDict.size());
    if (key.size() >= 2 && key.front() == '"' && key.back() == '"') key = key.substr(1, key.size() - 2);
    if (!e || !e->userDict) return "";
    try {
      return e->userDict->GetString(key);
    } catch (...) {
      return "";
    }
  }
  return caption;
}

std::string TLXCustomMView::CaptionText(int idx, int position, bool forDisplay) const {
  TLXImageInfo* e = Entry(idx);
  if (!e) return "";
  const std::string& raw = position == 0 ? e->TopText : position == 1 ? e->BottomText : e->InfoText;
  std::string s = ImageGetDisplayText(idx, raw);
  // The row's default applies when the entry's own text is empty or its marker resolves to
  // nothing.
  if (s.empty()) s = ImageGetDisplayText(idx, fDefaultText[position]);
  if (forDisplay && OnGetText) {
    OnGetText(const_cast<TLXCustomMView*>(this), idx, position, s);
    // Resolved again because the handler may have put a marker into s. The sorts pass forDisplay
    // as false, so the handler does not influence the order.
    s = ImageGetDisplayText(idx, s);
  }
  return s;
}

std::string TLXCustomMView::TruncateText(const std::string& text, const TLXFont& font, int width,
                                         TLXMTruncSide side) const {
  if (width <= 0) return "";
  if (fHost.TextWidth(font, text) <= width) return text;
  const std::vector<size_t> b = Boundaries(text);
  const int chars = (int)b.size() - 1;
  // Builds the candidate with keep characters left: for "abcdef" and 3 it is "abc..." with
  // lxmtsLeft, else "...def". Spaces next to the dots are dropped.
  auto make = [&](int keep) {
    std::string s;
    if (side == lxmtsLeft) {
      s = text.substr(0, b[(size_t)keep]);
      while (!s.empty() && s.back() == ' ') s.pop_back();
      return s + "...";
    }
    s = text.substr(b[(size_t)(chars - keep)]);
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    return "..." + s;
  };
  // The longest kept part that fits, by bisection (widths grow with the kept length).
  int lo = 0, hi = chars - 1;
  while (lo < hi) {
    // Rounding up is needed for the loop to end: with lo 3 and hi 4, rounding down would give 3
    // again and lo would never move.
    const int mid = (lo + hi + 1) / 2;
    if (fHost.TextWidth(font, make(mid)) <= width) lo = mid;
    else hi = mid - 1;
  }
  std::string s = make(lo);
  // The loop never measures a kept length of 0, so the result is checked once more; if even the
  // dots are too wide, nothing is shown.
  return fHost.TextWidth(font, s) <= width ? s : "";
}
