/*
 * Builds a PDF document from pages of images, text, lines and ellipses and writes it with its
 * cross-reference table. Objects get their numbers from Register; each drawing call appends
 * operators to the content stream of the current page, and images, fonts and opacity states are
 * named in one resource dictionary shared by the pages. Callers add a page, draw, and save once.
 * After StreamTo, image data go to the output as soon as they are coded, while the other objects
 * wait for SaveToStream. Callers give y from the top of the page; the drawing code flips it.
 */
#include "codecs/pdf/pdf_builder.h"
#include "codecs/common/ccitt.h"
#include "codecs/common/lzw.h"
#include "codecs/jpeg/jpeg_mem.h"
#include "model/convert.h"
#include <algorithm>
#include <bit>
#include <cstring>
#include <cmath>
#include <random>

namespace {
const double kPi = 3.14159265358979323846;

// Scales the channels from 0..255 to the 0..1 that PDF expects. The operator chooses the target:
// rg sets the fill colour, RG the stroke colour.
std::string rgbText(TColor c, const char* op) {
  TRGB v = LXColorToRGB(c);
  return "\n" + LXPDFReal(v.r / 255.0) + " " + LXPDFReal(v.g / 255.0) + " " + LXPDFReal(v.b / 255.0) + " " + op;
}
// Matrix entries of rotations need more than two decimals to keep images their size.
std::string rotationText(double degrees) {
  // Zero degrees adds no matrix at all. Positive angles turn counter-clockwise, as PDF's y axis
  // points up: 90 gives the entries 0 1 -1 0.
  if (degrees == 0) return {};
  double r = kPi * degrees / 180.0, c = std::cos(r), s = std::sin(r);
  return "\n" + LXPDFFixed(c, 5) + " " + LXPDFFixed(s, 5) + " " + LXPDFFixed(-s, 5) + " " + LXPDFFixed(c, 5) + " 0 0 cm";
}
std::string translateText(double x, double y) { return "\n1. 0. 0. 1. " + LXPDFReal(x) + " " + LXPDFReal(y) + " cm"; }
bool symbolic(const std::string& font) { return font == "Symbol" || font == "ZapfDingbats"; }

// Latin-1 bytes of a text for the symbolic fonts' built-in encodings.
std::string rawBytes(const std::string& utf8) {
  std::string w = LXPDFWinAnsi(utf8);
  return w;
}
}  // namespace

// Copies the caller's JPEG settings but forces a non-progressive stream without a JFIF header. The
// colour space is left alone, so the caller must set it afterwards, as AddImage does.
void LXDocumentJpegOptions(const TIOParams& p, TLXJpegEncodeOptions& o) {
  o.Quality = std::clamp(p.JPEG_Quality, 1, 100);
  o.Subsampling = p.JPEG_CromaSubsampling;
  o.DCTMethod = p.JPEG_DCTMethod;
  o.OptimalHuffman = p.JPEG_OptimalHuffman;
  o.Smooth = p.JPEG_Smooth;
  o.Progressive = false;
  o.WriteJFIF = false;
}

TLXPDFBuilder::TLXPDFBuilder(bool usePDFium) {
  if (usePDFium) throw ELXException("A required library file (lxpdf32.dll) was not found");
  catalog = std::make_shared<TLXPDFDictionaryObject>();
  catalog->Add("Type", PDFName("Catalog"));
  // The catalog must be registered first: it becomes object 1, and the trailer written by
  // SaveToStream names 1 0 R as the root.
  Register(catalog);
  resources = std::make_shared<TLXPDFDictionaryObject>();
  auto procset = std::make_shared<TLXPDFArrayObject>();
  procset->Add(PDFName("PDF"));
  procset->Add(PDFName("ImageB"));
  resources->Add("ProcSet", procset);
  // These three dictionaries sit inside the shared resources object, so a name added for one page
  // is visible to the others and must be unique in the whole document.
  fXObjects = std::make_shared<TLXPDFDictionaryObject>();
  fFonts = std::make_shared<TLXPDFDictionaryObject>();
  fGStates = std::make_shared<TLXPDFDictionaryObject>();
  resources->Add("XObject", fXObjects);
  resources->Add("Font", fFonts);
  resources->Add("ExtGState", fGStates);
  Register(resources);
  info = std::make_shared<TLXPDFDictionaryObject>();
  Register(info);
}

// Numbers start at 1, because entry 0 of a PDF cross-reference table is reserved for the list of
// free objects. The table is later written in the order of indirectObjects, so entries must not be
// removed or moved.
int TLXPDFBuilder::Register(TLXPDFObjectPtr o) {
  indirectObjects.push_back(o);
  o->Index = (int)indirectObjects.size();
  return o->Index;
}

void TLXPDFBuilder::RequirePage() const {
  if (fPageIndex < 0 || fPageIndex >= (int)pages.size()) throw ELXException("PDF: no current page (add a page first)");
}

TLXPDFStreamPtr& TLXPDFBuilder::Content() {
  RequirePage();
  return contentStreams[(size_t)fPageIndex];
}

double TLXPDFBuilder::PageHeight() const {
  RequirePage();
  return pagesSizes[(size_t)fPageIndex].second;
}

