/*
 * Fills in the colour tags of a page's IFD from the stored parameters. Values already in the IFD
 * win for tags 318, 319 and 301, while 529 is taken out. addValues skips a tag as a whole when one
 * of its numbers is unusable, and rescale resamples the transfer curves to 2^bitsPerSample
 * entries.
 */
#include "codecs/tiff/tiff_colorimetry.h"
#include <algorithm>
#include <bit>
#include <cmath>

namespace {

void addValues(TLXTIFFIFDWriter& ifd, uint16_t tag, const double* v, int n) {
  if (ifd.HasTag(tag)) return;
  for (int i = 0; i < n; ++i)
    if (!(v[i] >= 0) || !std::isfinite(v[i])) return;  // unset (-1) or damaged
  ifd.AddRationals(tag, ttRational, std::vector<double>(v, v + n));
}

// One curve of `from` entries as `to` entries over the same input range (linear between entries).
void rescale(const uint16_t* c, size_t from, size_t to, std::vector<uint64_t>& out) {
  for (size_t j = 0; j < to; ++j) {
    // Maps the first and last entries onto each other: from 256 to 65536 entries, j = 257 gives
    // 257 * 255 / 65535 = 1, exactly entry 1.
    const double at = to > 1 ? (double)j * (double)(from - 1) / (double)(to - 1) : 0;
    const size_t i = std::min((size_t)at, from - 1), k = std::min(i + 1, from - 1);
    out.push_back((uint64_t)std::lround(c[i] + (c[k] - c[i]) * (at - (double)i)));
  }
}

}  // namespace

void LXTIFFAddColorimetry(TLXTIFFIFDWriter& ifd, const TIOParams& p, int photometric, int bitsPerSample) {
  addValues(ifd, 318, p.EXIF_WhitePoint, 2);
  addValues(ifd, 319, p.EXIF_PrimaryChromaticities, 6);
  ifd.Remove(529);
  const double top = bitsPerSample <= 16 ? (double)((1u << bitsPerSample) - 1) : 0;
  const double* rb = p.EXIF_ReferenceBlackWhite;
  if (photometric == 2 && std::all_of(rb, rb + 6, [&](double v) { return v <= top; })) addValues(ifd, 532, rb, 6);
  else ifd.Remove(532);
  const int colourSamples = photometric == 0 || photometric == 1 ? 1 : photometric == 2 || photometric == 6 ? 3 : 0;
  const auto& tf = p.TIFF_TransferFunction;
  if (tf.empty() || ifd.HasTag(301) || (bitsPerSample != 8 && bitsPerSample != 16)) return;
  if (colourSamples != 1 && colourSamples != 3) return;
  // 2^b or 3 × 2^b entries, as the reader accepts them.
  const size_t per = std::has_single_bit(tf.size()) ? tf.size() : tf.size() / 3;
  const size_t curves = tf.size() / per;
  // 768 entries give per = 256 and three curves; 5 entries give per = 1 and are refused. Sizes 1
  // and 2 are powers of two, so per is not 0 in the division above.
  if (!std::has_single_bit(per) || per < 2 || curves * per != tf.size()) return;
  // Three different curves do not describe one grey sample.
  if (colourSamples == 1 && curves == 3) return;
  std::vector<uint64_t> out;
  for (size_t c = 0; c < curves; ++c) rescale(tf.data() + c * per, per, (size_t)1 << bitsPerSample, out);
  ifd.AddInts(301, ttShort, out);
}
