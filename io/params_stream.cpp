/*
 * Saves the image I/O parameters to a flat binary stream and loads them back. The stream carries
 * no field names, so the order and width of the writes in save are the format, and load has to
 * take the same fields in the same order. Writer remembers its first failure in ok and turns later
 * writes into no-ops; Reader throws Truncated instead, which LXParamsLoadFromStream turns into a
 * false result. Version tests in load let older streams through, and a field skipped that way
 * keeps the value the caller's parameters had. The file functions wrap the stream functions.
 */
#include "io/params_stream.h"
#include "platform/byte_view.h"
#include "codecs/common/exif.h"
#include "io/safe_save.h"
#include "platform/utf.h"
#include <cstring>
#include <stdexcept>

namespace {

// Stored with a 32-bit length in front, so a stream from save starts with the number 15 and then
// these 15 characters.
const std::string kMagic = "LXIOPARAMSMAGIC";
// Bounds the recursion in readDicom, so that a stream of lists within lists cannot use up the
// stack.
constexpr int kMaxDicomDepth = 64;

// 8-bit ("ANSI") strings are Windows-1252; inside, text is UTF-8.
const char16_t kCp1252High[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                  0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                  0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Works on UTF-16 units: ASCII and U+00A0 to U+00FF keep their value as one byte, the rest is
// looked up in kCp1252High. U+2122 sits at index 25 there and becomes 0x80 + 25 = 0x99. What the
// table lacks becomes '?', and a character outside the BMP gives two of them, one for each
// surrogate.
std::string utf8ToCp1252(const std::string& s) {
  std::u16string u = LXUtf8ToUtf16(s);
  std::string out;
  out.reserve(u.size());
  for (char16_t c : u) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) { out += char(c); continue; }
    char m = '?';
    for (int i = 0; i < 32; ++i)
      if (kCp1252High[i] == c) { m = char(0x80 + i); break; }
    out += m;
  }
  return out;
}

// The reverse lookup: bytes 0x80 to 0x9F index the table, others are their own code point. The
// five bytes that Windows-1252 leaves undefined come out as U+FFFD. The loop variable must be
// unsigned, or bytes from 0x80 up would turn negative and miss the table.
std::string cp1252ToUtf8(const std::string& s) {
  std::u16string u;
  u.reserve(s.size());
  for (unsigned char c : s) u += (c >= 0x80 && c < 0xA0) ? kCp1252High[c - 0x80] : char16_t(c);
  return LXUtf16ToUtf8(u);
}

// Encodes values as little-endian bytes. Callers write a whole record without testing each call
// and look at ok once at the end.
class Writer {
public:
  explicit Writer(TLXStream& s) : fS(s) {}
  bool ok = true;
  // The one place that touches the stream. Once ok is false nothing more is written, so no later
  // field can land at a wrong position after a failed one. Zero-length writes are skipped, which
  // also keeps the data pointer of an empty vector out of WriteAll.
  void raw(const void* p, size_t n) { if (ok && n) ok = fS.WriteAll(p, (int64_t)n); }
  void i32(int32_t v) { uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; raw(b, 4); }
  void u8(int v) { uint8_t b = uint8_t(v); raw(&b, 1); }
  void dbl(double v) { uint8_t b[8]; std::memcpy(b, &v, 8); raw(b, 8); }  // little-endian hosts
  // Blue goes first; Reader::rgb fills TRGB from the bytes in this same order.
  void rgb(TRGB c) { uint8_t b[3] = {c.b, c.g, c.r}; raw(b, 3); }
  void bytes(const std::string& b) { i32((int32_t)b.size()); raw(b.data(), b.size()); }
  void blob(const std::vector<uint8_t>& b) { i32((int32_t)b.size()); raw(b.data(), b.size()); }
  void astr(const std::string& utf8) { bytes(utf8ToCp1252(utf8)); }
  // The prefix counts UTF-16 units, not bytes: "abc" is stored as 3 followed by 6 bytes.
  // Reader::wstr doubles the count again.
  void wstr(const std::string& utf8) {
    std::string le = LXUtf8ToUtf16LEBytes(utf8);
    i32((int32_t)(le.size() / 2));
    raw(le.data(), le.size());
  }
  void list(const std::vector<std::string>& l) { i32((int32_t)l.size()); for (auto& s : l) astr(s); }
private:
  TLXStream& fS;
};

// Every read is checked; the first failure throws, and the load is abandoned as a whole.
struct Truncated : std::runtime_error { using std::runtime_error::runtime_error; };

