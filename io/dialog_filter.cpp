/*
 * Builds the filter entries of a picture dialog from the format registry and turns them into text.
 * BuildDialogFilterList gathers formats in the order they are to appear, collecting masks for the
 * summary entry on the way, then shapes the result differently for saving and opening. A set of
 * types already added lets the preferred list and the registry walk overlap without listing a
 * format twice. The text functions only join the finished list, so order and content are settled
 * before them.
 */
#include "io/dialog_filter.h"
#include <algorithm>
#include <cctype>
#include <set>

// Returns the one shared copy by reference, so captions changed through it appear in the lists
// built afterwards.
TLXFilterCaptions& LXFilterCaptions() {
  static TLXFilterCaptions c;
  return c;
}

namespace {

std::string lower(std::string s) {
  for (auto& c : s) c = (char)std::tolower((unsigned char)c);
  return s;
}

// Turns "JPEG;JPG" into "*.jpeg" and "*.jpg". Empty pieces, as in "JPEG;;JPG", yield no mask.
std::vector<std::string> masksOf(const std::string& extensions) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < extensions.size()) {
    size_t j = extensions.find(';', i);
    if (j == std::string::npos) j = extensions.size();
    if (j > i) out.push_back("*." + lower(extensions.substr(i, j - i)));
    i = j + 1;
  }
  return out;
}

// Joins at most n masks; the default npos means no limit.
std::string join(const std::vector<std::string>& v, size_t n = std::string::npos) {
  std::string s;
  for (size_t i = 0; i < v.size() && i < n; ++i) s += (i ? ";" : "") + v[i];
  return s;
}

// How many masks a format's caption shows: its codec entry says, plug-ins show all.
size_t shownMasks(TIOFileType t) {
  const TLXCodec* c = LXFindCodec(t);
  return c && c->CaptionExtensions > 0 ? (size_t)c->CaptionExtensions : std::string::npos;
}

// Split "Desc|masks|Desc|masks" pairs.
std::vector<TLXFilterEntry> parsePairs(const std::string& s) {
  // Parts are paired two by two, and a last part without a partner is dropped: "A|*.a|B" gives the
  // single entry A with "*.a".
  std::vector<TLXFilterEntry> out;
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= s.size() && !s.empty()) {
    size_t j = s.find('|', i);
    if (j == std::string::npos) j = s.size();
    parts.push_back(s.substr(i, j - i));
    i = j + 1;
    if (j == s.size()) break;
  }
  for (size_t k = 0; k + 1 < parts.size(); k += 2) out.push_back({parts[k], parts[k + 1]});
  return out;
}

}  // namespace

