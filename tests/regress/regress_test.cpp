// Every reproducer under tests/regress/<format>/ goes through its reader again: all frames,
// header only and full decode. None may crash, hang or allocate without bound; each must fail
// with a reason (or decode) as its row says.
#include "codecs/codec_api.h"
#include "model/progress.h"
#include "platform/stream.h"
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <algorithm>
#include <string>
#include <vector>

namespace {

struct RegressCase {
  const char* path;     // under tests/regress/
  TIOFileType format;
  const char* failure;  // the reason the reader must give; nullptr: decoding is allowed
};

const RegressCase kCases[] = {
    // A chunk length near 2^30 made libpng allocate that much for a 57-byte file.
    {"png/pcal_length_past_end.png", fmtPNG, "past the end"},
    // The same, for a PNG image inside an icon directory.
    {"ico/png_entry_chunk_past_end.ico", fmtICO, "past the end"},
    // A 44-byte header with bit-field masks: the masks were read from past the header's end.
    {"cur/bitfield_masks_past_header.cur", fmtCUR, "masks are cut short"},
    // A restore-to-previous frame lying wholly outside the canvas: an empty saved area was copied.
    {"gif/restore_previous_empty_rect.gif", fmtGIF, nullptr},
    // A JPEG-LS frame whose entropy data ends without a marker: CharLS spun for ten seconds.
    {"dicom/jpegls_frame_without_end_marker.dcm", fmtDICOM, "damaged"},
    // A code stream of 31-bit samples: the sample range overflowed 32-bit arithmetic.
    {"jp2/precision_31_bits.jp2", fmtJP2, nullptr},
    // A rational tag of -1.7e38 (and NaN) converted to an integer.
    {"tiff/rational_out_of_range.tif", fmtTIFF, nullptr},
    // A CIELab page of one sample per pixel: a* and b* were read from past the row.
    {"tiff/lab_with_one_sample.tif", fmtTIFF, nullptr},
    // Three samples per pixel claiming a palette, and no palette: an empty table was indexed.
    {"dicom/palette_colour_three_samples.dcm", fmtDICOM, "unsupported pixel layout"},
    // 6.6 KB of pixel data for a 20675 x 65535 RGB image: the data were padded to 4 GB.
    {"dicom/rgb_pixel_data_far_short.dcm", fmtDICOM, "shorter than frame"},
    // Two billion frames claimed by a file holding one.
    {"dicom/frames_2000000000.dcm", fmtDICOM, nullptr},
    // A 35-byte GIF with a 46340 x 46340 screen: a 12 GB composition canvas.
    {"gif/screen_46340_square.gif", fmtGIF, "far too short for its screen size"},
    // A 69-byte interlaced 16-bit PNG of 20000 x 20000: the interlace buffer took gigabytes.
    {"png/interlaced_16bit_data_far_short.png", fmtPNG, "far too short"},
    // One PackBits strip of 120 bytes for a 15000 x 15000 page: decoded into a strip-sized buffer.
    {"tiff/packbits_strip_far_short.tif", fmtTIFF, "end early"},
    // RLE8 of 20000 x 20000 from 20 bytes: every row of the index and colour bitmaps was touched.
    {"bmp/rle8_data_far_short.bmp", fmtBMP, "far too short"},
    // A 631-byte JPEG claiming 46000 x 46000: 6 GB and half a minute of decoding nothing.
    {"jpeg/size_46000_square.jpg", fmtJPEG, "far too short for the image size"},
    // The same claiming 12000 x 12000, within the load budget: refused by its data all the same.
    {"jpeg/size_12000_square.jpg", fmtJPEG, "far too short for the image size"},
    // A directory claiming 65535 entries in 70 bytes.
    {"ico/count_65535_one_entry.ico", fmtICO, "not an icon file"},
    // Rows of 4294967295 (an unsigned long): converted to int out of range (UBSan).
    {"dicom/rows_beyond_int.dcm", fmtDICOM, "image size missing"},
    // A grey Photoshop document of one bit per sample: rows were read as 32-bit samples (ASan).
    {"psd/grey_one_bit_deep.psd", fmtPSD, "unsupported Photoshop layout"},
};

// Frame counts files claim against the frames their data hold.
struct CountCase {
  const char* path;
  TIOFileType format;
  int frames;
};

const CountCase kCounts[] = {
    {"dicom/frames_2000000000.dcm", fmtDICOM, 1},
    // A main header and stream header claiming 2^31-1 frames for a file holding one.
    {"avi/frames_claimed_2147483647.avi", fmtAVI, 1},
};

struct Outcome {
  bool ok = false;
  std::string error;
};

Outcome readFrame(const TLXCodec& c, const std::vector<uint8_t>& data, int index, bool paramsOnly) {
  TLXMemoryStream s(data.data(), (int64_t)data.size());
  TIOParams p;
  p.ImageIndex = index;
  TLXBitmap b;
  TLXLocalProgress pr;
  Outcome o;
  o.ok = c.Read(s, b, p, pr.rec, paramsOnly) && !pr.aborting;
  o.error = pr.error;
  return o;
}

long peakResidentMiB() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024;
}