void TLXPDFBuilder::SetCurrentPageIndex(int i) {
  // The current index is accepted before the range check, so passing -1 while there is no page
  // does nothing instead of throwing.
  if (i == fPageIndex) return;
  if (i < 0 || i >= PageCount()) throw ELXException("Invalid page index");
  fPageIndex = i;
}

// Creates a page with its own empty content stream and makes it the current page. The size is in
// points, rounded to whole ones. The Parent entry is missing until SaveToStream, because the page
// tree does not exist yet.
int TLXPDFBuilder::AddPage(double w, double h, int insertIndex) {
  if (fSaved) throw ELXException("PDF: the document has been saved");
  // A page has at least one point each way.
  w = std::max(1.0, std::round(w));
  h = std::max(1.0, std::round(h));
  auto box = std::make_shared<TLXPDFArrayObject>();
  for (double v : {0.0, 0.0, w, h}) box->Add(PDFInt((int32_t)v));
  auto content = std::make_shared<TLXPDFStreamObject>();
  // The content stream is registered before the page refers to it, since the reference needs its
  // number.
  Register(content);
  auto page = std::make_shared<TLXPDFDictionaryObject>();
  page->Add("Type", PDFName("Page"));
  page->Add("Resources", PDFRef(resources->Index));
  page->Add("MediaBox", box);
  page->Add("Contents", PDFRef(content->Index));
  Register(page);
  // A negative or too large index appends. With three pages, 1 inserts before the second page and
  // 7 adds a fourth.
  int at = insertIndex < 0 || insertIndex > PageCount() ? PageCount() : insertIndex;
  // The three lists run in parallel and are indexed by fPageIndex, so they must change together.
  // Page order comes from this list, not from the object numbers.
  pages.insert(pages.begin() + at, page);
  contentStreams.insert(contentStreams.begin() + at, content);
  pagesSizes.insert(pagesSizes.begin() + at, {w, h});
  fPageIndex = at;
  return at;
}

int TLXPDFBuilder::AddPage(TIOPDFPaperSize size, TLXPageLayout layout, int insertIndex) {
  int w = 0, h = 0;
  if (!LXPaperSizeToPoints(size, w, h) || w <= 0 || h <= 0) throw ELXException("PDF: paper size without dimensions");
  if (layout == lxlLandscape) std::swap(w, h);
  return AddPage(w, h, insertIndex);
}

// Opacity is reduced to 256 steps, each with one graphics state created on first use: 0.5 * 255 =
// 127.5 gives GSF127. Any later value that falls into the same step reuses the first one's exact
// opacity.
std::string TLXPDFBuilder::FillOpacity(double o) {
  int k = std::clamp((int)std::trunc(o * 255), 0, 255);
  std::string name = "GSF" + std::to_string(k);
  if (!usedFillTransps[(size_t)k]) {
    usedFillTransps[(size_t)k] = true;
    auto d = std::make_shared<TLXPDFDictionaryObject>();
    d->Add("ca", PDFReal(std::clamp(o, 0.0, 1.0)));
    fGStates->Add(name, d);
  }
  return "\n/" + name + " gs";
}

// Strokes have their own table, name prefix and key: CA applies to strokes and ca to fills, so
// setting one leaves the other as it was.
std::string TLXPDFBuilder::StrokeOpacity(double o) {
  int k = std::clamp((int)std::trunc(o * 255), 0, 255);
  std::string name = "GSS" + std::to_string(k);
  if (!usedStrokeTransps[(size_t)k]) {
    usedStrokeTransps[(size_t)k] = true;
    auto d = std::make_shared<TLXPDFDictionaryObject>();
    d->Add("CA", PDFReal(std::clamp(o, 0.0, 1.0)));
    fGStates->Add(name, d);
  }
  return "\n/" + name + " gs";
}

// Returns the font's position in the list, adding it on first use. The resource name is F plus
// that position, so the list may only grow. No font data are embedded; a viewer has to find the
// font by its BaseFont name.
int TLXPDFBuilder::FontNumber(const std::string& name) {
  for (size_t i = 0; i < fonts.size(); ++i)
    if (fonts[i] == name) return (int)i;
  fonts.push_back(name);
  auto f = std::make_shared<TLXPDFDictionaryObject>();
  f->Add("Type", PDFName("Font"));
  f->Add("Subtype", PDFName("Type1"));
  f->Add("BaseFont", PDFName(name));
  // The symbolic fonts have their own built-in encoding.
  if (!symbolic(name)) f->Add("Encoding", PDFName("WinAnsiEncoding"));
  fFonts->Add("F" + std::to_string(fonts.size() - 1), f);
  return (int)fonts.size() - 1;
}

// Takes finished stream data out of memory: into a cache in TempFolder, or straight to the output
// after StreamTo. In the second case the object needs its number and a complete dictionary
// beforehand, as later changes would not reach the file.
void TLXPDFBuilder::ParkStream(const TLXPDFStreamPtr& s) {
  if (!fDirect) {
    s->FlushToCache(TempFolder);
    return;
  }
  PutObject(*fDirect, fDirectBase, *s);
  // The data are in the file: the buffer goes back to serve the next image.
  s->databuf.clear();
  // Keeps the larger of the two buffers as scratch, so that the next image can start with room
  // already allocated.
  if (s->databuf.capacity() > fScratch.capacity()) s->databuf.swap(fScratch);
  // Swapping with an empty vector frees what is left; clear alone would keep the capacity.
  std::vector<uint8_t>().swap(s->databuf);
}

