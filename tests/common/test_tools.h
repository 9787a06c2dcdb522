#pragma once
// Helpers of the codec tests: decoding through the codec table, the independent tools' view of
// an image, and comparing pixels (with the shared temporary folders, tools and corpus paths).
#include "codecs/codec_api.h"
#include "test_files.h"
#include <cstdint>
#include <string>
#include <vector>

namespace lxtest {

// An image as 8-bit RGBA, row 0 at the top.
struct RGBAImage {
  int width = 0, height = 0;
  std::vector<uint8_t> px;  // r, g, b, a
};

// Pixels of bmp (any format, with its alpha channel when present).
RGBAImage ToRGBA(TLXBitmap& bmp);
// Pixels that differ; pixels transparent in both count as equal whatever their colour.
int64_t CountDiff(const RGBAImage& a, const RGBAImage& b, int tolerance = 0);

// ImageMagick's frames of a file (coalesced when asked), as RGBA.
std::vector<RGBAImage> MagickFrames(const std::string& path, bool coalesce);
// netpbm's reading of a file through a converter such as pcxtoppm (RGB, alpha 255).
bool NetpbmImage(const std::string& cmd, RGBAImage& out);

// Decodes frame index of a file held in data with the codec of fmt.
bool Decode(TIOFileType fmt, const std::vector<uint8_t>& data, int index, TLXBitmap& bmp, TIOParams& params,
            std::string* error = nullptr);
// Encodes bmp with the codec's single-image writer.
bool Encode(TIOFileType fmt, TLXBitmap& bmp, TIOParams& params, std::vector<uint8_t>& out, std::string* error = nullptr);

// A list of prepared images for the multi-frame writers.
class VectorSource : public TLXImageSource {
public:
  struct Item { TLXBitmap* bmp; TIOParams params; };
  std::vector<Item> items;
  int Count() override { return (int)items.size(); }
  bool GetImage(int i, TLXBitmap& bmp, TIOParams& params) override;
};

}  // namespace lxtest

namespace lxtest {
// Binary PPM of an image's colours (alpha dropped).
bool WritePPM(const std::string& path, const RGBAImage& img);
// A test picture: gradients and bands using at most `colours` distinct colours (0 = many).
void MakePicture(TLXBitmap& bmp, int w, int h, int colours);
}  // namespace lxtest
