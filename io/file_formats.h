#pragma once
// The process-wide file format registry: identifiers, names, extensions, which formats can be
// read and written, and which file name or content belongs to which format.
#include "codecs/codec_api.h"
#include <functional>
#include <memory>
#include <string>
#include <vector>

using TLXReadImageStream = std::function<bool(TLXStream&, TLXBitmap&, TIOParams&, TProgressRec&, bool paramsOnly)>;
using TLXWriteImageStream = std::function<bool(TLXStream&, TLXBitmap&, TIOParams&, TProgressRec&)>;
using TLXTryImageStream = std::function<bool(TLXStream&, TIOFileType tryingFormat)>;
using TLXCountImageStream = std::function<int(TLXStream&)>;

struct TLXFileFormatInfo {
  TIOFileType FileType = fmtUnknown;
  std::string FullName;
  std::string Extensions;  // upper case, no dots, ";"-separated
  bool InternalFormat = true;
  // Built-in entries carry placeholders here (present = "can be read/written"); the I/O
  // component dispatches them through the codec table. Plug-in entries carry real functions.
  TLXReadImageStream ReadFunction;
  TLXWriteImageStream WriteFunction;
  TLXTryImageStream TryFunction;
  TLXCountImageStream CountFunction;
};

using TLXFileFormatRef = std::shared_ptr<const TLXFileFormatInfo>;

// Registry entries are immutable snapshots: a caller holding one keeps it valid even when the
// entry is unregistered meanwhile.
void RegisterFormat(const TLXFileFormatInfo& entry);
void UnregisterFormat(TIOFileType type);
std::vector<TLXFileFormatRef> LXFileFormats();
TLXFileFormatRef FormatInfoById(TIOFileType type);
TLXFileFormatRef FormatInfoByExtension(std::string ext);
int FormatExtensionCount(TIOFileType type);
std::string FormatExtension(TIOFileType type, int index);
// The first extension, lower case ("tiff" for TIFF); empty for an unknown identifier.
std::string LXSuitableExtension(TIOFileType type);
// The short name: the first extension upper case ("BMP").
std::string LXFormatShortName(TIOFileType type);
TIOFileType FormatFromExtension(std::string ext);
TIOFileType SaveFormatFromFileName(const std::string& fileName, bool includeAVI = false, bool useRegistry = true);
// Extension matching: ext ("jpg" or ".jpg") against a mask list ("*.JPEG;*.JPG").
bool LXExtensionMatches(std::string ext, const std::string& masks);
// The extension of a path or URL (without the dot; query and fragment of a URL ignored).
std::string LXExtractExtension(const std::string& name);
bool IsReadableFileName(const std::string& fileName, bool includeVideos = false);
bool IsMultiFrameReadFormat(TIOFileType t);
bool IsMultiFrameWriteFormat(TIOFileType t);
// Whether a header-only read of the format is cheap (no pixels decoded, not all data read).
bool LXHasHeaderOnlyRead(TIOFileType t);
// Whether a reader / writer of the format is present in this build.
bool LXCanReadFormat(TIOFileType t);
bool LXCanWriteFormat(TIOFileType t);

// Engines of the component pack that this build does not have.
// PDF pages are read when the build has a PDF reader (the writer is always there).
inline bool LXPDFEngineActive() { const TLXCodec* c = LXFindCodec(fmtPDF); return c && c->Read; }
// Active when the build has a WebP codec.
inline bool LXWebPEngineActive() { return LXFindCodec(fmtWEBP) != nullptr; }
inline bool LXSVGReaderActive() { const TLXCodec* c = LXFindCodec(fmtSVG); return c && c->Read; }
inline bool LXVectorSupport() { return false; }

// Content detection (see detect.cpp).
TIOFileType DetectStreamFormat(TLXStream& s);
TIOFileType DetectFileFormat(const std::string& fileName, int mode = 0);
int FileFrameCount(const std::string& fileName);