// Writes one numbered object and notes where it starts. Offsets count from base, the place of the
// PDF header, so they stay right when the document does not begin at position 0 of the stream. An
// entry of -1 means not written yet.
void TLXPDFBuilder::PutObject(TLXStream& fs, int64_t base, TLXPDFObject& o) {
  if (fWrittenAt.size() <= (size_t)o.Index) fWrittenAt.resize((size_t)o.Index + 1, -1);
  fWrittenAt[(size_t)o.Index] = fs.Position() - base;
  const std::string head = std::to_string(o.Index) + " 0 obj\n";
  if (!fs.WriteStr(head)) throw std::runtime_error("PDF: write error");
  o.Write(fs);
  if (!fs.WriteStr("\nendobj\n")) throw std::runtime_error("PDF: write error");
}

// Switches to direct writing and puts out the header at once. Refusing this after the first page
// means no image can have been parked in the cache before, and the header precedes the objects.
// SaveToStream must later get the same stream.
void TLXPDFBuilder::StreamTo(TLXStream& s) {
  if (!pages.empty() || fSaved || fDirect) throw ELXException("PDF: direct writing starts before the first page");
  fDirect = &s;
  fDirectBase = s.Position();
  if (!s.WriteStr("%PDF-1.4\n%\xC8\xD2\xF0\xFE\n")) throw std::runtime_error("PDF: write error");
}

// Starts from default parameters with only the compression set, and reports no progress.
void TLXPDFBuilder::AddImage(double x, double y, double width, double height, TLXBitmap& bmp, double rotation,
                             double opacity, TIOPDFCompression compression) {
  TIOParams p;
  p.PDF_Compression = compression;
  AddImage(x, y, width, height, bmp, rotation, opacity, p, nullptr);
}

