// Loading and saving single entries through the codec table.
#include "codecs/codec_api.h"
#include "model/container/multibitmap.h"
#include <memory>

bool TLXCustomMultiBitmap::LoadOne(const std::string* fileName, TLXStream* stream, int sourceImageIndex,
                                   TIOFileType format, TColor background, TLXBitmap& bmp, TIOParams& params) {
  try {
    std::unique_ptr<TLXFileStream> file;
    if (!stream) {
      file = std::make_unique<TLXFileStream>(*fileName, fmOpenRead);
      if (!file->IsOpen()) return false;
      stream = file.get();
    }
    const int64_t start = stream->Position();
    const TLXCodec* codec = format ? LXFindCodec(format) : nullptr;
    if (!codec) {
      for (auto& c : LXCodecs()) {
        stream->SetPosition(start);
        if (c.Try && c.Read && c.Try(*stream)) { codec = &c; break; }
      }
    }
    if (!codec || !codec->Read) return false;
    stream->SetPosition(start);
    TLXLocalProgress pr;
    params.ImageIndex = sourceImageIndex;
    bool ok = codec->Read(*stream, bmp, params, pr.rec, false) && !pr.aborting;
    if (ok && fileName) params.Filename = *fileName;
    (void)background;
    return ok && !bmp.IsEmpty();
  } catch (...) {
    return false;
  }
}