class Regress : public ::testing::TestWithParam<RegressCase> {};

TEST_P(Regress, ReadsWithoutFault) {
  const RegressCase& rc = GetParam();
  const TLXCodec* c = LXFindCodec(rc.format);
  ASSERT_TRUE(c && c->Read) << "no reader for " << rc.path;
  std::vector<uint8_t> data;
  std::string err;
  ASSERT_TRUE(LXReadFile(std::string(LUMIVEX_SOURCE_DIR) + "/tests/regress/" + rc.path, data, &err)) << err;
  int frames = 1;
  if (c->Count) {
    TLXMemoryStream s(data.data(), (int64_t)data.size());
    frames = std::clamp(c->Count(s), 1, 64);
  }
  for (int i = 0; i < frames; ++i) {
    for (bool paramsOnly : {true, false}) {
      Outcome o = readFrame(*c, data, i, paramsOnly);
      // A sound header may precede damaged pixels: the header-only read may then succeed.
      if (!rc.failure || (paramsOnly && o.ok)) continue;
      EXPECT_FALSE(o.ok) << rc.path << " frame " << i;
      EXPECT_NE(o.error.find(rc.failure), std::string::npos) << rc.path << " frame " << i << ": " << o.error;
    }
  }
  // Loose bound: none of these small files may cost more than a few hundred megabytes.
  EXPECT_LT(peakResidentMiB(), 400) << rc.path;
}

TEST(RegressCounts, ClaimedFrameCountsAreCheckedAgainstTheData) {
  for (const CountCase& cc : kCounts) {
    const TLXCodec* c = LXFindCodec(cc.format);
    ASSERT_TRUE(c && c->Count);
    std::vector<uint8_t> data;
    std::string err;
    ASSERT_TRUE(LXReadFile(std::string(LUMIVEX_SOURCE_DIR) + "/tests/regress/" + cc.path, data, &err)) << err;
    TLXMemoryStream s(data.data(), (int64_t)data.size());
    EXPECT_EQ(c->Count(s), cc.frames) << cc.path;
    Outcome o = readFrame(*c, data, 0, true);
    EXPECT_TRUE(o.ok) << cc.path << ": " << o.error;
  }
}

std::string caseName(const ::testing::TestParamInfo<RegressCase>& i) {
  std::string n;
  for (const char* p = i.param.path; *p; ++p) n += std::isalnum((unsigned char)*p) ? *p : '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Files, Regress, ::testing::ValuesIn(kCases), caseName);

}  // namespace

namespace {

// The load budget stops what a reader's own checks let through, with a message naming it.
TEST(LoadBudget, ALoadNeedingMoreThanTheSettingFailsClearly) {
  TLXBitmap src;
  ASSERT_TRUE(src.Allocate(1000, 1000, lx24RGB, 0x336699));
  TLXMemoryStream png;
  TIOParams wp;
  TLXLocalProgress wpr;
  ASSERT_TRUE(LXFindCodec(fmtPNG)->Write(png, src, wp, wpr.rec));
  auto& limit = LXGlobalSettings().Limits.MaxLoadBytes;
  const int64_t saved = limit;
  for (int64_t budget : {int64_t(1) << 20, int64_t(0), saved}) {
    limit = budget;
    png.SetPosition(0);
    TLXBitmap b;
    TIOParams p;
    TLXLocalProgress pr;
    const bool ok = LXFindCodec(fmtPNG)->Read(png, b, p, pr.rec, false);
    if (budget == int64_t(1) << 20) {
      EXPECT_FALSE(ok);
      EXPECT_NE(pr.error.find("more memory than one load may take (1 MiB)"), std::string::npos) << pr.error;
    } else {
      EXPECT_TRUE(ok) << budget << ": " << pr.error;
      EXPECT_EQ(b.Width(), 1000);
    }
  }
  limit = saved;
}

}  // namespace