// Adds an image object and draws it on the current page: the pixels are brought to 1-bit or RGB,
// an alpha channel becomes a separate mask object, the data are coded, and DrawXObject places the
// result. The caller's params are changed to tell what was stored, such as the bits per sample.
void TLXPDFBuilder::AddImage(double x, double y, double W, double H, TLXBitmap& src, double rotation, double opacity,
                             TIOParams& params, TProgressRec* progress) {
  RequirePage();
  if (src.IsEmpty()) throw ELXException("PDF: empty image");
  TLXBitmap converted;
  TLXBitmap* bp = &src;
  if (src.PixelFormat() != lx1g && src.PixelFormat() != lx24RGB) {
    if (!LXConvertTo(src, converted, lx24RGB, lxThreshold)) throw ELXException("PDF: image conversion failed");
    if (src.AlphaChannelOpt()) {
      auto a = std::make_unique<TLXBitmap>();
      // The alpha channel is carried over by hand, because the mask below is taken from the
      // converted bitmap.
      a->Assign(*src.AlphaChannelOpt());
      converted.ReplaceAlphaChannel(std::move(a));
    }
    bp = &converted;
  }
  TLXBitmap& bmp = *bp;
  const double bw = bmp.Width(), bh = bmp.Height();
  // A size of -1 is derived from the other side in proportion, and 0 means the image's own size.
  // For a 200 x 100 image, W = -1 with H = 50 gives W = 200 * 50 / 100 = 100. The test for two -1
  // values must come first, or the first derived side would be based on 1.
  if (W == -1 && H == -1) { W = bw; H = bh; }
  if (W == -1) W = bw * (H == 0 ? bh : std::fabs(H)) / bh;
  if (H == -1) H = bh * (W == 0 ? bw : std::fabs(W)) / bw;
  if (W == 0) W = bw;
  if (H == 0) H = bh;
  W = std::fabs(W);
  H = std::fabs(H);
  if (W <= 0) W = 1;
  if (H <= 0) H = 1;
  const double py = PageHeight() - y;
  const int iw = bmp.Width(), ih = bmp.Height();

  TLXPDFStreamPtr mask;
  // Transparency becomes an 8-bit grey image that the main image names as its SMask. It is
  // registered and parked first, so its number is known when the image dictionary is built.
  // Bilevel images get no mask.
  if (bmp.PixelFormat() == lx24RGB && bmp.HasAlphaChannel(true)) {
    mask = std::make_shared<TLXPDFStreamObject>();
    TLXBitmap* a = bmp.AlphaChannel();
    for (int r = 0; r < ih; ++r) mask->AddContent(a->GetScanline(r), (size_t)iw);
    mask->dict->items.clear();
    mask->dict->Add("Type", PDFName("XObject"));
    mask->dict->Add("Subtype", PDFName("Image"));
    mask->dict->Add("Length", PDFInt(0));
    mask->dict->Add("ColorSpace", PDFName("DeviceGray"));
    mask->dict->Add("BitsPerComponent", PDFInt(8));
    mask->dict->Add("Width", PDFInt(iw));
    mask->dict->Add("Height", PDFInt(ih));
    Register(mask);
    // The mask takes a slot in the images list too, so names skip a number: a first image with a
    // mask is drawn as lm1, not lm0.
    images.push_back(mask);
    ParkStream(mask);
  }

  auto img = std::make_shared<TLXPDFStreamObject>();
  if (fDirect) img->databuf.swap(fScratch);  // empty, with the room of the previous page's data
  TLXPDFObjectPtr filter, decodeParms;
  std::string colorSpace = "DeviceRGB";
  int bpc = 8;
  TLXLocalProgress local;
  TProgressRec& pr = progress ? *progress : local.rec;
  if (bmp.PixelFormat() == lx24RGB) {
    params.BitsPerSample = 8;
    params.SamplesPerPixel = 3;
    std::vector<uint8_t> row((size_t)iw * 3 + 1);
    auto rgbRow = [&](int r) {
      auto* s = static_cast<const TRGB*>(bmp.GetScanline(r));
      if (std::endian::native == std::endian::little && iw > 1) {
        // Four-byte moves, byte-swapped; each one's fourth byte is overwritten by the next.
        const uint8_t* b = reinterpret_cast<const uint8_t*>(s);
        // Stops before the last pixel, whose four-byte read would run past the row. With iw = 4
        // the last move reads bytes 6 to 9 of 12.
        for (int i = 0; i < iw - 1; ++i) {
          uint32_t v;
          std::memcpy(&v, b + (size_t)i * 3, 4);
          // Memory holds B G R X, which loads as 0xXXRRGGBB; swapped it is 0xBBGGRRXX, and shifted
          // 0x00BBGGRR, which is stored as R G B 0.
          v = __builtin_bswap32(v) >> 8;
          std::memcpy(&row[(size_t)i * 3], &v, 4);
        }
        const TRGB& l = s[iw - 1];
        row[(size_t)(iw - 1) * 3] = l.r;
        row[(size_t)(iw - 1) * 3 + 1] = l.g;
        row[(size_t)(iw - 1) * 3 + 2] = l.b;
        return;
      }
      for (int i = 0; i < iw; ++i) {
        row[(size_t)i * 3] = s[i].r;
        row[(size_t)i * 3 + 1] = s[i].g;
        row[(size_t)i * 3 + 2] = s[i].b;
      }
    };
    // RGB data know LZW and JPEG; with any other setting the rows are stored as they are, without
    // a filter.
    if (params.PDF_Compression == ioPDF_LZW) {
      TLXLZWEncoder enc(img->databuf);
      for (int r = 0; r < ih; ++r) {
        rgbRow(r);
        enc.Encode({row.data(), (size_t)iw * 3});
      }
      enc.Finish();
      filter = PDFName("LZWDecode");
    } else if (params.PDF_Compression == ioPDF_JPEG) {
      TLXJpegEncodeOptions o;
      LXDocumentJpegOptions(params, o);
      // Grey is the only other choice besides YCbCr. The colour space in the dictionary has to
      // match, because a grey JPEG decodes to one component per pixel and not three.
      o.ColorSpace = params.JPEG_ColorSpace == ioJPEG_GRAYLEV ? ioJPEG_GRAYLEV : ioJPEG_YCbCr;
      if (!LXJpegEncodeMem(bmp, o, img->databuf, pr)) throw ELXException("PDF: JPEG coding failed");
      filter = PDFName("DCTDecode");
      if (params.JPEG_ColorSpace == ioJPEG_GRAYLEV) colorSpace = "DeviceGray";
    } else {
      for (int r = 0; r < ih; ++r) {
        rgbRow(r);
        img->AddContent(row.data(), (size_t)iw * 3);
      }
    }
  } else {
    params.BitsPerSample = 1;
    params.SamplesPerPixel = 1;
    colorSpace = "DeviceGray";
    bpc = 1;
    // Whole bytes of a row's pixels; padding that a scanline may have beyond them is not stored.
    const size_t rb = ((size_t)iw + 7) / 8;
    // Bilevel data cannot be DCT coded: Group 3 2-D stands in, and the parameters say so.
    if (params.PDF_Compression == ioPDF_JPEG) params.PDF_Compression = ioPDF_G3FAX2D;
    switch (params.PDF_Compression) {
      case ioPDF_RLE: {
        std::vector<uint8_t> all;
        all.reserve(rb * (size_t)ih);
        for (int r = 0; r < ih; ++r) {
          auto* s = static_cast<const uint8_t*>(bmp.GetScanline(r));
          all.insert(all.end(), s, s + rb);
        }
        // The buffer gets room for twice the input plus one byte before coding, and is then cut to
        // the length that was really used.
        img->databuf.resize(all.size() * 2 + 1);
        img->databuf.resize(RunLengthEncode(all.data(), all.size(), img->databuf.data()));
        auto arr = std::make_shared<TLXPDFArrayObject>();
        arr->Add(PDFName("RunLengthDecode"));
        filter = arr;
        break;
      }
      case ioPDF_G4FAX:
      case ioPDF_G3FAX2D: {
        const bool g4 = params.PDF_Compression == ioPDF_G4FAX;
        TLXFaxEncoder enc(g4 ? lxfaxG4 : lxfaxG3_2D, iw, img->databuf);
        for (int r = 0; r < ih && !pr.IsAborting(); ++r) enc.EncodeRow(static_cast<const uint8_t*>(bmp.GetScanline(r)));
        enc.Finish();
        filter = PDFName("CCITTFaxDecode");
        auto dp = std::make_shared<TLXPDFDictionaryObject>();
        // K tells the decoder which fax scheme it meets: negative for pure two-dimensional Group
        // 4, positive for Group 3 with mixed one- and two-dimensional rows.
        dp->Add("K", PDFInt(g4 ? -1 : 1));
        dp->Add("BlackIs1", PDFBool(true));
        dp->Add("Columns", PDFInt(iw));
        dp->Add("Rows", PDFInt(ih));
        dp->Add("EndOfLine", PDFBool(false));
        dp->Add("Uncompressed", PDFBool(true));
        dp->Add("EncodedByteAlign", PDFBool(false));
        dp->Add("EndOfBlock", PDFBool(false));
        decodeParms = dp;
        break;
      }
      case ioPDF_LZW: {
        TLXLZWEncoder enc(img->databuf);
        for (int r = 0; r < ih; ++r) enc.Encode({static_cast<const uint8_t*>(bmp.GetScanline(r)), rb});
        enc.Finish();
        filter = PDFName("LZWDecode");
        break;
      }
      default:
        for (int r = 0; r < ih; ++r) img->AddContent(bmp.GetScanline(r), rb);
    }
  }
  // The entries that came with the stream object are thrown away and the image dictionary is built
  // anew. It must be complete before ParkStream, which may write it out at once.
  img->dict->items.clear();
  img->dict->Add("Type", PDFName("XObject"));
  img->dict->Add("Subtype", PDFName("Image"));
  img->dict->Add("Length", PDFInt(0));
  if (filter) img->dict->Add("Filter", filter);
  if (decodeParms) img->dict->Add("DecodeParms", decodeParms);
  img->dict->Add("ColorSpace", PDFName(colorSpace));
  img->dict->Add("BitsPerComponent", PDFInt(bpc));
  img->dict->Add("Width", PDFInt(iw));
  img->dict->Add("Height", PDFInt(ih));
  if (mask) img->dict->Add("SMask", PDFRef(mask->Index));
  Register(img);
  images.push_back(img);
  ParkStream(img);
  DrawXObject(*img, x, py, W, H, rotation, opacity);
}