// Decodes what Writer encodes. fLeft is taken from the stream once and then counted down, so the
// stream must not be read by others while a Reader is in use.
class Reader {
public:
  explicit Reader(TLXStream& s) : fS(s), fLeft(s.Remaining()) {}
  void raw(void* p, int64_t n) {
    // The size is compared with fLeft before the stream is touched, so a request that is too long
    // fails without a partial read.
    if (n < 0 || n > fLeft || !fS.ReadExact(p, n)) throw Truncated("the stream ends early");
    fLeft -= n;
  }
  int64_t left() const { return fLeft; }
  int32_t i32() { uint8_t b[4]; raw(b, 4); return int32_t(LXLE32(b)); }
  uint8_t u8() { uint8_t b; raw(&b, 1); return b; }
  bool b() { return u8() != 0; }
  double dbl() { uint8_t b[8]; raw(b, 8); double v; std::memcpy(&v, b, 8); return v; }
  TRGB rgb() { uint8_t b[3]; raw(b, 3); return TRGB{b[0], b[1], b[2]}; }
  // Reads an element count and checks it before the caller allocates. unit is the fewest bytes one
  // element can take: with 100 bytes left and unit 12, a count of 8 passes (96) and 9 throws
  // (108). The product is formed in 64 bits, so a huge count cannot wrap round and pass.
  int32_t length(int64_t unit = 1) {
    int32_t n = i32();
    if (n < 0 || (int64_t)n * unit > fLeft) throw Truncated("a length runs past the end of the stream");
    return n;
  }
  std::string bytes() { int32_t n = length(); std::string s((size_t)n, '\0'); raw(s.data(), n); return s; }
  std::vector<uint8_t> blob() { int32_t n = length(); std::vector<uint8_t> v((size_t)n); raw(v.data(), n); return v; }
  std::string astr() { return cp1252ToUtf8(bytes()); }
  std::string wstr() {
    int32_t n = length(2);
    std::string le((size_t)n * 2, '\0');
    raw(le.data(), (int64_t)n * 2);
    return LXUtf16LEBytesToUtf8(le);
  }
  std::vector<std::string> list() {
    // Even an empty string takes 4 bytes, its length prefix, hence the unit of 4.
    int32_t n = length(4);
    std::vector<std::string> l;
    for (int32_t i = 0; i < n; ++i) l.push_back(astr());
    return l;
  }
private:
  TLXStream& fS;
  int64_t fLeft;
};

template <class E>
E en(uint8_t v, E maxValue) { return v <= (uint8_t)maxValue ? E(v) : E(0); }

// A null list is written like an empty one, as a zero byte and a count of 0, because the reader
// expects both in either case.
void writeMarkers(Writer& w, const TLXMarkerList* m) {
  w.u8(0);
  w.i32(m ? m->Count() : 0);
  for (int i = 0; m && i < m->Count(); ++i) {
    w.u8(m->MarkerType(i));
    w.blob(m->MarkerData(i));
  }
}

void readMarkers(Reader& r, TIOParams& p) {
  r.u8();
  // A marker takes at least 5 bytes: its type and the 4-byte length of its data.
  int32_t n = r.length(5);
  TLXMarkerList& m = p.JPEG_MarkerList.Get();
  m.Clear();
  for (int32_t i = 0; i < n; ++i) {
    uint8_t type = r.u8();
    auto d = r.blob();
    m.AddMarker(type, d.data(), d.size());
  }
}

void writeIPTC(Writer& w, const TLXIPTCInfoList* l) {
  w.i32(0);
  // The 32-bit zero before this count is a placeholder for the reader, which takes it and drops
  // it.
  w.i32(l ? l->Count() : 0);
  for (int i = 0; l && i < l->Count(); ++i) {
    w.i32((*l)[i].Record);
    w.i32((*l)[i].DataSet);
    w.blob((*l)[i].Data);
  }
}

void readIPTC(Reader& r, TIOParams& p) {
  r.i32();
  // Two 32-bit numbers and a data length make 12 bytes the least an item can take.
  int32_t n = r.length(12);
  TLXIPTCInfoList& l = p.IPTC_Info.Get();
  l.Clear();
  for (int32_t i = 0; i < n; ++i) {
    int rec = r.i32(), ds = r.i32();
    auto d = r.blob();
    l.AddItem(rec, ds, d.data(), d.size());
  }
  // Comes after Clear and AddItem so that the list ends up unchanged in the user's sense, whatever
  // those calls do to the flag.
  l.UserChanged = false;
}

// Writes a list depth first: a leading byte, the tag count, then for each tag a 20-byte record,
// its value, the number of child lists and those lists in the same form.
void writeDicom(Writer& w, const TLXDicomTags& t) {
  w.u8(3);
  w.i32(t.Count());
  for (auto& tag : t.Items) {
    // Zeroed first because just bytes 0 to 4 and 12 to 15 are filled; the others go out as 0 and
    // readDicom ignores them. Group 0x0010 is stored as 10 00, low byte first.
    uint8_t rec[20] = {};
    rec[0] = uint8_t(tag.Group); rec[1] = uint8_t(tag.Group >> 8);
    rec[2] = uint8_t(tag.Element); rec[3] = uint8_t(tag.Element >> 8);
    rec[4] = tag.VR;
    uint32_t n = (uint32_t)tag.Data.size();
    rec[12] = uint8_t(n); rec[13] = uint8_t(n >> 8); rec[14] = uint8_t(n >> 16); rec[15] = uint8_t(n >> 24);
    w.raw(rec, 20);
    w.raw(tag.Data.data(), tag.Data.size());
    w.i32((int32_t)tag.Children.size());
    for (auto& c : tag.Children) writeDicom(w, c);
  }
}

