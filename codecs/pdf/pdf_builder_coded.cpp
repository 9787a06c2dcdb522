// Pages whose image data are stored as the source file holds them.
#include "codecs/pdf/pdf_builder.h"

bool TLXPDFBuilder::CanKeepCoded(const TLXCodedImage& c, const TIOParams& p) {
  if (c.Kind != TLXCodedImage::lxcJPEG || c.Data.empty() || c.Width <= 0 || c.Height <= 0) return false;
  // Grey and colour only: four-component data are read through the colour conversion of the
  // decoder (ink inversion, YCCK, profiles), which a reader of the PDF would not apply alike.
  if (c.Components != 1 && c.Components != 3) return false;
  // Kept when the save asks for DCT coding or for no compression in particular.
  return !c.CompressionChosen || p.PDF_Compression == ioPDF_JPEG;
}

int TLXPDFBuilder::AddPageWithCoded(TLXCodedImage& c, TIOParams& params, int insertIndex) {
  if (!CanKeepCoded(c, params)) throw ELXException("PDF: these data cannot be kept as they are");
  const TPlacement at = Place(c.Width, c.Height, params);
  const int page = AddPage(at.PaperW, at.PaperH, insertIndex);
  auto img = std::make_shared<TLXPDFStreamObject>();
  img->databuf.swap(c.Data);
  img->dict->items.clear();
  img->dict->Add("Type", PDFName("XObject"));
  img->dict->Add("Subtype", PDFName("Image"));
  img->dict->Add("Length", PDFInt(0));
  img->dict->Add("Filter", PDFName("DCTDecode"));
  img->dict->Add("ColorSpace", PDFName(c.Components == 1 ? "DeviceGray" : "DeviceRGB"));
  img->dict->Add("BitsPerComponent", PDFInt(8));
  img->dict->Add("Width", PDFInt(c.Width));
  img->dict->Add("Height", PDFInt(c.Height));
  params.BitsPerSample = 8;
  params.SamplesPerPixel = c.Components;
  Register(img);
  images.push_back(img);
  ParkStream(img);
  DrawXObject(*img, at.X, PageHeight() - at.Y, at.W, at.H, 0, 1);
  return page;
}
