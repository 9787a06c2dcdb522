/*
 * Loads camera raw pictures through LibRaw, whose functions are reached through a table of
 * pointers. A read takes the rest of the stream into memory, opens it there and fills the
 * parameters from the metadata. It then stops for a parameters-only read, decodes the embedded
 * preview, or develops the sensor data; a preview that fails falls through to developing. The
 * table pointer is shared by all the code here and must be set before any LibRaw call, which
 * openRaw does. Both picture paths end in an upright bitmap whose real size replaces the computed
 * one in the parameters.
 */
#include "codecs/raw/raw.h"
#include "codecs/jpeg/jpeg_orient.h"
#include "platform/memory.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <libraw/libraw.h>
#include <memory>
#include <vector>
#include "platform/shared_library.h"

namespace {

// LibRaw's C interface, opened by the first camera raw file instead of at start-up.
#define LX_RAW_FUNCTIONS(X)                                                                          \
  X(libraw_init) X(libraw_open_buffer) X(libraw_unpack) X(libraw_unpack_thumb) X(libraw_dcraw_process) \
  X(libraw_dcraw_make_mem_image) X(libraw_dcraw_make_mem_thumb) X(libraw_dcraw_clear_mem) X(libraw_close)
struct TRawApi {
  LX_RAW_FUNCTIONS(LX_TABLE_SLOT)
};

// Sets why only on failure, adding the loader's own error to the text.
const TRawApi* rawApi(std::string& why) {
  std::string error;
  const TRawApi* api = LX_LAZY_LIBRARY(TRawApi, LX_RAW_FUNCTIONS, &error, "LibRaw", "libraw.so.20", "libraw.so.23",
                                       "libraw.so");
  if (!api) why = "camera raw files need LibRaw: " + error;
  return api;
}

// From here on each libraw_ name below is a call through this pointer, the deleters included. The
// macros stand after the table and its loader, which use the plain names.
const TRawApi* gRaw = nullptr;
#define libraw_init gRaw->libraw_init
#define libraw_open_buffer gRaw->libraw_open_buffer
#define libraw_unpack gRaw->libraw_unpack
#define libraw_unpack_thumb gRaw->libraw_unpack_thumb
#define libraw_dcraw_process gRaw->libraw_dcraw_process
#define libraw_dcraw_make_mem_image gRaw->libraw_dcraw_make_mem_image
#define libraw_dcraw_make_mem_thumb gRaw->libraw_dcraw_make_mem_thumb
#define libraw_dcraw_clear_mem gRaw->libraw_dcraw_clear_mem
#define libraw_close gRaw->libraw_close

// unique_ptr calls a deleter only for a non-null pointer, and one exists only after openRaw has
// set gRaw.
struct TRawClose { void operator()(libraw_data_t* d) const { libraw_close(d); } };
struct TImageFree { void operator()(libraw_processed_image_t* i) const { libraw_dcraw_clear_mem(i); } };
using TRaw = std::unique_ptr<libraw_data_t, TRawClose>;
using TImage = std::unique_ptr<libraw_processed_image_t, TImageFree>;

// A LibRaw instance holding the data; nullptr (and the reason) when the library is missing or
// the data are not a raw file it knows.
TRaw openRaw(std::vector<uint8_t>& data, std::string& why) {
  if (!(gRaw = rawApi(why))) return nullptr;
  TRaw raw(libraw_init(0));
  if (!raw) { why = "cannot start LibRaw"; return nullptr; }
  // LibRaw reads from this buffer instead of copying it, so data must outlive the returned handle
  // and must not be resized meanwhile.
  if (libraw_open_buffer(raw.get(), data.data(), data.size()) != LIBRAW_SUCCESS) {
    why = "not a camera raw file LibRaw knows";
    return nullptr;
  }
  return raw;
}

// Takes what remains from the current position, and refuses fewer than 64 bytes or more than 2 GiB
// before allocating.
bool readAll(TLXStream& s, std::vector<uint8_t>& data) {
  const int64_t n = s.Remaining();
  if (n < 64 || n > (int64_t(1) << 31)) return false;
  data.resize((size_t)n);
  return s.ReadExact(data.data(), n);
}

// LibRaw's flip code as a TIFF orientation.
int orientationOf(int flip) {
  switch (flip) {
    case 3: return 3;
    // LibRaw's 5 is a quarter turn counter-clockwise, which TIFF numbers 8; 3 and 6 mean the same
    // in both.
    case 5: return 8;
    case 6: return 6;
    default: return 1;
  }
}

// Numbers that are not positive count as unknown and leave the fields of p as they were.
void takeExif(const libraw_data_t& d, TIOParams& p) {
  p.EXIF_Make = d.idata.make;
  p.EXIF_Model = d.idata.model;
  if (d.other.iso_speed > 0) p.EXIF_ISOSpeedRatings[0] = int(std::lround(d.other.iso_speed));
  if (d.other.shutter > 0) p.EXIF_ExposureTime = d.other.shutter;
  if (d.other.aperture > 0) p.EXIF_FNumber = d.other.aperture;
  if (d.other.focal_len > 0) p.EXIF_FocalLength = d.other.focal_len;
  if (d.other.timestamp > 0) {
    std::tm tm{};
    const time_t t = d.other.timestamp;
    // Formatted as UTC, so the result does not depend on the time zone of the machine.
    if (gmtime_r(&t, &tm)) {
      char buf[32];
      std::strftime(buf, sizeof buf, "%Y:%m:%d %H:%M:%S", &tm);
      p.EXIF_DateTimeOriginal = buf;
    }
  }
}

// Copies an 8-bit gray or RGB result into bmp and returns false for anything else, null included,
// so callers can pass LibRaw's result unchecked.
bool fromProcessed(const libraw_processed_image_t* img, TLXBitmap& bmp) {
  if (!img || img->type != LIBRAW_IMAGE_BITMAP || img->bits != 8 || (img->colors != 3 && img->colors != 1)) return false;
  const int w = img->width, h = img->height, c = img->colors;
  if (img->data_size < unsigned(w) * h * c) return false;
  if (!bmp.Allocate(w, h, c == 3 ? lx24RGB : lx8g)) return false;
  for (int y = 0; y < h; ++y) {
    // LibRaw packs its rows without padding, so the offset is plain width times channels; the
    // bitmap's rows are asked for one by one.
    const uint8_t* q = img->data + size_t(y) * w * c;
    uint8_t* row = static_cast<uint8_t*>(bmp.GetScanline(y));
    if (c == 1) { std::memcpy(row, q, size_t(w)); continue; }
    for (int x = 0; x < w; ++x) {
      // LibRaw delivers red first, the bitmap stores blue first.
      row[3 * x] = q[3 * x + 2];
      row[3 * x + 1] = q[3 * x + 1];
      row[3 * x + 2] = q[3 * x];
    }
  }
  return true;
}

}  // namespace