// Fills t from one list and calls itself for each child list. The top list has depth 0, so lists
// down to depth 64 load and one at depth 65 throws.
void readDicom(Reader& r, TLXDicomTags& t, int depth) {
  if (depth > kMaxDicomDepth) throw Truncated("DICOM tag lists nested too deeply");
  r.u8();
  // The 20-byte record plus the 4-byte child count is the least a tag can take.
  int32_t n = r.length(24);
  t.Clear();
  for (int32_t i = 0; i < n; ++i) {
    uint8_t rec[20];
    r.raw(rec, 20);
    TLXDicomTag tag;
    tag.Group = LXLE16(rec);
    tag.Element = LXLE16(rec + 2);
    // A VR byte outside the known range is kept as unknown (UN), so the tag and its value survive.
    tag.VR = rec[4] < lxdvCount ? TLXDicomVR(rec[4]) : lxdvUN;
    int64_t len = int64_t(LXLE32(rec + 12));
    // Checked before the resize below, so that a false length cannot cause a huge allocation.
    if (len > r.left()) throw Truncated("a DICOM value runs past the end of the stream");
    tag.Data.resize((size_t)len);
    r.raw(tag.Data.data(), len);
    // An empty child list still takes 5 bytes, its leading byte and its tag count.
    int32_t kids = r.length(5);
    tag.Children.resize((size_t)kids);
    for (auto& c : tag.Children) readDicom(r, c, depth + 1);
    t.Items.push_back(std::move(tag));
  }
}

void writeProfile(Writer& w, const TLXICC* icc) { w.blob(icc ? icc->Raw() : std::vector<uint8_t>{}); }

// An empty blob means there is no profile. Data that LoadFromBuffer refuses also drops the
// profile, but the rest of the load goes on, since the blob was read in full and the position is
// right.
void readProfile(Reader& r, TLXOwned<TLXICC>& icc) {
  auto d = r.blob();
  if (d.empty()) icc.Reset();
  else if (!icc.Get().LoadFromBuffer(d.data(), d.size())) icc.Reset();
}