// Draws an image around its centre. PDF paints an image into the unit square, and the last matrix
// acts first: shift by -0.5, scale to W x H, rotate, then move the centre into place. Rotating
// after scaling avoids skew. With x = 10, py = 780, W = 100 and H = 50 the centre lands at 60,
// 755. The surrounding q and Q keep the changes from later drawing.
void TLXPDFBuilder::DrawXObject(const TLXPDFObject& img, double x, double py, double W, double H, double rotation,
                                double opacity) {
  // The name comes from the last slot of images, so the image must have been added just before
  // this call.
  const std::string name = "lm" + std::to_string(images.size() - 1);
  std::string t = "\nq" + translateText(x + W / 2, py - H / 2) + rotationText(rotation) + "\n" + LXPDFReal(W) +
                  " 0. 0. " + LXPDFReal(H) + " 0. 0. cm" + translateText(-0.5, -0.5) + FillOpacity(opacity) + "\n/" +
                  name + " Do\nQ";
  Content()->AddContent(t);
  fXObjects->Add(name, PDFRef(img.Index));
}

// Place computes the paper and the image box, AddPage makes the new page current, and AddImage
// draws on that page; the order cannot change.
int TLXPDFBuilder::AddPageWithImage(TLXBitmap& bmp, TIOParams& params, TProgressRec* progress, int insertIndex) {
  TPlacement at = Place(bmp.Width(), bmp.Height(), params);
  int page = AddPage(at.PaperW, at.PaperH, insertIndex);
  AddImage(at.X, at.Y, at.W, at.H, bmp, 0, 1, params, progress);
  return page;
}

// Computes paper size and image box in points, with X and Y measured from the top left corner. The
// bitmap is not touched, so only its pixel size is needed.
TLXPDFBuilder::TPlacement TLXPDFBuilder::Place(int imageW, int imageH, const TIOParams& params) const {
  double pw = params.PDF_PaperWidth, ph = params.PDF_PaperHeight;
  const double m = std::max(0, params.PDF_PageMargin);
  // Without a paper size the page follows the image at 110 pixels per inch: 1100 pixels become 720
  // points, plus the margin on both sides.
  if (pw < 1 || ph < 1) {
    pw = std::nearbyint(imageW / 110.0 * 72.0) + 2 * m;
    ph = std::nearbyint(imageH / 110.0 * 72.0) + 2 * m;
  }
  // The area inside the margins keeps at least one point each way.
  const double aw = std::max(1.0, pw - 2 * m), ah = std::max(1.0, ph - 2 * m);
  const double bw = imageW, bh = imageH;
  double w = bw, h = bh;
  // The side that fills more of its area sets the scale for both. A 400 x 100 image in a 200 x 100
  // area has ratios 2 and 1, so the width decides, f is 0.5 and the result is 200 x 50.
  const bool widthDecides = bw / aw > bh / ah;
  const double deciding = widthDecides ? bw : bh, area = widthDecides ? aw : ah;
  // With lxpioShrinkOnly an image that already fits keeps one point per pixel; without it small
  // images are enlarged to fill the area.
  if (deciding > area || !(params.PDF_ImageOptions & lxpioShrinkOnly)) {
    double f = area / deciding;
    w = std::nearbyint(bw * f);
    h = std::nearbyint(bh * f);
  }
  double ox = 0, oy = 0;
  if (params.PDF_ImageOptions & lxpioCentered) {
    ox = std::trunc(aw / 2 - w / 2);
    oy = std::trunc(ah / 2 - h / 2);
  }
  return TPlacement{pw, ph, m + ox, m + oy, w, h};
}