bool RAWReadImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr, bool paramsOnly) {
  // Declared before raw so that it is destroyed after it; the open handle still points into these
  // bytes.
  std::vector<uint8_t> data;
  if (!readAll(s, data)) { pr.Fail("the camera raw data are cut short", TLXResult::Incomplete); return false; }
  std::string why;
  TRaw raw = openRaw(data, why);
  if (!raw) { pr.Fail(why); return false; }
  auto& d = *raw;
  const int orient = orientationOf(d.sizes.flip);
  const bool turned = orient == 6 || orient == 8;
  // LibRaw gives the size before turning. A 6000 × 4000 picture with flip 6 is reported as 4000 ×
  // 6000.
  const int w = turned ? d.sizes.height : d.sizes.width, h = turned ? d.sizes.width : d.sizes.height;
  if (!LXCheckImageSize(w, h, &why)) { pr.Fail(why, LXImageSizeResult(w, h)); return false; }
  // Half size rounds up, so 4001 becomes 2001. OriginalWidth and OriginalHeight keep the full
  // size.
  params.Width = params.RAW_HalfSize ? (w + 1) / 2 : w;
  params.Height = params.RAW_HalfSize ? (h + 1) / 2 : h;
  params.OriginalWidth = w;
  params.OriginalHeight = h;
  params.ImageCount = 1;
  params.BitsPerSample = 8;
  params.SamplesPerPixel = 3;
  takeExif(d, params);
  params.EXIF_Orientation = 1;  // the pixels come out upright
  // Everything so far came from opening the file; the costly unpacking starts below.
  if (paramsOnly) return true;

  // The embedded preview: asked for, or enough for a reduced load.
  const bool wantsPreview = params.RAW_GetEmbeddedJpeg ||
                            ((params.LoadToWidth > 0 || params.LoadToHeight > 0) && d.thumbnail.twidth > 0 &&
                             d.thumbnail.twidth >= params.LoadToWidth && d.thumbnail.theight >= params.LoadToHeight);
  if (wantsPreview && libraw_unpack_thumb(raw.get()) == LIBRAW_SUCCESS) {
    int err = 0;
    // Owns the preview that t points to, so it has to live until the decoding below is done.
    TImage keep(libraw_dcraw_make_mem_thumb(raw.get(), &err));
    const libraw_processed_image_t* t = keep.get();
    bool ok = false;
    if (t && t->type == LIBRAW_IMAGE_JPEG) {
      const TLXCodec* jpeg = LXFindCodec(fmtJPEG);
      TLXMemoryStream m(t->data, (int64_t)t->data_size);
      // The preview gets its own parameters and progress record, so its size and a failed decode
      // do not reach those of the caller.
      TIOParams jp;
      jp.LoadToWidth = params.LoadToWidth;
      jp.LoadToHeight = params.LoadToHeight;
      jp.JPEG_Scale = params.JPEG_Scale;
      TLXLocalProgress lp;
      ok = jpeg && jpeg->Read && jpeg->Read(m, bmp, jp, lp.rec, false);
    } else if (t) {
      ok = fromProcessed(t, bmp);
    }
    if (ok) {
      // Developed pictures are turned by LibRaw itself, but the preview comes as stored and is
      // turned here. The size is read afterwards, since a quarter turn swaps width and height.
      if (orient > 1) LXApplyOrientation(bmp, orient);
      params.Width = bmp.Width();
      params.Height = bmp.Height();
      pr.Report(100);
      return true;
    }
    // No usable preview: develop the picture instead.
  }

  // These settings take effect in libraw_dcraw_process, so they must all be in place before it
  // runs.
  auto& o = d.params;
  o.output_bps = 8;
  o.half_size = params.RAW_HalfSize;
  o.use_camera_wb = params.RAW_UseCameraWB;
  o.use_auto_wb = params.RAW_UseAutoWB;
  o.no_auto_bright = !params.RAW_AutoBright;
  o.bright = float(params.RAW_Bright);
  // LibRaw wants the inverse of the gamma: 2.2 is passed as about 0.4545. Zero or less selects the
  // 2.222 default.
  o.gamm[0] = params.RAW_Gamma > 0 ? 1.0 / params.RAW_Gamma : 1 / 2.222;
  o.gamm[1] = params.RAW_GammaToeSlope;
  o.four_color_rgb = params.RAW_FourColorRGB;
  // The interpolations are in LibRaw's order: linear, VNG, PPG, AHD, DCB.
  o.user_qual = params.RAW_QuickInterpolate ? 0 : std::clamp(int(params.RAW_Interpolation), 0, 4);
  o.output_color = std::clamp(int(params.RAW_OutputColorSpace), 0, 5);
  // Manual white balance needs both scales positive and at least one different from 1; otherwise
  // user_mul is left alone. Its order is red, green, blue, second green, with both greens fixed at
  // 1.
  if (params.RAW_RedScale > 0 && params.RAW_BlueScale > 0 && (params.RAW_RedScale != 1 || params.RAW_BlueScale != 1)) {
    o.user_mul[0] = float(params.RAW_RedScale);
    o.user_mul[1] = o.user_mul[3] = 1;
    o.user_mul[2] = float(params.RAW_BlueScale);
  }
  // LibRaw's buffers are not counted by the allocator: the load is charged for them (the raw
  // samples, the four-channel working image and the result).
  const uint64_t cost = uint64_t(d.sizes.raw_width) * d.sizes.raw_height * 2 + uint64_t(d.sizes.width) * d.sizes.height * (8 + 3);
  // With 6000 × 4000 samples in both sizes this is 48 + 264 = 312 million bytes. It is charged
  // before libraw_unpack, so an oversized picture fails before the sensor data are expanded.
  const TLXLoadCharge charge(cost);
  if (!charge.Ok()) { pr.Fail("the camera raw image is larger than one load may allocate", TLXResult::NoMemory); return false; }
  // LibRaw requires this order: unpack, process, then make the image. A false from Report between
  // the steps ends the load without recording a failure here.
  if (libraw_unpack(raw.get()) != LIBRAW_SUCCESS) { pr.Fail("the camera raw data cannot be unpacked"); return false; }
  if (!pr.Report(30)) return false;
  if (libraw_dcraw_process(raw.get()) != LIBRAW_SUCCESS) { pr.Fail("the camera raw image cannot be developed"); return false; }
  if (!pr.Report(90)) return false;
  int err = 0;
  TImage keep(libraw_dcraw_make_mem_image(raw.get(), &err));
  if (!fromProcessed(keep.get(), bmp)) { pr.Fail("the developed camera raw image is unusable"); return false; }
  // The size LibRaw really produced replaces the one worked out from the header.
  params.Width = bmp.Width();
  params.Height = bmp.Height();
  pr.Report(100);
  return true;
}