// Writes the current version's layout alone; there is no way to ask for an older one. A new field
// needs a write here, a read at the same place in load behind a version test, and a higher
// LX_PARAMS_STREAM_VERSION.
void save(TIOParams& p, Writer& w) {
  w.bytes(kMagic);
  w.i32(LX_PARAMS_STREAM_VERSION);
  // Dict() merges a pending XMP text first, so XMP set but never read is kept too.
  w.wstr(p.DictAssigned() || !p.XMP_Info.empty() ? p.Dict().ToJSON() : std::string("{}"));
  // Without EXIF data an empty blob still goes out, because load expects a length here.
  w.blob(p.EXIF_HasEXIFData ? LXWriteEXIFBlock(p) : std::vector<uint8_t>{});
  w.wstr(p.Filename);
  w.i32(p.FileType);
  w.i32(p.BitsPerSample); w.i32(p.SamplesPerPixel); w.i32(p.Width); w.i32(p.Height);
  w.i32(p.LoadToWidth); w.i32(p.LoadToHeight);
  w.u8(p.AutoScaleImport);
  w.i32(p.DpiX); w.i32(p.DpiY);
  w.i32(p.ColorMapCount);
  // Writes exactly ColorMapCount triples to match the count above. When ColorMap is shorter,
  // default entries fill the gap: a count of 256 over 16 colours gives 16 real triples and 240
  // default ones.
  for (int i = 0; i < p.ColorMapCount; ++i) w.rgb(i < (int)p.ColorMap.size() ? p.ColorMap[i] : TRGB{});
  w.i32(p.ImageIndex); w.i32(p.ImageCount);
  w.u8(p.GetThumbnail); w.u8(p.GetMetaData); w.u8(p.EnableAdjustOrientation); w.u8(p.IsResource);
  // TIFF
  w.u8(p.TIFF_Compression); w.i32(p.TIFF_ImageIndex); w.u8(p.TIFF_PhotometInterpret); w.i32(p.TIFF_PlanarConf);
  w.i32(p.TIFF_NewSubfileType); w.i32(p.TIFF_XPos); w.i32(p.TIFF_YPos);
  w.astr(p.TIFF_DocumentName); w.astr(p.TIFF_ImageDescription); w.astr(p.TIFF_PageName);
  w.i32(p.TIFF_PageNumber); w.i32(p.TIFF_PageCount); w.i32(p.TIFF_ImageCount); w.i32(p.TIFF_Orientation);
  w.i32(p.TIFF_JPEGQuality); w.u8(p.TIFF_JPEGColorSpace); w.i32(p.TIFF_FillOrder); w.i32(p.TIFF_ZIPCompression);
  w.i32(p.TIFF_SubIndex); w.u8(p.TIFF_ByteOrder); w.i32(p.TIFF_GetTile); w.i32(p.TIFF_StripCount);
  w.u8(p.TIFF_BigTIFF); w.u8(p.TIFF_Normalize32fImages);
  w.blob(p.TIFF_PhotoshopImageResources); w.blob(p.TIFF_PhotoshopImageSourceData);
  // GIF
  w.astr(p.GIF_Version);
  w.i32(p.GIF_ImageIndex); w.i32(p.GIF_XPos); w.i32(p.GIF_YPos); w.i32(p.GIF_DelayTime);
  w.u8(p.GIF_FlagTranspColor); w.rgb(p.GIF_TranspColor); w.u8(p.GIF_Interlaced);
  w.i32(p.GIF_WinWidth); w.i32(p.GIF_WinHeight); w.rgb(p.GIF_Background); w.i32(p.GIF_Ratio);
  w.i32(p.GIF_ImageCount); w.list(p.GIF_Comments); w.u8(p.GIF_Action); w.u8(p.GIF_RAWLoad);
  // JPEG
  w.u8(p.JPEG_ColorSpace); w.i32(p.JPEG_Quality); w.u8(p.JPEG_DCTMethod); w.u8(p.JPEG_OptimalHuffman);
  w.i32(p.JPEG_Smooth); w.u8(p.JPEG_Progressive); w.u8(p.JPEG_Scale);
  writeMarkers(w, p.JPEG_MarkerList.Opt());
  w.i32(p.OriginalWidth); w.i32(p.OriginalHeight);
  w.u8(p.JPEG_EnableAdjustOrientation); w.u8(p.JPEG_GetExifThumbnail); w.u8(p.JPEG_CromaSubsampling);
  // JPEG 2000
  w.u8(p.J2000_ColorSpace); w.dbl(p.J2000_Rate); w.u8(p.J2000_ScalableBy);
  w.i32(p.J2000_SubSamplingH); w.i32(p.J2000_SubSamplingV); w.i32(p.J2000_Reduce); w.dbl(p.J2000_Quality);
  // PCX, BMP, ICO, CUR
  w.i32(p.PCX_Version); w.u8(p.PCX_Compression); w.u8(p.BMP_Version); w.u8(p.BMP_Compression);
  w.u8(p.BMP_HandleTransparency);
  w.i32(p.ICO_ImageIndex); w.rgb(p.ICO_Background);
  // No element count is stored for the icon sizes and bit depths, so the number of elements in
  // both is part of the format. Changing it would shift the fields that follow.
  for (auto& sz : p.ICO_Sizes) { w.i32(sz.Width); w.i32(sz.Height); }
  for (int bc : p.ICO_BitCount) w.i32(bc);
  w.u8(p.ICO_Format);
  w.i32(p.CUR_ImageIndex); w.i32(p.CUR_XHotSpot); w.i32(p.CUR_YHotSpot); w.rgb(p.CUR_Background);
  // PNG
  w.u8(p.PNG_Interlaced); w.rgb(p.PNG_Background); w.u8(p.PNG_Filter); w.i32(p.PNG_Compression);
  w.list(p.PNG_TextKeys); w.list(p.PNG_TextValues);
  // DICOM
  writeDicom(w, p.DICOM_Tags);
  w.dbl(p.DICOM_WindowCenterOffset); w.u8(p.DICOM_Range); w.u8(p.DICOM_Compression); w.i32(p.DICOM_JPEGQuality);
  w.dbl(p.DICOM_J2000Rate); w.dbl(p.DICOM_RescaleIntercept); w.dbl(p.DICOM_RescaleSlope);
  w.dbl(p.DICOM_WindowCenter); w.dbl(p.DICOM_WindowWidth); w.u8(p.DICOM_ContainsImage);
  // PSD
  w.u8(p.PSD_LoadLayers); w.u8(p.PSD_ReplaceLayers); w.u8(p.PSD_HasPremultipliedAlpha); w.u8(p.PSD_LargeDocumentFormat);
  w.astr(p.PSD_SelectLayer); w.u8(p.PSD_HasMergedImage);
  w.dbl(p.ImageQuality); w.u8(p.Lossless);
  // TGA
  w.i32(p.TGA_XPos); w.i32(p.TGA_YPos); w.u8(p.TGA_Compressed); w.astr(p.TGA_Descriptor); w.astr(p.TGA_Author);
  w.dbl(p.TGA_Date); w.astr(p.TGA_ImageName); w.rgb(p.TGA_Background); w.dbl(p.TGA_AspectRatio); w.dbl(p.TGA_Gamma);
  w.u8(p.TGA_GrayLevel);
  writeIPTC(w, p.IPTC_Info.Opt());
  // Video, PostScript, PDF
  w.i32(p.AVI_FrameCount); w.dbl(p.AVI_FrameDelayTime);
  w.i32(p.PS_PaperWidth); w.i32(p.PS_PaperHeight); w.u8(p.PS_Compression); w.astr(p.PS_Title);
  w.i32(p.PDF_PaperWidth); w.i32(p.PDF_PaperHeight); w.i32(p.PDF_PageMargin); w.u8(p.PDF_Compression);
  for (auto* s : {&p.PDF_Title, &p.PDF_Author, &p.PDF_Subject, &p.PDF_Keywords, &p.PDF_Creator, &p.PDF_Producer,
                  &p.PDF_CreateDate, &p.PDF_ModifyDate})
    w.wstr(*s);
  // Missing annotations are stored as an empty blob, which load turns back into a reset object.
  w.blob(p.LumivexAnnot.Opt() ? p.LumivexAnnot.Opt()->Data : std::vector<uint8_t>{});
  writeProfile(w, p.InputICCProfile.Opt());
  writeProfile(w, p.OutputICCProfile.Opt());
  writeProfile(w, p.DefaultICCProfile.Opt());
  // Camera raw
  w.u8(p.RAW_HalfSize); w.dbl(p.RAW_Gamma); w.dbl(p.RAW_GammaToeSlope); w.dbl(p.RAW_Bright);
  w.u8(p.RAW_AutoBright); w.u8(p.RAW_Highlight); w.dbl(p.RAW_RedScale); w.dbl(p.RAW_BlueScale);
  w.u8(p.RAW_Interpolation); w.u8(p.RAW_QuickInterpolate); w.u8(p.RAW_UseAutoWB); w.u8(p.RAW_UseCameraWB);
  w.u8(p.RAW_FourColorRGB); w.u8(p.RAW_OutputColorSpace); w.u8(p.RAW_GetEmbeddedJpeg);
  for (int i = 0; i < 4; ++i) w.dbl(p.RAW_UserWhiteBalance(i));
  w.i32(p.RAW_EmbeddedJpegMinWidth); w.i32(p.RAW_EmbeddedJpegMinHeight); w.u8(p.RAW_EmbeddedJpegLoading);
  w.astr(p.RAW_Camera); w.u8(p.RAW_GetExifThumbnail); w.u8(p.RAW_AutoAdjustColors); w.u8(p.RAW_FallbackToEmbeddedJpeg);
  w.i32(p.MEDIAFILE_FrameCount); w.dbl(p.MEDIAFILE_FrameDelayTime);
  w.u8(p.BMPRAW_ChannelOrder); w.u8(p.BMPRAW_Planes); w.i32(p.BMPRAW_RowAlign); w.i32(p.BMPRAW_HeaderSize);
  w.u8(p.BMPRAW_DataFormat);
  w.i32(p.LXN_Compression); w.wstr(p.LXN_Description); w.i32(p.LXN_LayerCount); w.i32(p.LXN_Version);
  w.u8(p.LXN_GetThumbnail); w.u8(p.LXN_StoreBackground); w.i32(p.LXN_SaveAsVersion);
  w.i32(p.SVG_ImageCompression);
  w.wstr(p.WIC_CodecInfo.Name); w.wstr(p.WIC_CodecInfo.Author); w.wstr(p.WIC_CodecInfo.Version);
}