int TLXPDFBuilder::AddPageWithLayers(std::vector<TLXPDFLayer*>& layers, TIOParams& params, TProgressRec* progress,
                                     int insertIndex) {
  return AddPageWithLayers(layers, params.PDF_PaperWidth, params.PDF_PaperHeight, params.PDF_PageMargin,
                           params.PDF_PageMargin, progress, insertIndex);
}

// Makes one page and lets the layers draw themselves on it in list order, so later ones cover
// earlier ones. Margins only matter when the paper size is missing.
int TLXPDFBuilder::AddPageWithLayers(std::vector<TLXPDFLayer*>& layers, double pw, double ph, double vm, double hm,
                                     TProgressRec* progress, int insertIndex) {
  if (layers.empty()) throw ELXException("PDF: no layers");
  if (pw <= 0 || ph <= 0) {
    // The margins are added as pixels here, before the change to points: (1080 + 2 * 10) / 110 *
    // 72 = 720.
    pw = std::nearbyint((layers[0]->Width() + 2 * hm) / 110.0 * 72.0);
    ph = std::nearbyint((layers[0]->Height() + 2 * vm) / 110.0 * 72.0);
  }
  int page = AddPage(pw, ph, insertIndex);
  const int n = (int)layers.size();
  for (int i = 0; i < n; ++i) {
    TLXPDFLayer* l = layers[(size_t)i];
    if (!l->Visible() || l->IsMask()) continue;
    // Dividing by n + 1 keeps the value below 100 even for the last layer: four layers report 0,
    // 20, 40 and 60.
    if (progress && progress->OnProgress) progress->OnProgress(progress->Sender, i * 100 / (n + 1));
    // A blank image is left out only as the first layer, where it is the background; the page
    // itself then shows through.
    if (i == 0 && l->IsBlankImage()) continue;
    l->DrawTo(*this);
  }
  return page;
}

// Writes one line of text without wrapping. y is the top of the line, and the baseline lies
// fontSize below it: on a page of 800 points, y = 100 with size 12 gives 688. Rotation turns
// around the start of the baseline. Escaping keeps parentheses and backslashes in the text from
// ending the PDF string.
void TLXPDFBuilder::AddText(double x, double y, const std::string& text, double fontSize, const std::string& fontName,
                            double rotation, TColor fillColor, double fillOpacity, TColor borderColor,
                            double borderOpacity, TLXPDFRenderingMode mode, double lineWidth) {
  RequirePage();
  const int f = FontNumber(fontName);
  const double baseline = PageHeight() - (y + fontSize);
  const std::string bytes = symbolic(fontName) ? rawBytes(text) : LXPDFWinAnsi(text);
  std::string t = "\nq" + translateText(x, baseline) + rotationText(rotation) + rgbText(fillColor, "rg") +
                  FillOpacity(fillOpacity) + rgbText(borderColor, "RG") + StrokeOpacity(borderOpacity) + "\n" +
                  LXPDFReal(lineWidth) + " w" + "\nBT\n/F" + std::to_string(f) + " " + LXPDFReal(fontSize) + " Tf\n" +
                  std::to_string((int)mode) + " Tr\n(" + LXPDFEscapeString(bytes) + ") Tj\nET\nQ";
  Content()->AddContent(t);
}

// The description is mapped to a standard font. Fill and stroke get the same colour and opacity,
// though the fill mode draws no outline.
void TLXPDFBuilder::AddText(double x, double y, const std::string& text, double fontSize, const TLXFontDesc& font,
                            double rotation, double opacity) {
  AddText(x, y, text, fontSize, StandardFontFor(font), rotation, font.Color, opacity, font.Color, opacity,
          lxpdfFillText, 1);
}

