// The PDF entry of the codec table (writing only).
#include "codecs/codec_api.h"
#include "codecs/pdf/pdf_read.h"
#include "codecs/pdf/pdf_builder.h"

namespace {
void save(TLXPDFBuilder& b, TLXStream& s, const TIOParams& p) {
  b.SaveToStream(s, p.PDF_Title, p.PDF_Author, p.PDF_Subject, p.PDF_Keywords, p.PDF_Creator, p.PDF_Producer, 0);
}

bool writeOne(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr) {
  try {
    TLXPDFBuilder b;
    b.AddPageWithImage(bmp, params, &pr);
    save(b, s, params);
    pr.Report(1.0);
    return !pr.IsAborting();
  } catch (const std::exception& e) {
    pr.Fail(e.what());
    return false;
  }
}

bool writeMulti(TLXStream& s, TLXImageSource& src, TProgressRec& pr) {
  try {
    TLXPDFBuilder b;
    TIOParams first;
    const int n = src.Count();
    if (n == 0) { pr.Fail("PDF: no images"); return false; }
    // Pages go straight into the output as they come: nothing is parked and copied again.
    b.StreamTo(s);
    TLXBitmap bmp;  // reused: pages of one size keep its pixels
    for (int i = 0; i < n && !pr.IsAborting(); ++i) {
      TIOParams p;
      TLXCodedImage coded;
      if (src.GetCoded(i, coded, p) && TLXPDFBuilder::CanKeepCoded(coded, p)) {
        // Stored as the source holds it: no decoding, no loss.
        if (i == 0) first = p;
        b.AddPageWithCoded(coded, p);
      } else {
        p = TIOParams();
        if (!src.GetImage(i, bmp, p)) { pr.Fail("PDF: image " + std::to_string(i) + " unavailable"); return false; }
        if (i == 0) first = p;
        b.AddPageWithImage(bmp, p, &pr);
      }
      pr.per1 = 0;
      pr.per2 = 100.0 * (i + 1) / n;
      pr.Report(0);
    }
    save(b, s, first);
    return !pr.IsAborting();
  } catch (const std::exception& e) {
    pr.Fail(e.what());
    return false;
  }
}
}  // namespace

void LXRegisterPdfCodec() {
  TLXCodec c;
  c.FileType = fmtPDF;
  c.Name = "Adobe PDF";
  c.Extensions = "PDF;PDFA;EPDF";
  c.Caps = lxcMultiFrameRead | lxcMultiFrameWrite | lxcNoImageNeeded;
  c.PrepareForWrite = [](TLXBitmap& b, TIOParams&) { LXPrepareAs1or24(b); };
  c.Write = writeOne;
  c.WriteMulti = writeMulti;
#ifdef LUMIVEX_HAVE_POPPLER
  c.Read = PDFReadPage;
  c.Count = PDFCountPages;
  // Found by content only where pages can be read.
  c.SniffPriority = 500;
  c.Sniff = [](const TLXSniffData& d) { return d.Eq(0, "%PDF-"); };
#endif
  LXRegisterCodec(c);
}