// Reads straight into p and may throw half way, so it must be given a copy the caller can drop. A
// test such as v > 42 marks a field that streams have from version 43 on.
void load(TIOParams& p, Reader& r, bool checkMagic) {
  if (checkMagic) {
    // The length is compared before any text is read. In a foreign file the first four bytes are
    // most likely some other number; m then stays empty and the mismatch raises ELXException.
    // Without checkMagic the stream must already stand at the version number, as nothing here
    // skips the magic.
    int32_t n = r.i32();
    std::string m;
    if (n == (int32_t)kMagic.size()) {
      m.resize(kMagic.size());
      r.raw(m.data(), n);
    }
    if (m != kMagic)
      throw ELXException("Invalid TIOParams stream. Do not use TIOParams.LoadFromStream or LoadFromFile to load parameters from image files");
  }
  const int v = r.i32();
  // A newer version is refused, since its layout cannot be known and a wrong guess would shift the
  // later fields.
  if (v < 0 || v > LX_PARAMS_STREAM_VERSION) throw Truncated("unknown parameter stream version " + std::to_string(v));
  if (v > 50) {
    std::string json = r.wstr();
    // Cleared first, so that entries of the copied parameters do not mix with the loaded ones.
    // "{}" is what save writes when there is nothing to store.
    p.Dict().Clear();
    if (!json.empty() && json != "{}") p.Dict().FromJSON(json);
  }
  if (v > 42) {
    auto block = r.blob();
    if (!block.empty()) LXReadEXIFBlock(block, p);
  }
  // Filenames were 8-bit strings before version 13200 and are UTF-16 since. The prefix counts
  // bytes in one form and 16-bit units in the other, so the wrong call would lose the position.
  p.Filename = v < 13200 ? r.astr() : r.wstr();
  p.FileType = v <= 1 ? r.u8() : r.i32();
  p.BitsPerSample = r.i32(); p.SamplesPerPixel = r.i32(); p.Width = r.i32(); p.Height = r.i32();
  if (v > 99) { p.LoadToWidth = r.i32(); p.LoadToHeight = r.i32(); p.AutoScaleImport = r.b(); }
  p.DpiX = r.i32(); p.DpiY = r.i32();
  // Three bytes per colour. The count is proved against the remaining bytes before the map is
  // resized, and ColorMapCount then equals the map's size.
  int32_t cm = r.length(3);
  p.ColorMap.resize((size_t)cm);
  for (auto& c : p.ColorMap) c = r.rgb();
  p.ColorMapCount = cm;
  if (v > 24) { p.ImageIndex = r.i32(); p.ImageCount = r.i32(); p.GetThumbnail = r.b(); }
  if (v > 79) p.GetMetaData = r.b();
  if (v > 37) p.EnableAdjustOrientation = r.b();
  if (v > 43) p.IsResource = r.b();
  p.TIFF_Compression = en(r.u8(), ioTIFF_UNKNOWN);
  p.TIFF_ImageIndex = r.i32();
  p.TIFF_PhotometInterpret = en(r.u8(), ioTIFF_CIELAB);
  p.TIFF_PlanarConf = r.i32();
  if (v > 46) p.TIFF_NewSubfileType = r.i32();
  p.TIFF_XPos = r.i32(); p.TIFF_YPos = r.i32();
  p.TIFF_DocumentName = r.astr(); p.TIFF_ImageDescription = r.astr(); p.TIFF_PageName = r.astr();
  p.TIFF_PageNumber = r.i32(); p.TIFF_PageCount = r.i32();
  if (v > 3) p.TIFF_ImageCount = r.i32();
  if (v > 5) p.TIFF_Orientation = r.i32();
  if (v > 9) p.TIFF_JPEGQuality = r.i32();
  if (v > 15) p.TIFF_JPEGColorSpace = en(r.u8(), ioJPEG_YCbCrK);
  if (v > 25) p.TIFF_FillOrder = r.i32();
  if (v > 29) p.TIFF_ZIPCompression = r.i32();
  if (v > 30) p.TIFF_SubIndex = r.i32();
  if (v > 31) p.TIFF_ByteOrder = en(r.u8(), ioLittleEndian);
  if (v > 39) p.TIFF_GetTile = r.i32();
  if (v > 45) p.TIFF_StripCount = r.i32();
  if (v > 50) p.TIFF_BigTIFF = r.b();
  if (v > 89) p.TIFF_Normalize32fImages = r.b();
  if (v > 49) { p.TIFF_PhotoshopImageResources = r.blob(); p.TIFF_PhotoshopImageSourceData = r.blob(); }
  p.GIF_Version = r.astr();
  p.GIF_ImageIndex = r.i32(); p.GIF_XPos = r.i32(); p.GIF_YPos = r.i32(); p.GIF_DelayTime = r.i32();
  p.GIF_FlagTranspColor = r.b(); p.GIF_TranspColor = r.rgb(); p.GIF_Interlaced = r.b();
  p.GIF_WinWidth = r.i32(); p.GIF_WinHeight = r.i32(); p.GIF_Background = r.rgb(); p.GIF_Ratio = r.i32();
  if (v > 3) p.GIF_ImageCount = r.i32();
  if (v > 8) p.GIF_Comments = r.list();
  if (v > 11) p.GIF_Action = en(r.u8(), ioGIF_RestorePrev);
  if (v > 48) p.GIF_RAWLoad = r.b();
  p.JPEG_ColorSpace = en(r.u8(), ioJPEG_YCbCrK);
  p.JPEG_Quality = r.i32();
  p.JPEG_DCTMethod = en(r.u8(), ioJPEG_FLOAT);
  p.JPEG_OptimalHuffman = r.b();
  p.JPEG_Smooth = r.i32();
  p.JPEG_Progressive = r.b();
  if (v > 0) p.JPEG_Scale = en(r.u8(), ioJPEG_EIGHTH);
  if (v > 3) readMarkers(r, p);
  if (v > 6) { p.OriginalWidth = r.i32(); p.OriginalHeight = r.i32(); }
  if (v > 19) { p.JPEG_EnableAdjustOrientation = r.b(); p.JPEG_GetExifThumbnail = r.b(); }
  if (v > 38) p.JPEG_CromaSubsampling = en(r.u8(), ioJPEG_NONE);
  if (v > 7) { p.J2000_ColorSpace = en(r.u8(), ioJ2000_YCbCr); p.J2000_Rate = r.dbl(); p.J2000_ScalableBy = en(r.u8(), ioJ2000_Resolution); }
  if (v > 82) { p.J2000_SubSamplingH = r.i32(); p.J2000_SubSamplingV = r.i32(); p.J2000_Reduce = r.i32(); p.J2000_Quality = r.dbl(); }
  p.PCX_Version = r.i32();
  p.PCX_Compression = en(r.u8(), ioPCX_RLE);
  p.BMP_Version = en(r.u8(), ioBMP_V5);
  p.BMP_Compression = en(r.u8(), ioBMP_RLE);
  if (v > 27) p.BMP_HandleTransparency = r.b();
  if (v > 0) p.ICO_ImageIndex = r.i32();
  else { r.i32(); r.i32(); p.ICO_ImageIndex = 0; }
  if (v > 2) p.ICO_Background = r.rgb();
  if (v > 10) {
    for (auto& sz : p.ICO_Sizes) { sz.Width = r.i32(); sz.Height = r.i32(); }
    for (int& bc : p.ICO_BitCount) bc = r.i32();
  }
  if (v > 86) p.ICO_Format = en(r.u8(), lxifPNG);
  if (v > 0) { p.CUR_ImageIndex = r.i32(); p.CUR_XHotSpot = r.i32(); p.CUR_YHotSpot = r.i32(); }
  else { r.i32(); r.i32(); p.CUR_ImageIndex = p.CUR_XHotSpot = p.CUR_YHotSpot = 0; }
  if (v > 2) p.CUR_Background = r.rgb();
  p.PNG_Interlaced = r.b(); p.PNG_Background = r.rgb(); p.PNG_Filter = en(r.u8(), ioPNG_FILTER_ALL);
  p.PNG_Compression = r.i32();
  if (v > 22) { p.PNG_TextKeys = r.list(); p.PNG_TextValues = r.list(); }
  if (v > 36) readDicom(r, p.DICOM_Tags, 0);
  if (v > 47) { p.DICOM_WindowCenterOffset = r.dbl(); p.DICOM_Range = en(r.u8(), lxdrSetBlackWhite); }
  if (v > 49) { p.DICOM_Compression = en(r.u8(), lxdcMPEG); p.DICOM_JPEGQuality = r.i32(); p.DICOM_J2000Rate = r.dbl(); }
  if (v > 51) { p.DICOM_RescaleIntercept = r.dbl(); p.DICOM_RescaleSlope = r.dbl(); }
  if (v > 61) { p.DICOM_WindowCenter = r.dbl(); p.DICOM_WindowWidth = r.dbl(); }
  if (v > 90) p.DICOM_ContainsImage = r.b();
  if (v > 26) p.PSD_LoadLayers = r.b();
  if (v > 33) p.PSD_ReplaceLayers = r.b();
  if (v > 35) p.PSD_HasPremultipliedAlpha = r.b();
  if (v > 50) { p.PSD_LargeDocumentFormat = r.b(); p.PSD_SelectLayer = r.astr(); }
  if (v > 75) p.PSD_HasMergedImage = r.b();
  if (v > 40) { p.ImageQuality = r.dbl(); p.Lossless = r.b(); }
  if (v > 2) {
    p.TGA_XPos = r.i32(); p.TGA_YPos = r.i32(); p.TGA_Compressed = r.b();
    p.TGA_Descriptor = r.astr(); p.TGA_Author = r.astr(); p.TGA_Date = r.dbl(); p.TGA_ImageName = r.astr();
    p.TGA_Background = r.rgb(); p.TGA_AspectRatio = r.dbl(); p.TGA_Gamma = r.dbl(); p.TGA_GrayLevel = r.b();
  }
  if (v > 3) readIPTC(r, p);
  // Found in versions 5 to 13199. save does not write it, so the upper limit has to stay or
  // current streams would be misread from here on.
  if (v > 4 && v < 13200) p.PXM_Comments = r.list();
  // The delay was a 32-bit integer up to version 44 and is an 8-byte double from 45;
  // MEDIAFILE_FrameDelayTime changed in the same way.
  if (v > 5) { p.AVI_FrameCount = r.i32(); p.AVI_FrameDelayTime = v < 45 ? r.i32() : r.dbl(); }
  if (v > 13) {
    p.PS_PaperWidth = r.i32(); p.PS_PaperHeight = r.i32(); p.PS_Compression = en(r.u8(), ioPS_JPEG); p.PS_Title = r.astr();
    p.PDF_PaperWidth = r.i32(); p.PDF_PaperHeight = r.i32();
    // Added between two older fields, so it needs its own test inside the block.
    if (v > 75) p.PDF_PageMargin = r.i32();
    p.PDF_Compression = en(r.u8(), ioPDF_LZW);
  }
  // From version 101 there are eight UTF-16 strings, the two dates included. Versions 15 to 100
  // have six 8-bit ones, and the dates then keep their earlier values.
  if (v > 100) {
    for (auto* s : {&p.PDF_Title, &p.PDF_Author, &p.PDF_Subject, &p.PDF_Keywords, &p.PDF_Creator, &p.PDF_Producer,
                    &p.PDF_CreateDate, &p.PDF_ModifyDate})
      *s = r.wstr();
  } else if (v > 14) {
    for (auto* s : {&p.PDF_Title, &p.PDF_Author, &p.PDF_Subject, &p.PDF_Keywords, &p.PDF_Creator, &p.PDF_Producer})
      *s = r.astr();
  }
  // Versions 18 to 114 carry a 32-bit number here that has no field now; it is read just to move
  // past it.
  if (v > 17 && v < 115) r.i32();
  if (v > 50) {
    auto a = r.blob();
    if (a.empty()) p.LumivexAnnot.Reset();
    else p.LumivexAnnot.Get().Assign(a.data(), a.size());
  }
  if (v > 16) { readProfile(r, p.InputICCProfile); readProfile(r, p.OutputICCProfile); }
  if (v > 32) readProfile(r, p.DefaultICCProfile);
  if (v > 17) { p.RAW_HalfSize = r.b(); p.RAW_Gamma = r.dbl(); }
  // Fields from version 76 sit between those from version 18, which is why the tests alternate. A
  // version 50 stream goes from RAW_Gamma straight to RAW_Bright and then RAW_RedScale. Joining
  // the blocks with equal tests would break the order.
  if (v > 75) p.RAW_GammaToeSlope = r.dbl();
  if (v > 17) p.RAW_Bright = r.dbl();
  if (v > 75) { p.RAW_AutoBright = r.b(); p.RAW_Highlight = en(r.u8(), lxRAWHighlightRebuild7); }
  if (v > 17) { p.RAW_RedScale = r.dbl(); p.RAW_BlueScale = r.dbl(); }
  if (v > 75) p.RAW_Interpolation = en(r.u8(), lxRAWInterpolationDCB);
  if (v > 17) { p.RAW_QuickInterpolate = r.b(); p.RAW_UseAutoWB = r.b(); p.RAW_UseCameraWB = r.b(); p.RAW_FourColorRGB = r.b(); }
  if (v > 79) {
    p.RAW_OutputColorSpace = en(r.u8(), lxrcsXYZ);
    p.RAW_GetEmbeddedJpeg = r.b();
    for (int i = 0; i < 4; ++i) p.SetRAW_UserWhiteBalance(i, r.dbl());
  }
  if (v > 90) { p.RAW_EmbeddedJpegMinWidth = r.i32(); p.RAW_EmbeddedJpegMinHeight = r.i32(); p.RAW_EmbeddedJpegLoading = en(r.u8(), lxrlWIC); }
  if (v > 17) { p.RAW_Camera = r.astr(); p.RAW_GetExifThumbnail = r.b(); }
  if (v > 21) p.RAW_AutoAdjustColors = r.b();
  // Present in versions 35 to 13199 and, like PXM_Comments, no longer written.
  if (v > 34 && v < 13200) p.RAW_ExtraParams = r.astr();
  if (v > 102) p.RAW_FallbackToEmbeddedJpeg = r.b();
  if (v > 20) { p.MEDIAFILE_FrameCount = r.i32(); p.MEDIAFILE_FrameDelayTime = v < 45 ? r.i32() : r.dbl(); }
  if (v > 22) { p.BMPRAW_ChannelOrder = en(r.u8(), coBGR); p.BMPRAW_Planes = en(r.u8(), plPlanar); p.BMPRAW_RowAlign = r.i32(); p.BMPRAW_HeaderSize = r.i32(); }
  if (v > 41) p.BMPRAW_DataFormat = en(r.u8(), dfTextHex);
  if (v > 69) {
    p.LXN_Compression = r.i32(); p.LXN_Description = r.wstr(); p.LXN_LayerCount = r.i32(); p.LXN_Version = r.i32();
    p.LXN_GetThumbnail = r.b();
  }
  if (v > 80) p.LXN_StoreBackground = r.b();
  if (v > 13099) p.LXN_SaveAsVersion = r.i32();
  if (v > 69) p.SVG_ImageCompression = r.i32();
  if (v > 81) { p.WIC_CodecInfo.Name = r.wstr(); p.WIC_CodecInfo.Author = r.wstr(); p.WIC_CodecInfo.Version = r.wstr(); }
}

}  // namespace