// Wraps text between left and right. Characters gather in word, and a space or line break moves
// the word to line or, when it no longer fits, emits the line first.
void TLXPDFBuilder::AddText(double left, double top, double right, double bottom, const std::string& text,
                            double fontSize, const TLXFontDesc& font, double rotation, double opacity) {
  const std::string fname = StandardFontFor(font);
  const double px = std::trunc(fontSize), width = right - left, lineHeight = px * 1.15;
  double yy = top;
  auto emit = [&](const std::string& line) {
    // Lines of blanks add nothing to the page but still move down by 1.15 times the size, so empty
    // lines in the text keep their height.
    if (line.find_first_not_of(" \t") != std::string::npos) AddText(left, yy, line, fontSize, font, rotation, opacity);
    yy += lineHeight;
  };
  auto fits = [&](const std::string& s) { return TextWidth(s, fname, px) < width; };
  std::string line, word;
  // The added space ends the last word, so after the loop only line can still hold text.
  const std::string all = text + " ";
  for (size_t i = 0; i < all.size();) {
    // One character (a whole UTF-8 sequence) at a time.
    size_t n = 1;
    unsigned char c = (unsigned char)all[i];
    // The lead byte gives the length of the sequence: 0xC3 starts two bytes, 0xE2 three and 0xF0
    // four. Splitting one would spoil both the width test and the text conversion.
    if (c >= 0xC0) n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    n = std::min(n, all.size() - i);
    std::string ch = all.substr(i, n);
    i += n;
    if (ch == " " || ch == "\r" || ch == "\n") {
      // Repeated blanks give empty words, which are skipped, so several spaces shrink to one.
      if (!word.empty() || ch == "\n") {
        std::string joined = line.empty() ? word : line + " " + word;
        if (!line.empty() && !fits(joined)) {
          emit(line);
          line = word;
        } else {
          line = joined;
        }
      }
      if (ch == "\n") {
        emit(line);
        line.clear();
      }
      word.clear();
      continue;
    }
    // A word that alone reaches the width is broken; every line takes at least one character.
    if (!word.empty() && !fits(word + ch)) {
      // The text gathered before the long word goes out first, or the order would be reversed.
      if (!line.empty()) {
        emit(line);
        line.clear();
      }
      emit(word);
      word.clear();
    }
    word += ch;
  }
  if (!line.empty()) emit(line);
  (void)bottom;
}

// Draws connected segments through the points, optionally filled. An empty list adds nothing.
void TLXPDFBuilder::AddLinePath(const std::vector<TDPoint>& pts, bool closed, TColor lineColor, double lineWidth,
                                double lineOpacity, TLXPDFEndingCap cap, bool filled, TColor fillColor,
                                double fillOpacity) {
  RequirePage();
  if (pts.empty()) return;
  // A width of 0 means the thinnest possible line in PDF, not no line. Full transparency is
  // therefore used to hide it, with black standing in for a missing colour.
  if (lineColor == clNone || lineWidth == 0) lineOpacity = 0;
  const double ph = PageHeight();
  std::string t = "\nq" + rgbText(lineColor == clNone ? clBlack : lineColor, "RG") + StrokeOpacity(lineOpacity) + "\n" +
                  LXPDFReal(lineWidth) + " w";
  t += "\n" + LXPDFReal(pts[0].X) + " " + LXPDFReal(ph - pts[0].Y) + " m ";
  for (size_t i = 1; i < pts.size(); ++i) t += LXPDFReal(pts[i].X) + " " + LXPDFReal(ph - pts[i].Y) + " l ";
  t += "\n" + std::to_string((int)cap) + " J";
  // B fills and strokes, S only strokes. Filling closes an open path by itself, but the outline
  // gets its last segment only from h.
  if (filled && fillColor != clNone) t += rgbText(fillColor, "rg") + FillOpacity(fillOpacity) + (closed ? "\nh" : "") + "\nB";
  else t += std::string(closed ? "\nh" : "") + "\nS";
  t += "\nQ";
  Content()->AddContent(t);
}

// Draws the ellipse that fits the box given by two opposite corners. Swapped corners only change
// the signs of rx and ry, and the curves trace the same shape.
void TLXPDFBuilder::AddEllipse(double x1, double y1, double x2, double y2, TColor lineColor, double lineWidth,
                               double lineOpacity, bool filled, TColor fillColor, double fillOpacity) {
  RequirePage();
  if (lineColor == clNone || lineWidth == 0) lineOpacity = 0;
  const double ph = PageHeight();
  const double X1 = x1, X2 = x2, Y1 = ph - y1, Y2 = ph - y2;
  const double cx = (X1 + X2) / 2, cy = (Y1 + Y2) / 2, rx = (X2 - X1) / 2, ry = (Y2 - Y1) / 2;
  // The usual factor for drawing a quarter circle as one cubic curve. For a box 100 wide, rx is 50
  // and the control points lie about 27.6 from the axis.
  const double k = 0.552284749831, kx = k * rx, ky = k * ry;
  auto f = [](double v) { return LXPDFReal(v); };
  std::string t = "\nq" + rgbText(lineColor == clNone ? clBlack : lineColor, "RG") + StrokeOpacity(lineOpacity) + "\n" +
                  f(lineWidth) + " w";
  // Four curves, starting and ending at the left end of the horizontal axis.
  t += "\n" + f(cx - rx) + " " + f(cy) + " m";
  t += "\n" + f(cx - rx) + " " + f(cy + ky) + " " + f(cx - kx) + " " + f(cy + ry) + " " + f(cx) + " " + f(cy + ry) + " c";
  t += "\n" + f(cx + kx) + " " + f(cy + ry) + " " + f(cx + rx) + " " + f(cy + ky) + " " + f(cx + rx) + " " + f(cy) + " c";
  t += "\n" + f(cx + rx) + " " + f(cy - ky) + " " + f(cx + kx) + " " + f(cy - ry) + " " + f(cx) + " " + f(cy - ry) + " c";
  t += "\n" + f(cx - kx) + " " + f(cy - ry) + " " + f(cx - rx) + " " + f(cy - ky) + " " + f(cx - rx) + " " + f(cy) + " c";
  if (filled && fillColor != clNone) t += rgbText(fillColor, "rg") + FillOpacity(fillOpacity) + "\nB";
  else t += "\nh\nS";
  t += "\nQ";
  Content()->AddContent(t);
}

