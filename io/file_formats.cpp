// The format registry. Entries are shared immutable snapshots under a reader-writer lock, so
// detection on loader threads never races with registration.
#include "io/file_formats.h"
#include <algorithm>
#include <cctype>
#include <mutex>
#include <shared_mutex>

namespace {

std::string lower(std::string s) {
  for (auto& c : s) c = (char)std::tolower((unsigned char)c);
  return s;
}
std::string upper(std::string s) {
  for (auto& c : s) c = (char)std::toupper((unsigned char)c);
  return s;
}

// Lookups take the lock shared, while registering and unregistering take it exclusively.
struct Registry {
  std::shared_mutex lock;
  std::vector<TLXFileFormatRef> entries;
};

// Asks the codec table directly, because the read function of a built-in entry is only a
// placeholder.
bool codecReads(TIOFileType t) {
  const TLXCodec* c = LXFindCodec(t);
  return c && c->Read;
}
bool codecWrites(TIOFileType t) {
  const TLXCodec* c = LXFindCodec(t);
  return c && c->Write;
}

// Plug-in identifiers that the frame rules treat as their base formats, and the system engines'
// formats that hold several frames though no codec here reads them.
const TIOFileType kOtherMultiFrameRead[] = {fmtWMV, fmtMPEG, fmtWIC, fmtPluginPDF, fmtLegacyPDF};
// Searched in addition to the codecs' own lxcMultiFrameWrite flag.
const TIOFileType kOtherMultiFrameWrite[] = {fmtLegacyPDF};

// The built-in entries are made on first use, under call_once, so threads arriving together wait
// for one complete table. No lock is needed while filling it, since nobody has the reference yet.
Registry& registry() {
  static Registry r;
  static std::once_flag once;
  std::call_once(once, [] {
    // Built-in entries in identifier order, derived from the codec table.
    std::vector<const TLXCodec*> listed;
    for (const TLXCodec& c : LXCodecs())
      if (!(c.Caps & lxcUnlisted) && !c.Name.empty()) listed.push_back(&c);
    // The order decides lookups: the first matching entry wins, so of two built-in formats sharing
    // an extension the one with the lower identifier is found.
    std::sort(listed.begin(), listed.end(), [](auto* a, auto* b) { return a->FileType < b->FileType; });
    for (const TLXCodec* c : listed) {
      auto e = std::make_shared<TLXFileFormatInfo>();
      e->FileType = c->FileType;
      e->FullName = c->Name;
      e->Extensions = c->Extensions;
      e->InternalFormat = true;
      // These functions do no work and just return false. Their presence marks the entry as
      // readable or writable, which LXCanReadFormat and LXCanWriteFormat test.
      if (c->Read)
        e->ReadFunction = [](TLXStream&, TLXBitmap&, TIOParams&, TProgressRec&, bool) { return false; };
      // A codec flagged lxcUnlistedWrite gets no write function, so LXCanWriteFormat denies it
      // although the codec can write.
      if (c->Write && !(c->Caps & lxcUnlistedWrite))
        e->WriteFunction = [](TLXStream&, TLXBitmap&, TIOParams&, TProgressRec&) { return false; };
      e->TryFunction = [](TLXStream&, TIOFileType) { return false; };
      r.entries.push_back(std::move(e));
    }
  });
  return r;
}

}  // namespace

void RegisterFormat(const TLXFileFormatInfo& entry) {
  Registry& r = registry();
  std::unique_lock l(r.lock);
  auto e = std::make_shared<TLXFileFormatInfo>(entry);
  // Extension lookup compares upper-case text exactly, so an entry kept in lower case would not be
  // found.
  e->Extensions = upper(e->Extensions);
  // Appended at the end, so an earlier entry with the same identifier or extension still wins.
  r.entries.push_back(std::move(e));
}