// Writes from the stream's current position. After a failure the part already written stays in the
// stream, so the caller has to discard it.
bool LXParamsSaveToStream(TIOParams& p, TLXStream& s) {
  Writer w(s);
  save(p, w);
  return w.ok;
}

bool LXParamsLoadFromStream(TIOParams& p, TLXStream& s, bool checkMagic, std::string* error) {
  // Loaded into a copy first: a damaged stream changes nothing.
  TIOParams next(p);
  Reader r(s);
  try {
    // An ELXException for a wrong magic is not caught below and goes on to the caller. Here too p
    // is untouched, because just the local copy was being filled.
    load(next, r, checkMagic);
  } catch (const Truncated& e) {
    if (error) *error = e.what();
    return false;
  }
  // Reached when the whole stream has been read, so the caller sees either all of the new values
  // or none.
  p.Assign(next);
  return true;
}

bool LXParamsSaveToFile(TIOParams& p, const std::string& fileName, std::string* error) {
  TLXSafeFile f(fileName);
  std::string err;
  // The order matters: Commit runs when both the opening and the writing have succeeded, so
  // incomplete output is not committed.
  bool ok = f.Open(err) && LXParamsSaveToStream(p, f.Stream()) && f.Commit(err);
  // A failed stream write leaves err empty, since Writer keeps no message; the text is then built
  // from the file name.
  if (!ok && error) *error = err.empty() ? fileName + ": cannot write" : err;
  return ok;
}

bool LXParamsLoadFromFile(TIOParams& p, const std::string& fileName, bool checkMagic, std::string* error) {
  TLXFileStream f(fileName, fmOpenRead);
  if (!f.IsOpen()) {
    if (error) *error = f.ErrorText();
    return false;
  }
  return LXParamsLoadFromStream(p, f, checkMagic, error);
}
