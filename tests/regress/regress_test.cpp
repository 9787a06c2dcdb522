// Every reproducer under tests/regress/<format>/ goes through its reader again: all frames,
// header only and full decode. None may crash, hang or allocate without bound; each must fail
// with a reason (or decode) as its row says.
#include "codecs/codec_api.h"
#include "model/progress.h"
#include "platform/stream.h"
#include <gtest/gtest.h>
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
}

std::string caseName(const ::testing::TestParamInfo<RegressCase>& i) {
  std::string n;
  for (const char* p = i.param.path; *p; ++p) n += std::isalnum((unsigned char)*p) ? *p : '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Files, Regress, ::testing::ValuesIn(kCases), caseName);

}  // namespace