void UnregisterFormat(TIOFileType type) {
  Registry& r = registry();
  std::unique_lock l(r.lock);
  // Removes one entry, the first with this type; a second one registered under the same type then
  // becomes visible.
  auto it = std::find_if(r.entries.begin(), r.entries.end(), [&](auto& e) { return e->FileType == type; });
  if (it != r.entries.end()) r.entries.erase(it);
}

std::vector<TLXFileFormatRef> LXFileFormats() {
  Registry& r = registry();
  std::shared_lock l(r.lock);
  // Returns a copy of the list, so callers can walk it without the lock, and an entry removed
  // meanwhile lives on through their reference.
  return r.entries;
}

TLXFileFormatRef FormatInfoById(TIOFileType type) {
  if (type == fmtUnknown) return nullptr;
  Registry& r = registry();
  std::shared_lock l(r.lock);
  for (auto& e : r.entries)
    if (e->FileType == type) return e;
  return nullptr;
}

// Splits at semicolons and drops empty pieces, so an empty string gives an empty list.
static std::vector<std::string> splitExt(const std::string& s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i <= s.size()) {
    size_t j = s.find(';', i);
    if (j == std::string::npos) j = s.size();
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

static bool inWICTypes(const std::string& extUpper) {
  const std::string& w = LXGlobalSettings().WICFileTypes;
  if (w.empty() || w == "-" || extUpper.empty()) return false;
  // Matches from the dot to the closing semicolon, so with "*.CR2;*.DNG" the extension DNG is
  // found through ".DNG;", but DN is not.
  return (upper(w) + ";").find("." + extUpper + ";") != std::string::npos;
}

// Accepts the extension in either case, with or without its dot.
TLXFileFormatRef FormatInfoByExtension(std::string ext) {
  ext = lower(ext);
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  if (ext.empty()) return nullptr;
  // The WIC setting overrides the registry, but only if a WIC entry exists. This comes before the
  // lock below because FormatInfoById takes the same lock, and a thread must not lock a
  // shared_mutex it already holds.
  if (inWICTypes(upper(ext))) {
    if (auto e = FormatInfoById(fmtWIC)) return e;
  }
  const std::string u = upper(ext);
  Registry& r = registry();
  std::shared_lock l(r.lock);
  for (auto& e : r.entries)
    for (auto& x : splitExt(e->Extensions))
      if (x == u) return e;
  return nullptr;
}

int FormatExtensionCount(TIOFileType type) {
  auto e = FormatInfoById(type);
  return e ? (int)splitExt(e->Extensions).size() : 0;
}

std::string FormatExtension(TIOFileType type, int index) {
  auto e = FormatInfoById(type);
  if (!e) return {};
  auto v = splitExt(e->Extensions);
  // An index out of range gives an empty string, the same as an unknown type.
  return index >= 0 && index < (int)v.size() ? v[index] : std::string();
}

// The first extension listed for a type serves as its usual one.
std::string LXSuitableExtension(TIOFileType type) { return lower(FormatExtension(type, 0)); }
std::string LXFormatShortName(TIOFileType type) { return FormatExtension(type, 0); }

// "jpg" becomes ".jpg" and is sought as ".jpg;" in "*.jpeg;*.jpg;", so a partial extension such as
// "jp" does not match.
bool LXExtensionMatches(std::string ext, const std::string& masks) {
  ext = lower(ext);
  if (ext.empty() || ext[0] != '.') ext = "." + ext;
  const std::string m = lower(masks);
  if (m == "*.*" || m == "*.*;") return true;
  // With no extension only the dot is left, which matches nothing but the "*.*" masks handled
  // above.
  if (ext.size() < 2) return false;
  return (m + ";").find(ext + ";") != std::string::npos;
}

std::string LXExtractExtension(const std::string& name) {
  std::string path = name;
  const std::string l = lower(name);
  if (l.rfind("http://", 0) == 0 || l.rfind("https://", 0) == 0 || l.rfind("ftp://", 0) == 0) {
    path = path.substr(0, path.find_first_of("?#"));
  }
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a directory: "/a.b/file" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

TIOFileType FormatFromExtension(std::string ext) {
  // A registered entry takes precedence; the fixed video masks serve only extensions the registry
  // does not know.
  if (auto e = FormatInfoByExtension(ext)) return e->FileType;
  if (LXExtensionMatches(ext, "*.MPEG;*.MPG;*.MP4;*.MKV")) return fmtMPEG;
  if (LXExtensionMatches(ext, "*.WMV")) return fmtWMV;
  return fmtUnknown;
}

// Searches the codec table rather than the registry, so formats added by RegisterFormat are found
// only with useRegistry. A name without an extension gives fmtUnknown.
TIOFileType SaveFormatFromFileName(const std::string& fileName, bool includeAVI, bool useRegistry) {
  const std::string ext = LXExtractExtension(fileName);
  if (ext.empty()) return fmtUnknown;
  if (inWICTypes(upper(ext))) return fmtWIC;
  const std::string u = upper(ext);
  for (const TLXCodec& c : LXCodecs()) {
    if (c.FileType == fmtAVI) continue;  // a video: only where asked for
    if (c.FileType == fmtMPEG || c.FileType == fmtWMV) continue;  // videos read only
    const auto exts = splitExt(c.Extensions);
    if (std::find(exts.begin(), exts.end(), u) == exts.end()) continue;
    // PDF is written by our own writer; only reading needs a PDF engine.
    if (c.FileType == fmtPDF && !LXPDFEngineActive() && !codecWrites(fmtPDF)) return fmtUnknown;
    return c.FileType;
  }
  if (LXExtensionMatches(ext, "*.AVI") && includeAVI) return fmtAVI;
  if (useRegistry)
    if (auto e = FormatInfoByExtension(ext)) return e->FileType;
  return fmtUnknown;
}

bool IsReadableFileName(const std::string& fileName, bool includeVideos) {
  const std::string ext = LXExtractExtension(fileName);
  // Videos are answered here, before the registry is asked, so includeVideos alone decides for
  // them.
  if (LXExtensionMatches(ext, "*.AVI;*.MPEG;*.MPG;*.MP4;*.MKV;*.WMV")) return includeVideos;
  if (LXExtensionMatches(ext, "*.PDF;*.PDFA;*.EPDF")) return LXPDFEngineActive();
  auto e = FormatInfoByExtension(ext);
  return e && e->ReadFunction;
}

static bool codecHas(TIOFileType t, uint32_t cap) {
  const TLXCodec* c = t == fmtUnknown ? nullptr : LXFindCodec(t);
  return c && (c->Caps & cap);
}

bool IsMultiFrameReadFormat(TIOFileType t) {
  // Either source is enough: the codec's flag, or the list of formats that hold several frames
  // without a codec here.
  return codecHas(t, lxcMultiFrameRead) || std::find(std::begin(kOtherMultiFrameRead), std::end(kOtherMultiFrameRead), t) !=
                                               std::end(kOtherMultiFrameRead);
}

bool IsMultiFrameWriteFormat(TIOFileType t) {
  return codecHas(t, lxcMultiFrameWrite) || std::find(std::begin(kOtherMultiFrameWrite), std::end(kOtherMultiFrameWrite), t) !=
                                                std::end(kOtherMultiFrameWrite);
}

bool LXHasHeaderOnlyRead(TIOFileType t) { return codecHas(t, lxcHeaderOnlyRead); }

bool LXCanReadFormat(TIOFileType t) {
  auto e = FormatInfoById(t);
  // A registered plug-in needs only its function; a built-in entry must also have a codec that
  // really reads, as its function is a placeholder.
  return e && e->ReadFunction && (!e->InternalFormat || codecReads(t));
}

bool LXCanWriteFormat(TIOFileType t) {
  auto e = FormatInfoById(t);
  return e && e->WriteFunction && (!e->InternalFormat || codecWrites(t));
}