// Formats a PDF date in local time with its distance from UTC; 0 stands for now. The sign is taken
// before labs, so an offset of -12600 seconds ends in -03'30'.
static std::string pdfDate(std::time_t when) {
  if (when == 0) when = std::time(nullptr);
  std::tm lt{};
  localtime_r(&when, &lt);
  char buf[64];
  long off = lt.tm_gmtoff;
  char sign = off >= 0 ? '+' : '-';
  off = std::labs(off);
  std::snprintf(buf, sizeof buf, "D:%04d%02d%02d%02d%02d%02d%c%02ld'%02ld'", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday,
                lt.tm_hour, lt.tm_min, lt.tm_sec, sign, off / 3600, (off % 3600) / 60);
  return buf;
}

// Completes the page tree and info, writes the objects that are still pending, then the
// cross-reference table and trailer. fSaved is set at the start, so even a save that throws cannot
// be repeated.
void TLXPDFBuilder::SaveToStream(TLXStream& fs, const std::string& title, const std::string& author,
                                 const std::string& subject, const std::string& keywords, const std::string& creator,
                                 const std::string& producer, std::time_t creationTime) {
  if (fSaved) throw ELXException("PDF: a document is saved once");
  fSaved = true;
  const std::pair<const char*, const std::string*> infoItems[] = {{"Title", &title},     {"Author", &author},
                                                                  {"Subject", &subject}, {"Keywords", &keywords},
                                                                  {"Creator", &creator}, {"Producer", &producer}};
  for (auto& it : infoItems)
    if (!it.second->empty()) info->Add(it.first, PDFStr(LXPDFTextString(*it.second)));
  const std::string date = pdfDate(creationTime);
  info->Add("CreationDate", PDFStr(date));
  info->Add("ModDate", PDFStr(date));

  // The page tree is built only now, when the number and order of pages are final. Pages and
  // catalog can still take their new entries because PutObject has not written them yet.
  auto tree = std::make_shared<TLXPDFDictionaryObject>();
  tree->Add("Type", PDFName("Pages"));
  Register(tree);
  auto kids = std::make_shared<TLXPDFArrayObject>();
  for (auto& p : pages) {
    p->Set("Parent", PDFRef(tree->Index));
    kids->Add(PDFRef(p->Index));
  }
  tree->Add("Kids", kids);
  tree->Add("Count", PDFInt((int32_t)pages.size()));
  catalog->Set("Pages", PDFRef(tree->Index));

  if (fDirect && fDirect != &fs) throw ELXException("PDF: a document written directly is saved to its own stream");
  auto put = [&](const std::string& s) {
    if (!fs.WriteStr(s)) throw std::runtime_error("PDF: write error");
  };
  const int64_t base = fDirect ? fDirectBase : fs.Position();
  if (!fDirect) put("%PDF-1.4\n%\xC8\xD2\xF0\xFE\n");
  fWrittenAt.resize(indirectObjects.size() + 1, -1);
  // Images written earlier in direct mode have an offset already and are skipped. Objects may
  // therefore stand out of number order in the file, which the table allows.
  for (auto& o : indirectObjects)
    if (fWrittenAt[(size_t)o->Index] < 0) PutObject(fs, base, *o);
  const int64_t xref = fs.Position() - base;
  const size_t n = indirectObjects.size();
  // The count includes entry 0, the head of the free list, with its fixed generation 65535.
  std::string x = "xref\n0 " + std::to_string(n + 1) + "\n0000000000 65535 f \n";
  for (auto& o : indirectObjects) {
    char e[32];
    // Each entry must be exactly 20 bytes, including the blank before the line end, because
    // readers find entries by multiplying.
    std::snprintf(e, sizeof e, "%010lld 00000 n \n", (long long)fWrittenAt[(size_t)o->Index]);
    x += e;
  }
  std::random_device rd;
  char id[40];
  // Four random 32-bit values make a 16-byte identifier. It appears twice in the trailer because
  // the first and current identifiers of a new file are the same.
  std::snprintf(id, sizeof id, "%08x%08x%08x%08x", rd(), rd(), rd(), rd());
  x += "trailer\n<< /Size " + std::to_string(n + 1) + "\n/Root 1 0 R\n/Info " + std::to_string(info->Index) +
       " 0 R\n/ID [<" + id + "> <" + id + ">]>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  put(x);
}

// Returns false when the file cannot be created or flushed; errors while writing come out of
// SaveToStream as exceptions.
bool TLXPDFBuilder::SaveToFile(const std::string& fileName, const std::string& title, const std::string& author,
                               const std::string& subject, const std::string& keywords, const std::string& creator,
                               const std::string& producer, std::time_t creationTime) {
  TLXFileStream f(fileName, fmCreate);
  if (!f.IsOpen()) return false;
  SaveToStream(f, title, author, subject, keywords, creator, producer, creationTime);
  return f.Flush();
}
