// The format registry. Entries are shared immutable snapshots under a reader-writer lock, so
// detection on loader threads never races with registration.
#include "io/file_formats.h"
#include <algorithm>
#include <cctype>
#include <mutex>
#include <shared_mutex>

const char* const kLXRawExtensions =
    "CRW;CR2;CR3;DNG;NEF;RAW;RAF;X3F;ORF;SRF;MRW;DCR;BAY;PEF;SR2;ARW;KDC;MEF;3FR;K25;ERF;CAM;CS1;DC2;DCS;FFF;MDC;"
    "MOS;NRW;PTX;PXN;RDC;RW2;RWL;IIQ;SRW";

namespace {

std::string lower(std::string s) {
  for (auto& c : s) c = (char)std::tolower((unsigned char)c);
  return s;
}
std::string upper(std::string s) {
  for (auto& c : s) c = (char)std::toupper((unsigned char)c);
  return s;
}

struct Registry {
  std::shared_mutex lock;
  std::vector<TLXFileFormatRef> entries;
};

// Built-in entries in start-up order. Read/write say what the format can do in principle;
// the placeholders are attached only for codecs present in this build.
struct BuiltIn {
  TIOFileType id;
  const char* name;
  const char* ext;
  bool read, write;
};
const BuiltIn kBuiltIns[] = {
    {fmtTIFF, "TIFF Image", "TIFF;TIF;FAX;G3F;G3N", true, true},
    {fmtGIF, "GIF Image", "GIF", true, true},
    {fmtJPEG, "JPEG Image", "JPEG;JPG;JPE;JIF;JFIF", true, true},
    {fmtPCX, "PaintBrush", "PCX", true, true},
    {fmtBMP, "Windows Bitmap", "BMP;DIB;RLE", true, true},
    {fmtBMPRAW, "Raw Bitmap", "", true, true},
    {fmtICO, "Windows Icon", "ICO", true, true},
    {fmtCUR, "Windows Cursor", "CUR", true, false},
    {fmtPNG, "Portable Network Graphics", "PNG", true, true},
    {fmtDICOM, "DICOM Medical Image", "DICOM;DCM;DIC;V2", true, true},
    {fmtWMF, "Windows Metafile", "WMF", true, false},
    {fmtEMF, "Enhanced Metafile", "EMF", true, false},
    {fmtTGA, "Targa Image", "TARGA;TGA;VDA;ICB;VST", true, true},
    {fmtPXM, "Portable Pixmap", "PXM;PBM;PGM;PPM", true, true},
    {fmtWBMP, "Wireless Bitmap", "WBMP", true, true},
    {fmtJP2, "JPEG2000", "JP2", true, true},
    {fmtJ2K, "JPEG2000 Code Stream", "J2K;JPC;J2C", true, true},
    {fmtPS, "PostScript", "PS;EPS", false, true},
    {fmtPDF, "Adobe PDF", "PDF;PDFA;EPDF", true, true},
    {fmtDCX, "Multipage PCX", "DCX", true, true},
    {fmtRAW, "Camera Raw Image", nullptr, true, true},
    {fmtPSD, "Photoshop PSD", "PSD;PSB", true, true},
    {fmtLXV, "Vector Objects File", "LXV", true, true},
    {fmtALL, "Vector Advanced File", "ALL", true, true},
    {fmtLYR, "Lumivex Layers", "LXN;LUMIVEX;LYR", true, true},
    {fmtSVG, "Scalable Vector Graphics", "SVG", true, true},
    // HEIF comes from the system's imaging library (libheif) and is listed only when this build
    // has it; WebP is the pack's own engine: read and write.
    {fmtHEIF, "High Efficiency Image File", "HEIC;HEIF;HEICS;AVCS;HEIFS;AVIF;AVIFS", true, true},
    {fmtWEBP, "WebP", "WEBP", true, true},
};

bool codecReads(TIOFileType t) {
  if (t == fmtPDF && !LXPDFEngineActive()) return false;
  const TLXCodec* c = LXFindCodec(t);
  return c && c->Read;
}
bool codecWrites(TIOFileType t) {
  const TLXCodec* c = LXFindCodec(t);
  return c && c->Write;
}

Registry& registry() {
  static Registry r;
  static std::once_flag once;
  std::call_once(once, [] {
    for (const BuiltIn& b : kBuiltIns) {
      // A system format is listed only when this build has its engine.
      if (b.id == fmtHEIF && !codecReads(b.id) && !codecWrites(b.id)) continue;
      auto e = std::make_shared<TLXFileFormatInfo>();
      e->FileType = b.id;
      e->FullName = b.name;
      e->Extensions = b.ext ? b.ext : kLXRawExtensions;
      e->InternalFormat = true;
      if (b.read && codecReads(b.id))
        e->ReadFunction = [](TLXStream&, TLXBitmap&, TIOParams&, TProgressRec&, bool) { return false; };
      if (b.write && codecWrites(b.id))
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
  e->Extensions = upper(e->Extensions);
  r.entries.push_back(std::move(e));
}

void UnregisterFormat(TIOFileType type) {
  Registry& r = registry();
  std::unique_lock l(r.lock);
  auto it = std::find_if(r.entries.begin(), r.entries.end(), [&](auto& e) { return e->FileType == type; });
  if (it != r.entries.end()) r.entries.erase(it);
}

std::vector<TLXFileFormatRef> LXFileFormats() {
  Registry& r = registry();
  std::shared_lock l(r.lock);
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
  return (upper(w) + ";").find("." + extUpper + ";") != std::string::npos;
}

TLXFileFormatRef FormatInfoByExtension(std::string ext) {
  ext = lower(ext);
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  if (ext.empty()) return nullptr;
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
  return index >= 0 && index < (int)v.size() ? v[index] : std::string();
}

std::string LXSuitableExtension(TIOFileType type) { return lower(FormatExtension(type, 0)); }
std::string LXFormatShortName(TIOFileType type) { return FormatExtension(type, 0); }

bool LXExtensionMatches(std::string ext, const std::string& masks) {
  ext = lower(ext);
  if (ext.empty() || ext[0] != '.') ext = "." + ext;
  const std::string m = lower(masks);
  if (m == "*.*" || m == "*.*;") return true;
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
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

TIOFileType FormatFromExtension(std::string ext) {
  if (auto e = FormatInfoByExtension(ext)) return e->FileType;
  if (LXExtensionMatches(ext, "*.MPEG;*.MPG;*.MP4;*.MKV")) return fmtMPEG;
  if (LXExtensionMatches(ext, "*.WMV")) return fmtWMV;
  return fmtUnknown;
}

TIOFileType SaveFormatFromFileName(const std::string& fileName, bool includeAVI, bool useRegistry) {
  const std::string ext = LXExtractExtension(fileName);
  if (ext.empty()) return fmtUnknown;
  if (inWICTypes(upper(ext))) return fmtWIC;
  struct Rule { const char* masks; TIOFileType id; };
  static const Rule rules[] = {
      {"*.JPEG;*.JPG;*.JPE;*.JIF;*.JFIF", fmtJPEG}, {"*.JP2", fmtJP2}, {"*.J2K;*.JPC;*.J2C", fmtJ2K},
      {"*.PCX", fmtPCX}, {"*.DCX", fmtDCX}, {"*.GIF", fmtGIF}, {"*.TIFF;*.TIF;*.FAX;*.G3F;*.G3N", fmtTIFF},
      {"*.PNG", fmtPNG}, {"*.BMP;*.DIB;*.RLE", fmtBMP}, {"*.TARGA;*.TGA;*.VDA;*.ICB;*.VST", fmtTGA},
      {"*.PXM;*.PBM;*.PGM;*.PPM", fmtPXM}, {"*.ICO", fmtICO}, {"*.WBMP", fmtWBMP}, {"*.PS;*.EPS", fmtPS},
      {"*.PDF;*.PDFA;*.EPDF", fmtPDF}, {"*.PSD;*.PSB", fmtPSD}, {"*.HDP;*.WDP;*.JXR", fmtHDP}, {"*.DDS", fmtDDS},
      {"*.HEIC;*.HEIF;*.HEICS;*.AVCS;*.HEIFS;*.AVIF;*.AVIFS", fmtHEIF},
      {"*.7Z;*.TAR;*.ZIP;*.ZIPX;*.BZIP2;*.BZ2;*.GZIP;*.CAB;*.RAR;*.EPUB;*.ISO;*.CHM;*.LZH", fmtArchive},
      {"*.WEBP", fmtWEBP}, {"*.DICOM;*.DCM;*.DIC;*.V2", fmtDICOM}, {"*.ALL", fmtALL},
      {"*.LXN;*.LUMIVEX;*.LYR", fmtLYR}, {"*.CUR", fmtCUR}, {"*.EMF", fmtEMF}, {"*.WMF", fmtWMF},
      {"*.LXV", fmtLXV}, {"*.SVG", fmtSVG}};
  for (const Rule& r : rules) {
    if (!LXExtensionMatches(ext, r.masks)) continue;
    // PDF is written by our own writer; only reading needs a PDF engine.
    if (r.id == fmtPDF && !LXPDFEngineActive() && !codecWrites(fmtPDF)) return fmtUnknown;
    return r.id;
  }
  std::string rawMasks;
  for (auto& x : splitExt(kLXRawExtensions)) rawMasks += "*." + x + ";";
  if (LXExtensionMatches(ext, rawMasks)) return fmtRAW;
  if (LXExtensionMatches(ext, "*.AVI") && includeAVI) return fmtAVI;
  if (useRegistry)
    if (auto e = FormatInfoByExtension(ext)) return e->FileType;
  return fmtUnknown;
}

bool IsReadableFileName(const std::string& fileName, bool includeVideos) {
  const std::string ext = LXExtractExtension(fileName);
  if (LXExtensionMatches(ext, "*.AVI;*.MPEG;*.MPG;*.MP4;*.MKV;*.WMV")) return includeVideos;
  if (LXExtensionMatches(ext, "*.PDF;*.PDFA;*.EPDF")) return LXPDFEngineActive();
  auto e = FormatInfoByExtension(ext);
  return e && e->ReadFunction;
}

bool IsMultiFrameReadFormat(TIOFileType t) {
  switch (t) {
    case 1: case 2: case 6: case 15: case 18: case 19: case 22: case 23: case 28: case 32: case 33: case 34:
    case 99: case 8196: case 8292: case 9222: return true;
    default: return false;
  }
}

bool IsMultiFrameWriteFormat(TIOFileType t) {
  switch (t) {
    case 1: case 2: case 6: case 15: case 17: case 18: case 19: case 28: case 9222: return true;
    default: return false;
  }
}

bool LXCanReadFormat(TIOFileType t) {
  auto e = FormatInfoById(t);
  return e && e->ReadFunction && (!e->InternalFormat || codecReads(t));
}

bool LXCanWriteFormat(TIOFileType t) {
  auto e = FormatInfoById(t);
  return e && e->WriteFunction && (!e->InternalFormat || codecWrites(t));
}
