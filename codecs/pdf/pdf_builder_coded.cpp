// Pages whose image data are stored as the source file holds them.
#include "codecs/pdf/pdf_builder.h"

namespace {

// Whether the save's compression lets these data be kept: the same coding, or none asked for.
bool compressionAllows(const TLXCodedImage& c, const TIOParams& p) {
  if (!c.CompressionChosen) return true;
  switch (c.Kind) {
    case TLXCodedImage::lxcJPEG: return p.PDF_Compression == ioPDF_JPEG;
    case TLXCodedImage::lxcLZW: return p.PDF_Compression == ioPDF_LZW;
    // K below 0 is Group 4; 0 and above count as ioPDF_G3FAX2D here, so K = -1 needs ioPDF_G4FAX.
    case TLXCodedImage::lxcCCITT: return p.PDF_Compression == (c.FaxK < 0 ? ioPDF_G4FAX : ioPDF_G3FAX2D);
    default: return false;  // Deflate is never asked for by name
  }
}

// Adds the entries for horizontal differencing (predictor 2) and otherwise hands dp back
// untouched, so a null stays null and no DecodeParms is written. Columns must match the row width,
// as the reader restarts the differences at each row.
TLXPDFObjectPtr predictorParms(const TLXCodedImage& c, TLXPDFDictPtr dp) {
  if (c.Predictor == 2) {
    if (!dp) dp = std::make_shared<TLXPDFDictionaryObject>();
    dp->Add("Predictor", PDFInt(2));
    dp->Add("Colors", PDFInt(c.Components));
    dp->Add("BitsPerComponent", PDFInt(c.BitsPerComponent));
    dp->Add("Columns", PDFInt(c.Width));
  }
  return dp;
}

// The image dictionary of the coded data.
void describe(TLXPDFStreamObject& img, const TLXCodedImage& c) {
  const int rows = c.Height;
  auto& d = *img.dict;
  // Drops the Length the constructor put in, so the key is not there twice.
  d.items.clear();
  d.Add("Type", PDFName("XObject"));
  d.Add("Subtype", PDFName("Image"));
  // A placeholder: Write replaces the value of an existing Length entry but adds none, so the
  // entry must be here.
  d.Add("Length", PDFInt(0));
  TLXPDFObjectPtr parms;
  switch (c.Kind) {
    case TLXCodedImage::lxcJPEG: d.Add("Filter", PDFName("DCTDecode")); break;
    case TLXCodedImage::lxcFlate:
      d.Add("Filter", PDFName("FlateDecode"));
      parms = predictorParms(c, nullptr);
      break;
    case TLXCodedImage::lxcLZW: {
      d.Add("Filter", PDFName("LZWDecode"));
      auto dp = std::make_shared<TLXPDFDictionaryObject>();
      dp->Add("EarlyChange", PDFInt(1));
      parms = predictorParms(c, dp);
      break;
    }
    case TLXCodedImage::lxcCCITT: {
      d.Add("Filter", PDFName("CCITTFaxDecode"));
      auto dp = std::make_shared<TLXPDFDictionaryObject>();
      dp->Add("K", PDFInt(c.FaxK));
      dp->Add("Columns", PDFInt(c.Width));
      dp->Add("Rows", PDFInt(rows));
      dp->Add("BlackIs1", PDFBool(c.FaxBlackIs1));
      if (c.FaxByteAlign) dp->Add("EncodedByteAlign", PDFBool(true));
      parms = dp;
      break;
    }
    default: break;
  }
  if (parms) d.Add("DecodeParms", parms);
  d.Add("ColorSpace", PDFName(c.Components == 1 ? "DeviceGray" : "DeviceRGB"));
  d.Add("BitsPerComponent", PDFInt(c.BitsPerComponent));
  d.Add("Width", PDFInt(c.Width));
  d.Add("Height", PDFInt(rows));
  // Decode [1 0] inverts the samples: in one-bit grey, 0 shows as white and 1 as black.
  if (c.MinIsWhite) {
    auto dec = std::make_shared<TLXPDFArrayObject>();
    dec->Add(PDFInt(1));
    dec->Add(PDFInt(0));
    d.Add("Decode", dec);
  }
}

}  // namespace

bool TLXPDFBuilder::CanKeepCoded(const TLXCodedImage& c, const TIOParams& p) {
  if (c.Width <= 0 || c.Height <= 0) return false;
  if (c.Data.empty()) return false;
  switch (c.Kind) {
    case TLXCodedImage::lxcJPEG:
      // Grey and colour only: four-component data are read through the colour conversion of the
      // decoder (ink inversion, YCCK, profiles), which a reader of the PDF would not apply alike.
      if (c.Components != 1 && c.Components != 3) return false;
      break;
    case TLXCodedImage::lxcCCITT:
      if (c.Components != 1 || c.BitsPerComponent != 1) return false;
      break;
    case TLXCodedImage::lxcFlate:
    case TLXCodedImage::lxcLZW:
      if ((c.Components != 1 && c.Components != 3) || (c.BitsPerComponent != 8 && c.BitsPerComponent != 1)) return false;
      // Differenced data are kept at 8 bits only; one-bit Flate or LZW must have predictor 1.
      if (c.Predictor != 1 && !(c.Predictor == 2 && c.BitsPerComponent == 8)) return false;
      break;
    default: return false;
  }
  return compressionAllows(c, p);
}

int TLXPDFBuilder::AddPageWithCoded(TLXCodedImage& c, TIOParams& params, int insertIndex) {
  // Checked before AddPage, so a refusal leaves no empty page behind.
  if (!CanKeepCoded(c, params)) throw ELXException("PDF: these data cannot be kept as they are");
  const TPlacement at = Place(c.Width, c.Height, params);
  const int page = AddPage(at.PaperW, at.PaperH, insertIndex);
  params.BitsPerSample = c.BitsPerComponent;
  params.SamplesPerPixel = c.Components;
  auto img = std::make_shared<TLXPDFStreamObject>();
  // Takes the bytes over without a copy. c.Data is left empty, so the same object would be refused
  // a second time; describe needs only its other fields.
  img->databuf.swap(c.Data);
  describe(*img, c);
  Register(img);
  images.push_back(img);
  // With StreamTo the image goes out as it is added, so its dictionary and object number must be
  // ready by now.
  ParkStream(img);
  // Turns a distance from the top into a page coordinate: Y 100 on a page 842 high gives 742.
  DrawXObject(*img, at.X, PageHeight() - at.Y, at.W, at.H, 0, 1);
  return page;
}
