// DICOM data set parsing: preamble, file meta, explicit/implicit VR, both byte orders,
// sequences of defined and undefined length, into TLXDicomTags.
#include "codecs/dicom/dicom_dict.h"
#include "codecs/dicom/dicom_reader.h"
#include "codecs/common/deflate.h"
#include "model/global_settings.h"
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>

namespace {
// Length field value of elements and items that end at a delimiter; ParseSequence gets it as -1.
constexpr uint32_t kUndefined = 0xFFFFFFFF;

// Reverses the bytes of each complete unit in place. With unit 2 and five bytes, two pairs are
// swapped and the fifth byte stays as it is.
void swapUnits(std::vector<uint8_t>& d, int unit) {
  if (unit <= 1) return;
  for (size_t i = 0; i + (size_t)unit <= d.size(); i += (size_t)unit) std::reverse(d.begin() + (long)i, d.begin() + (long)i + unit);
}

// Values are padded to an even length with a zero or a space, which would defeat the comparisons
// with transfer syntax constants.
std::string trimUID(const std::vector<uint8_t>& d) {
  std::string s(d.begin(), d.end());
  while (!s.empty() && (s.back() == 0 || s.back() == ' ')) s.pop_back();
  size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

// Depth-first search for a tag in a tag list and the items of its sequences.
const TLXDicomTag* findDeep(const TLXDicomTags& tags, uint16_t g, uint16_t e, int depth = 0) {
  if (depth > kDicomMaxDepth) return nullptr;
  // The current level wins over nested items, so a tag found here hides one of the same number
  // further down.
  if (const TLXDicomTag* t = tags.Find(g, e)) return t;
  for (const auto& t : tags.Items)
    for (const auto& item : t.Children)
      if (const TLXDicomTag* f = findDeep(item, g, e, depth + 1)) return f;
  return nullptr;
}

bool number(const TLXDicomTag* t, double& v, int index = 0) { return t && LXDicomTagNumber(*t, index, v); }
}  // namespace

TDicomReadContext::TDicomReadContext(TLXStream& stream, TProgressRec& progress)
    : Progress(progress), Stream(stream), fIn(stream) {
  // The data set may begin in the middle of a stream; header offsets count from this position.
  fBase = fIn.Pos();
  StreamSize = fIn.Size();
}

// Returns false so that callers can report and leave in one statement.
bool TDicomReadContext::Fail(const std::string& why, TLXResult code) {
  Progress.Fail("DICOM: " + why, code);
  return false;
}

// Tries the magic after a 128-byte preamble, then at the very start, and finally assumes a bare
// data set. In all three cases the stream is left at the first element, where ReadTags begins.
bool TDicomReadContext::ReadHeader() {
  uint8_t magic[4];
  fIn.Seek(fBase + 128);
  if (fIn.Read(magic, 4) && std::equal(magic, magic + 4, "DICM")) {
    Implicit = false;
    LittleEndian = true;
    return true;
  }
  fIn.Seek(fBase);
  if (fIn.Read(magic, 4) && std::equal(magic, magic + 4, "DICM")) return true;
  // No preamble: a bare data set. Implicit VR little endian unless its first element
  // plainly carries an explicit VR (then its byte order shows in the group number).
  fIn.Seek(fBase);
  uint8_t b[6];
  Implicit = true;
  LittleEndian = true;
  if (fIn.Peek(b, 6)) {
    TLXDicomVR vr;
    if (std::isupper(b[4]) && std::isupper(b[5]) && LXDicomVRFromName(reinterpret_cast<char*>(b + 4), vr)) {
      Implicit = false;
      // Group numbers here are small, so the position of the zero byte tells the order: group 0008
      // is stored 08 00 in little endian and 00 08 in big endian.
      LittleEndian = !(b[0] == 0 && b[1] != 0);
    }
  }
  return true;
}

// Replaces the input by a memory stream made of the original bytes before from and the inflated
// data behind them. On success the position is from again, now at the first inflated element.
bool TDicomReadContext::InflateDataSet(int64_t from) {
  const int64_t n = fIn.Size() - from;
  std::vector<uint8_t> packed((size_t)std::max<int64_t>(n, 0));
  fIn.Seek(from);
  if (!fIn.Read(packed.data(), (int64_t)packed.size())) return Fail("cannot read the deflated data set");
  // Everything before `from` is kept, so every position read so far stays valid.
  std::vector<uint8_t> whole((size_t)from);
  fIn.Seek(0);
  if (!fIn.Read(whole.data(), (int64_t)whole.size())) return Fail("cannot read the file meta");
  // The inflated size is bounded like the images it may hold, so a deflate bomb stays small.
  const int64_t maxPixels = LXGlobalSettings().Limits.MaxPixels;
  // Eight bytes per allowed pixel, kept between 16 MiB and 1 GiB. A limit of 1,000,000 pixels
  // would give 8 MB and is raised to 16 MiB; the comparison in front keeps the product from
  // overflowing.
  const size_t cap = (size_t)std::clamp<int64_t>(maxPixels > INT64_MAX / 8 ? INT64_MAX : maxPixels * 8,
                                                 int64_t(1) << 24, int64_t(1) << 30);
  std::vector<uint8_t> body;
  std::string why;
  if (!LXInflateAll(packed, body, cap, &why)) {
    // A body that has reached cap was stopped by the limit, not by damage, so it counts as a
    // failure.
    if (body.empty() || body.size() >= cap) return Fail("deflated data set: " + why);
    // Whatever inflated before a damaged or missing tail is still parsed.
    Truncated = true;
  }
  whole.insert(whole.end(), body.begin(), body.end());
  // fIn keeps just a pointer to its stream, so the new one has to be owned by the context.
  fInflatedStream = std::make_unique<TLXMemoryStream>(std::move(whole));
  fIn.Rebind(*fInflatedStream);
  fIn.Seek(from);
  StreamSize = fIn.Size();
  // Stops ParseDataSet from inflating the same data again when it rereads this position.
  fInflated = true;
  return true;
}

// Reads items into seq.Children until the delimiter or the given length. A negative length means
// undefined, and the end of the stream is then the limit. On failure the items completed before it
// remain in seq.
bool TDicomReadContext::ParseSequence(TLXDicomTag& seq, int64_t length, int depth, bool explicitVR, bool little) {
  if (depth > kDicomMaxDepth) return Fail("sequences nested too deeply");
  int64_t end = fIn.Size();
  if (length >= 0) {
    if (length > fIn.Remaining()) {
      Truncated = true;
      return Fail("sequence length beyond the end of the stream", TLXResult::Incomplete);
    }
    end = fIn.Pos() + length;
  }
  // Item and delimiter headers take 8 bytes, a 4-byte tag and a 32-bit length.
  while (fIn.Pos() + 8 <= end) {
    uint16_t g, e;
    uint32_t len;
    if (!fIn.U16(g, little) || !fIn.U16(e, little) || !fIn.U32(len, little)) break;
    if (g == 0xFFFE && e == 0xE0DD) return true;
    if (g != 0xFFFE || e != 0xE000) return Fail("sequence item expected");
    TLXDicomTags item;
    bool stopped = false;
    if (len == kUndefined) {
      if (!ParseDataSet(item, end, depth, explicitVR, little, true, stopped)) return false;
    } else {
      if ((int64_t)len > end - fIn.Pos()) {
        Truncated = true;
        return Fail("sequence item length beyond its sequence");
      }
      int64_t itemEnd = fIn.Pos() + len;
      if (!ParseDataSet(item, itemEnd, depth, explicitVR, little, false, stopped)) return false;
      // The item's parser can stop a few bytes early, when fewer than 8 remain or at a delimiter;
      // the next header has to be read from the declared end.
      fIn.Seek(itemEnd);
    }
    seq.Children.push_back(std::move(item));
  }
  if (length < 0) Truncated = true;  // no sequence delimiter before the end
  return true;
}

// Reads elements into tags until end, a closing delimiter or the top-level pixel data, which sets
// stopped. It calls ParseSequence for nested data, which calls back here for its items. At depth 0
// the encoding comes from the context rather than from the arguments, because it can change while
// the file meta is being read.
bool TDicomReadContext::ParseDataSet(TLXDicomTags& tags, int64_t end, int depth, bool explicitVR, bool little,
                                     bool untilItemEnd, bool& stopped) {
  while (fIn.Pos() + 8 <= end) {
    if (Progress.IsAborting()) return false;
    int64_t tagPos = fIn.Pos();
    uint16_t g, e;
    // Read as little endian first, because the file meta uses that order in every file; other
    // groups are swapped below once their order is known.
    if (!fIn.U16(g, true) || !fIn.U16(e, true)) break;
    bool elExplicit = explicitVR, elLittle = little;
    if (depth == 0 && g != 2 && TransferSyntax == "1.2.840.10008.1.2.1.99" && !fInflated) {
      // Deflated data sets: the part after the file meta is one deflate stream, not elements.
      if (!InflateDataSet(tagPos)) return false;
      // The inflated stream has a new size, and the tag just read was compressed data. Going round
      // again reads the real element at the same position.
      end = fIn.Size();
      continue;
    }
    if (depth == 0 && g != 2 && !fSniffed) {
      // Done once, at the first element behind the file meta; the position is then right behind
      // the tag, where an explicit VR would stand.
      fSniffed = true;
      if (TransferSyntax.empty()) {
        // File meta without a transfer syntax: the first element shows whether VRs are explicit.
        uint8_t vrb[2];
        TLXDicomVR probe;
        if (fIn.Peek(vrb, 2))
          Implicit = !(std::isupper(vrb[0]) && std::isupper(vrb[1]) &&
                       LXDicomVRFromName(reinterpret_cast<const char*>(vrb), probe));
      }
    }
    if (depth == 0) {
      // Group 2 is explicit little endian whatever the transfer syntax says; that syntax governs
      // the groups after it.
      elExplicit = g == 2 ? true : !Implicit;
      elLittle = g == 2 ? true : LittleEndian;
    }
    if (!elLittle) {
      // In a big-endian data set group 0028 was read above as 2800; this turns it back.
      g = uint16_t((g >> 8) | (g << 8));
      e = uint16_t((e >> 8) | (e << 8));
    }
    LastTagPos = tagPos;
    if (g == 0xFFFE) {  // delimiters have no VR, only a 32-bit length
      uint32_t len;
      if (!fIn.U32(len, elLittle)) break;
      // Both delimiters end the data set normally; one that closes nothing at this level is
      // skipped.
      if (e == 0xE00D && untilItemEnd) return true;
      if (e == 0xE0DD && depth > 0) return true;
      if (e == 0xE000) return Fail("item outside a sequence");
      continue;
    }
    TLXDicomDictEntry dict;
    LXDicomDictLookup(g, e, dict);
    TLXDicomVR vr = dict.VR;
    uint32_t len = 0;
    if (elExplicit) {
      char two[2];
      if (!fIn.Read(two, 2)) break;
      TLXDicomVR evr;
      // A VR written in the file overrides the dictionary's, which is otherwise what implicit
      // elements use.
      if (LXDicomVRFromName(two, evr)) {
        vr = evr;
      } else if (two[0] == 0 && two[1] == 0) {
        vr = lxdvUN;  // some writers leave the VR of unknown elements empty, with a long length
        fIn.Seek(fIn.Pos() - 2);
        if (!fIn.U32(len, elLittle)) break;
        goto haveLength;
      } else {
        return Fail("invalid value representation in element (" + std::to_string(g) + "," + std::to_string(e) + ")");
      }
      // Long-length VRs have two reserved bytes and a 32-bit length; the others have a 16-bit
      // length directly behind the VR.
      if (LXDicomVRHasLongLength(vr)) {
        if (!fIn.Skip(2) || !fIn.U32(len, elLittle)) break;
      } else {
        uint16_t l16;
        if (!fIn.U16(l16, elLittle)) break;
        len = l16;
      }
    } else {
      if (!fIn.U32(len, elLittle)) break;
    }
  haveLength:
    const bool undefined = len == kUndefined;
    if (g == 0x7FE0 && e == 0x0010 && depth == 0) {
      // Pixel data is not loaded here. Its position, length and VR are recorded and parsing ends,
      // so elements behind it are not read. Undefined length marks encapsulated frames and is
      // stored as -1.
      ImagePos = fIn.Pos();
      ImageLength = undefined ? -1 : (int64_t)len;
      PixelVR = vr;
      fEncapsulatedPixel = undefined;
      // Pixel data that is cut short is flagged but does not fail, so the frames present can still
      // be used.
      if (!undefined && (int64_t)len > fIn.Remaining()) Truncated = true;
      stopped = true;
      return true;
    }
    // In implicit VR an undefined length is itself the sign of a sequence, even for a tag whose
    // dictionary VR says otherwise.
    if (vr == lxdvSQ || (undefined && (vr == lxdvUN || !elExplicit) && !(g == 0x7FE0 && e == 0x0010))) {
      // An undefined-length UN element is a sequence in implicit VR little endian.
      bool nestedExplicit = vr == lxdvUN ? false : elExplicit;
      bool nestedLittle = vr == lxdvUN ? true : elLittle;
      TLXDicomTag seq;
      seq.Group = g;
      seq.Element = e;
      seq.VR = lxdvSQ;
      bool seqOk = ParseSequence(seq, undefined ? -1 : (int64_t)len, depth + 1, nestedExplicit, nestedLittle);
      // Added even when parsing failed, so the items read before the damage stay available.
      tags.Items.push_back(std::move(seq));
      if (!seqOk) return false;
      continue;
    }
    if (undefined) {
      if (g != 0x7FE0) return Fail("undefined length outside a sequence");
      // Encapsulated pixel data of a nested image (an icon): skip its items.
      int64_t dataPos = fIn.Pos();
      for (;;) {
        uint16_t ig, ie;
        uint32_t il;
        if (!fIn.U16(ig, elLittle) || !fIn.U16(ie, elLittle) || !fIn.U32(il, elLittle)) {
          Truncated = true;
          return Fail("encapsulated data without an end", TLXResult::Incomplete);
        }
        if (ig == 0xFFFE && ie == 0xE0DD) break;
        if (ig != 0xFFFE || ie != 0xE000 || il == kUndefined || !fIn.Skip(il)) {
          Truncated = true;
          return Fail("damaged encapsulated data");
        }
      }
      // The first nested image found supplies the thumbnail position; the tag itself is added
      // without data.
      if (ThumbPos < 0) ThumbPos = dataPos;
      tags.Add(g, e, lxdvOB);
      continue;
    }
    // Must precede the allocation, which a damaged length could otherwise make up to 4 GiB.
    if ((int64_t)len > end - fIn.Pos() || (int64_t)len > fIn.Remaining()) {
      Truncated = true;
      return Fail("element length beyond the end of the data", TLXResult::Incomplete);
    }
    std::vector<uint8_t> data((size_t)len);
    if (len && !fIn.Read(data.data(), len)) {
      Truncated = true;
      return Fail("short read", TLXResult::Incomplete);
    }
    // From here on values are little endian whatever the file used; TakeValues and ReadPalette
    // rely on that when they join bytes.
    if (!elLittle) swapUnits(data, LXDicomVRUnitSize(vr));
    // Nested pixel data of defined length that begins with a JPEG signature also serves as
    // thumbnail; top-level pixel data has returned before this point.
    if (g == 0x7FE0 && e == 0x0010 && data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF &&
        ThumbPos < 0)
      ThumbPos = fIn.Pos() - len;
    if (depth == 0 && g == 2 && e == 0x10) {
      TransferSyntax = trimUID(data);
      // Takes effect at the next element outside group 2. Only the plain 1.2.840.10008.1.2 is
      // implicit, and only the one ending in .2.2 is big endian.
      Implicit = TransferSyntax == "1.2.840.10008.1.2";
      LittleEndian = TransferSyntax != "1.2.840.10008.1.2.2";
    }
    tags.Add(g, e, vr, std::move(data));
  }
  // The item's delimiter was not found. That, like a header cut off in mid-read, ends the data set
  // without an error.
  if (untilItemEnd) Truncated = true;
  return true;
}

namespace {
// A number from the file as an int; one outside int's range (or not a number) is -1, which
// every later check takes as invalid.
int asInt(double v) { return v >= -2147483648.0 && v <= 2147483647.0 ? (int)v : -1; }
}  // namespace

// Copies image attributes into the context; an absent tag leaves the earlier value. With
// sharedGroups, window and rescale values alone are taken, searched through nested sequences.
void TDicomReadContext::TakeValues(const TLXDicomTags& tags, bool sharedGroups) {
  auto num = [&](uint16_t g, uint16_t e, double& v, int idx = 0) {
    const TLXDicomTag* t = sharedGroups ? findDeep(tags, g, e) : tags.Find(g, e);
    return number(t, v, idx);
  };
  double v;
  if (!sharedGroups) {
    if (num(0x28, 0x0002, v)) SamplesPerPixel = asInt(v);
    if (const TLXDicomTag* t = tags.Find(0x28, 0x0004)) {
      std::string s = LXDicomTagValueText(*t);
      for (auto& c : s) c = (char)std::toupper((unsigned char)c);
      PhotometricInterpretation = s;
    }
    if (num(0x28, 0x0006, v)) PlanarConfiguration = asInt(v);
    // The negated comparison also catches NaN. Negative counts become 0 and huge ones are capped,
    // since converting them to int would be undefined.
    if (num(0x28, 0x0008, v)) FrameCount = !(v >= 0) ? 0 : (v > 1e9 ? 1000000000 : (int)v);
    if (num(0x28, 0x0010, v)) Height = asInt(v);
    if (num(0x28, 0x0011, v)) Width = asInt(v);
    if (num(0x28, 0x0100, v)) BitsAllocated = asInt(v);
    if (num(0x28, 0x0101, v)) BitsStored = asInt(v);
    if (num(0x28, 0x0102, v)) HighBit = asInt(v);
    if (num(0x28, 0x0103, v)) PixelRepresentation = asInt(v);
    const bool sgn = PixelRepresentation == 1;
    auto pixelValue = [&](uint16_t e, double& out) {
      const TLXDicomTag* t = tags.Find(0x28, e);
      if (!t || t->Data.size() < 2) return false;
      uint16_t raw = uint16_t(t->Data[0] | (t->Data[1] << 8));
      // The same two bytes are read by sign: 0xFF38 is -200 when signed and 65336 otherwise.
      // PixelRepresentation therefore has to be taken before this.
      out = sgn || t->VR == lxdvSS ? (double)(int16_t)raw : (double)raw;
      return true;
    };
    HasSmallest = pixelValue(0x0106, SmallestImagePixelValue);
    HasLargest = pixelValue(0x0107, LargestImagePixelValue);
  }
  if (num(0x28, 0x1050, v)) WindowCenter = v;
  if (num(0x28, 0x1051, v)) WindowWidth = v;
  if (num(0x28, 0x1052, v)) RescaleIntercept = v;
  // A slope of zero would map all samples to one value, so the previous slope is kept.
  if (num(0x28, 0x1053, v) && v != 0) RescaleSlope = v;
}

void TDicomReadContext::ReadPalette(const TLXDicomTags& tags) {
  const TLXDicomTag* desc = tags.Find(0x28, 0x1101);
  if (!desc || desc->Data.size() < 6) return;
  auto u16 = [&](int i) { return uint16_t(desc->Data[(size_t)i * 2] | (desc->Data[(size_t)i * 2 + 1] << 8)); };
  // The count is a 16-bit field, so a full table of 65536 entries is written as 0.
  PaletteEntriesCount = u16(0) == 0 ? 65536 : u16(0);
  PaletteFirstMapped = PixelRepresentation == 1 ? (int)(int16_t)u16(1) : (int)u16(1);
  PaletteDepth = u16(2) == 8 ? 8 : 16;
  const uint16_t dataTags[3] = {0x1201, 0x1202, 0x1203}, segTags[3] = {0x1221, 0x1222, 0x1223};
  std::vector<uint16_t>* maps[3] = {&RMap, &GMap, &BMap};
  const size_t n = (size_t)PaletteEntriesCount;
  for (int c = 0; c < 3; ++c) {
    std::vector<uint16_t>& m = *maps[c];
    m.clear();
    if (const TLXDicomTag* t = tags.Find(0x28, dataTags[c])) {
      const auto& d = t->Data;
      // With 256 entries, 256 bytes of data mean packed bytes, while 512 bytes mean one entry per
      // word.
      if (PaletteDepth == 8 && d.size() < n * 2) {
        // Eight-bit entries packed two to a word.
        for (size_t i = 0; i < n && i < d.size(); ++i) m.push_back(d[i]);
      } else {
        for (size_t i = 0; i < n && i * 2 + 1 < d.size(); ++i) m.push_back(uint16_t(d[i * 2] | (d[i * 2 + 1] << 8)));
      }
    } else if (const TLXDicomTag* s = tags.Find(0x28, segTags[c])) {
      // Segmented table: discrete (0), linear (1) and indirect (2) segments, expanded up to n entries.
      std::vector<uint16_t> w;
      for (size_t i = 0; i + 1 < s->Data.size(); i += 2) w.push_back(uint16_t(s->Data[i] | (s->Data[i + 1] << 8)));
      int guard = 0;
      std::function<void(size_t, size_t, int)> run;
      run = [&](size_t from, size_t count, int level) {
        size_t k = from;
        // A segment of length 0 adds no entries, so the guard bounds the work where the table size
        // cannot. At the top level the count is unlimited and the data's end stops the loop.
        for (size_t segs = 0; segs < count && k + 1 < w.size() && m.size() < n && ++guard < 1000000; ++segs) {
          uint16_t op = w[k], len = w[k + 1];
          if (op == 0) {
            for (size_t j = 0; j < len && k + 2 + j < w.size() && m.size() < n; ++j) m.push_back(w[k + 2 + j]);
            k += 2 + len;
          } else if (op == 1) {
            if (k + 2 >= w.size()) return;
            // Interpolates from the last entry to the segment's end value: from 100 to 200 in 4
            // steps gives 125, 150, 175, 200. With no earlier entry the segment is flat.
            double y0 = m.empty() ? w[k + 2] : m.back(), y1 = w[k + 2];
            for (size_t j = 1; j <= len && m.size() < n; ++j) m.push_back(uint16_t(y0 + (y1 - y0) * j / len + 0.5));
            k += 3;
          } else if (op == 2) {
            // An indirect segment replays len segments from elsewhere in the table. One met during
            // a replay ends that run, so the recursion is one level deep at most.
            if (k + 3 >= w.size() || level > 0) return;
            size_t off = (size_t)w[k + 2] | ((size_t)w[k + 3] << 16);
            run(off, len, level + 1);
            k += 4;
          } else {
            return;
          }
        }
      };
      run(0, SIZE_MAX, 0);
    }
    if (PaletteDepth == 8) {
      // Eight-bit tables stored in 16-bit words sometimes carry the value in the high byte.
      bool high = std::any_of(m.begin(), m.end(), [](uint16_t x) { return x > 255; });
      // One entry above 255 shifts the whole table, so 0xFF00 becomes 255.
      if (high)
        for (auto& x : m) x = uint16_t(x >> 8);
    }
  }
}

// Starts from the window and rescale values in params, which remain in force where the file has
// none, then parses and derives the image layout. Expects ReadHeader to have set the position and
// encoding.
bool TDicomReadContext::ReadTags(TIOParams& params) {
  IOParams = &params;
  WindowCenter = params.DICOM_WindowCenter;
  WindowWidth = params.DICOM_WindowWidth;
  RescaleIntercept = params.DICOM_RescaleIntercept;
  RescaleSlope = params.DICOM_RescaleSlope;
  params.DICOM_Tags.Clear();
  bool stopped = false;
  bool ok = ParseDataSet(params.DICOM_Tags, fIn.Size(), 0, !Implicit, LittleEndian, false, stopped);
  // Runs even after a failed parse, so attributes read before the damage are still used.
  TakeValues(params.DICOM_Tags, false);
  if (const TLXDicomTag* sh = params.DICOM_Tags.Find(0x5200, 0x9229))
    if (!sh->Children.empty()) TakeValues(sh->Children[0], true);
  // Needs the values taken above: the photometric interpretation to decide, and the pixel
  // representation for the sign of the first mapped value.
  if (PhotometricInterpretation == "PALETTE COLOR") ReadPalette(params.DICOM_Tags);
  // Ambiguous pixel-value elements of implicit files follow the pixel representation.
  if (PixelRepresentation == 1)
    for (uint16_t e : {0x0106, 0x0107, 0x0108, 0x0109, 0x0120})
      if (TLXDicomTag* t = params.DICOM_Tags.Find(0x28, e))
        if (t->VR == lxdvUS) t->VR = lxdvSS;
  if (BitsAllocated == 0) BitsAllocated = BitsStored;
  if (BitsStored == 0) BitsStored = BitsAllocated;
  // An impossible high bit is replaced by the one that puts the stored bits at the bottom: 11 for
  // 12 stored bits.
  if (HighBit < 0 || HighBit >= BitsAllocated || HighBit + 1 < BitsStored) HighBit = BitsStored - 1;
  BytesPerChannel = (BitsAllocated + 7) / 8;
  // Comes after the bit depths are settled, because the frame size depends on them.
  LimitFrameCount();
  return ok || ImagePos >= 0;
}

void TDicomReadContext::LimitFrameCount() {
  // NumberOfFrames is a claim: no more frames than the pixel data can hold are listed.
  if (ImagePos < 0 || FrameCount <= 1) return;
  int64_t avail = StreamSize - ImagePos;
  if (ImageLength >= 0) avail = std::min(avail, ImageLength);
  int64_t most;
  if (fEncapsulatedPixel) {
    most = avail / 8;  // every frame has at least one fragment item of 8 header bytes
  } else {
    const int64_t frame = NativeFrameBytes();
    // Without a usable frame size the claimed count is left alone.
    if (frame <= 0) return;
    if (BitsAllocated == 1) {
      const int64_t px = (int64_t)Width * Height;
      // One-bit frames follow each other without padding, so bits are counted: 2500 bytes hold two
      // frames of 100 x 100.
      most = px > 0 ? (avail * 8 + px - 1) / px : 1;
    } else {
      // Rounds up: 2500 bytes with frames of 1000 allow 3.
      most = (avail + frame - 1) / frame;  // a short last frame still counts
    }
  }
  if (most < FrameCount) FrameCount = (int)std::max<int64_t>(most, 1);
}