std::vector<TLXFilterEntry> BuildDialogFilterList(bool save, TLXShowFormats show, TIOFileType selected, int maxMasks,
                                                 const std::string& extended) {
  std::vector<TLXFilterEntry> formats;
  std::set<TIOFileType> added;
  std::vector<std::string> allMasks, firstMasks;
  const TLXFilterEntry* kept = nullptr;
  // The selected entry is copied out because formats keeps growing, and a pointer into it would
  // dangle once the vector reallocates.
  TLXFilterEntry keptCopy;
  const bool multiOnly = show == lxsfMultiImagesAndVideos || show == lxsfMultiImagesOnly;

  // PDF and WebP are decided by their own tests and return before the multi-frame rule is reached.
  auto usable = [&](TIOFileType t) {
    if (t == fmtPDF) return save ? LXCanWriteFormat(t) : LXPDFEngineActive();
    if (t == fmtWEBP) return LXWebPEngineActive();
    if (t == fmtSVG && !save && !LXSVGReaderActive()) return false;
    if (multiOnly && !(save ? IsMultiFrameWriteFormat(t) : IsMultiFrameReadFormat(t))) return false;
    return save ? LXCanWriteFormat(t) : LXCanReadFormat(t);
  };
  auto add = [&](TIOFileType t, const std::string& name, const std::vector<std::string>& masks) {
    // The first call for a type wins, so later passes over the same formats change neither order
    // nor masks.
    if (!added.insert(t).second || masks.empty()) return;
    const size_t shown = shownMasks(t);
    formats.push_back({name + " (" + join(masks, shown) + ")", join(masks)});
    // maxMasks shortens only what goes into the summary's filter. With maxMasks 1, a format with
    // "*.jpeg;*.jpg" adds just "*.jpeg" there, while its own entry keeps both masks.
    const size_t n = maxMasks > 0 ? (size_t)maxMasks : masks.size();
    for (size_t i = 0; i < masks.size() && i < n; ++i) allMasks.push_back(masks[i]);
    firstMasks.push_back(masks[0]);
    if (t == selected) keptCopy = formats.back(), kept = &keptCopy;
  };
  auto addEntry = [&](TIOFileType t) {
    auto e = FormatInfoById(t);
    if (e && usable(t)) add(t, e->FullName, masksOf(e->Extensions));
  };
  // The formats offered first, in this order; the rest follow in registry order.
  static const TIOFileType preferred[] = {fmtJPEG, fmtPNG,  fmtBMP, fmtTIFF, fmtGIF,  fmtDICOM, fmtRAW,
                                          fmtLYR,  fmtPSD,  fmtSVG, fmtPDF,  fmtPS,   fmtJP2,   fmtJ2K,
                                          fmtHEIF, fmtWEBP, fmtHDP, fmtWMF,  fmtEMF,  fmtICO,   fmtCUR};
  // Runs before the full preferred pass, so under lxsfLayerFormatsPriority the layer formats come
  // first and that pass then skips them.
  if (show == lxsfLayerFormatsOnly || show == lxsfLayerFormatsPriority)
    for (TIOFileType t : preferred)
      if (t == fmtPDF || t == fmtPSD || t == fmtLYR || t == fmtSVG) addEntry(t);
  if (show == lxsfImagesAndVideos || show == lxsfImagesOnly || show == lxsfAllOnly || show == lxsfLayerFormatsPriority)
    for (TIOFileType t : preferred) addEntry(t);
  if (show == lxsfImagesAndVideos || show == lxsfImagesOnly || show == lxsfAllOnly || show == lxsfLayerFormatsPriority ||
      show == lxsfMultiImagesAndVideos || show == lxsfMultiImagesOnly)
    for (auto& e : LXFileFormats()) addEntry(e->FileType);
  if (show == lxsfImagesAndVideos || show == lxsfVideosOnly || show == lxsfAllOnly || show == lxsfMultiImagesAndVideos) {
    // Videos are added directly, without asking usable. AVI is offered for saving too, the other
    // two only for opening.
    add(fmtAVI, "AVI Video", {"*.avi"});
    if (!save) {
      add(fmtMPEG, "MPEG Video", {"*.mpeg", "*.mpg", "*.mp4", "*.mkv"});
      add(fmtWMV, "Windows Media Video", {"*.wmv"});
    }
  }
  // Extra pairs skip both the duplicate check and the maxMasks limit, and their whole mask text
  // joins the summary as one item.
  for (auto& x : parsePairs(extended)) {
    formats.push_back(x);
    allMasks.push_back(x.Masks);
  }

  if (save) {
    // When saving, a selected type that made it into the list becomes the only choice; otherwise
    // all formats are returned, with no summary or "all files" entry.
    if (kept) return {*kept};
    return formats;
  }
  const TLXFilterCaptions& cap = LXFilterCaptions();
  std::vector<TLXFilterEntry> out;
  TLXFilterEntry summary;
  bool hasSummary = show != lxsfAllOnly;
  if (show == lxsfVideosOnly) {
    summary = {cap.AllVideos + " (" + join(allMasks) + ")", join(allMasks)};
  } else {
    const std::string caption = show == lxsfLayerFormatsOnly ? cap.AllLayers : multiOnly ? cap.AllMulti : cap.AllImages;
    // The caption shows the first mask of up to five formats, for instance
    // "(*.jpeg;*.png;*.bmp;*.tiff;*.gif...)", while the filter itself uses all the collected
    // masks.
    summary = {caption + " (" + join(firstMasks, 5) + "...)", join(allMasks)};
  }
  const TLXFilterEntry allFiles{cap.AllFiles + " (*.*)", "*.*"};
  // When opening, the selected format goes first and the other single formats are left out.
  if (kept) {
    out.push_back(*kept);
    if (hasSummary) out.push_back(summary);
    out.push_back(allFiles);
    return out;
  }
  if (hasSummary) out.push_back(summary);
  out.push_back(allFiles);
  out.insert(out.end(), formats.begin(), formats.end());
  return out;
}

std::string LXToVclFilter(const std::vector<TLXFilterEntry>& entries) {
  std::string s;
  for (auto& e : entries) s += (s.empty() ? "" : "|") + e.Description + "|" + e.Masks;
  return s;
}

// The caption's own mask list is cut at the last " (" and replaced by the full one: "JPEG Image
// (*.jpeg;*.jpg)" with masks "*.jpeg;*.jpg;*.jpe" becomes "JPEG Image (*.jpeg *.jpg *.jpe)". A
// description without " (" is kept whole.
std::string LXToQtFilter(const std::vector<TLXFilterEntry>& entries) {
  std::string s;
  for (auto& e : entries) {
    // Qt shows the patterns in parentheses, separated by spaces.
    std::string desc = e.Description.substr(0, e.Description.rfind(" ("));
    std::string pats = e.Masks;
    std::replace(pats.begin(), pats.end(), ';', ' ');
    s += (s.empty() ? "" : ";;") + desc + " (" + pats + ")";
  }
  return s;
}

std::string BuildDialogFilter(bool save, TLXShowFormats show, TIOFileType selected, int maxMasks, const std::string& extended) {
  return LXToVclFilter(BuildDialogFilterList(save, show, selected, maxMasks, extended));
}
