// Registration of the TIFF codec in the codec table.
#include "codecs/tiff/tiff_codec.h"
#include "codecs/common/tiff_ifd.h"
#include "codecs/common/sniff_tiff.h"
#include "codecs/tiff/tiff_write.h"
#include "platform/file_replace.h"

// Writes a single-page file at the stream's current position. Where the page's directory lands is
// not known beforehand, so the header goes out with offset 0 and field keeps the place of that
// offset; once LXTIFFWritePage has filled w.IFD, the real value is patched in. The last seek
// leaves the stream at its end after the patch.
bool TIFFWriteNewFile(TLXStream& s, TLXBitmap& bmp, TIOParams& p, TProgressRec& pr) {
  const int64_t base = s.Position();
  const bool little = p.TIFF_ByteOrder != ioBigEndian, big = p.TIFF_BigTIFF;
  uint64_t field;
  if (!LXTIFFWriteHeader(s, little, big, 0, &field)) { pr.Fail("write error"); return false; }
  TLXTIFFPageWritten w;
  if (!LXTIFFWritePage(s, base, little, big, bmp, p, pr, w)) return false;
  if (!LXTIFFPatchOffset(s, base, field, w.IFD, little, big)) { pr.Fail("write error"); return false; }
  s.Seek(0, soEnd);
  pr.Report(100);
  return true;
}

// Writes the images as a chain of pages: field is first the header's offset slot and then, after
// each page, that page's own slot for the next directory, so a new page is linked by patching the
// one before it.
bool TIFFWriteMulti(TLXStream& s, TLXImageSource& src, TProgressRec& pr) {
  const int n = src.Count();
  if (n <= 0) { pr.Fail("no images to write"); return false; }
  const int64_t base = s.Position();
  bool little = true, big = false;
  uint64_t field = 0;
  // One bitmap for every page: pages of the same size and format reuse its pixels instead of
  // mapping (and faulting in) fresh memory per page.
  TLXBitmap bmp;
  for (int i = 0; i < n; ++i) {
    TIOParams p;
    if (!src.GetImage(i, bmp, p)) { pr.Fail("image " + std::to_string(i) + " cannot be had"); return false; }
    // The first image's parameters settle byte order and BigTIFF for the whole file, since one
    // header serves all pages.
    if (i == 0) {
      little = p.TIFF_ByteOrder != ioBigEndian;
      big = p.TIFF_BigTIFF;
      if (!LXTIFFWriteHeader(s, little, big, 0, &field)) { pr.Fail("write error"); return false; }
    }
    TLXLocalProgress lp;
    // Each page gets a progress record of its own, so its percentages do not mix with the
    // per-image ones reported to pr, while the caller's Aborting, when set, is still passed on.
    // The page's error text must therefore be carried over to pr below.
    lp.rec.Aborting = pr.Aborting ? pr.Aborting : lp.rec.Aborting;
    TLXTIFFPageWritten w;
    if (!LXTIFFWritePage(s, base, little, big, bmp, p, lp.rec, w)) {
      pr.Fail(lp.error.empty() ? "cannot write page " + std::to_string(i) : lp.error);
      return false;
    }
    if (!LXTIFFPatchOffset(s, base, field, w.IFD, little, big)) { pr.Fail("write error"); return false; }
    field = w.NextField;
    // The next page is appended, so the stream must be back at its end after the patch.
    s.Seek(0, soEnd);
    if (!pr.Report(100.0 * (i + 1) / n)) return false;
  }
  return true;
}

namespace {
// Builds the edited file in memory, then replaces the stream's content with it.
template <class F>
bool editStream(TLXStream& s, TProgressRec& pr, F build) {
  TLXMemoryStream out;
  // A negative result means failure: the content of s is not replaced, and no message is added
  // here, so build has to report the reason itself. Zero passes.
  const int n = build(s, out);
  if (n < 0) return false;
  if (!LXReplaceStreamContents(s, 0, out.Data(), out.Size())) { pr.Fail("write error"); return false; }
  return true;
}

}  // namespace

void LXRegisterTIFFCodec() {
  TLXCodec c;
  c.FileType = fmtTIFF;
  c.Name = "TIFF Image";
  c.Extensions = "TIFF;TIF;FAX;G3F;G3N";
  c.Caps = lxcMultiFrameRead | lxcMultiFrameWrite;
  c.CaptionExtensions = 3;
  c.StreamMagic = "TIFF";
  // After HD Photo and camera raw, which share the shell; a DICOM preamble holding a TIFF
  // header is DICOM's.
  c.SniffPriority = 220;
  c.Sniff = [](const TLXSniffData& d) {
    return d.Size > 20 && !d.Eq(128, "DICM") && LXSniffTIFFShape(d) == TLXTIFFShape::Image;
  };
  c.Read = [](TLXStream& s, TLXBitmap& bmp, TIOParams& p, TProgressRec& pr, bool paramsOnly) {
    int numi = 0;
    return TIFFReadPage(s, &bmp, numi, p, pr, paramsOnly);
  };
  c.Write = [](TLXStream& s, TLXBitmap& bmp, TIOParams& p, TProgressRec& pr) { return TIFFWriteNewFile(s, bmp, p, pr); };
  c.Count = [](TLXStream& s) { return TIFFCountPages(s); };
  c.ReadHeaders = TIFFReadHeaders;
  c.WriteMulti = [](TLXStream& s, TLXImageSource& src, TProgressRec& pr) { return TIFFWriteMulti(s, src, pr); };
  c.InsertFrame = [](TLXStream& s, TLXBitmap& bmp, TIOParams& p, TProgressRec& pr) {
    return editStream(s, pr, [&](TLXStream& in, TLXStream& out) { return TIFFInsertPage(in, out, p.ImageIndex, bmp, p, pr); });
  };
  c.ReplaceFrame = [](TLXStream& s, TLXBitmap& bmp, TIOParams& p, TProgressRec& pr) {
    return editStream(s, pr, [&](TLXStream& in, TLXStream& out) { return TIFFReplacePage(in, out, p.ImageIndex, bmp, p, pr); });
  };
  c.DeleteFrame = [](TLXStream& s, int index, TProgressRec& pr) {
    return editStream(s, pr, [&](TLXStream& in, TLXStream& out) { return TIFFDeletePages(in, out, {index}, pr); });
  };
  c.CopyFrames = [](TLXStream& in, TLXStream& out, const std::vector<int>& order, TProgressRec& pr) {
    // Zero copied pages is a failure here, unlike in editStream.
    return TIFFCopyPages(in, out, order, pr) > 0;
  };
  c.AppendMulti = [](TLXStream& s, TLXImageSource& src, TProgressRec& pr) {
    return editStream(s, pr, [&](TLXStream& in, TLXStream& out) {
      // Each round writes cur plus one page to next, which then takes cur's place. The stream's
      // content is replaced only after all images are in, so an image that fails midway leaves it
      // as it was.
      TLXMemoryStream cur;
      in.SetPosition(0);
      cur.CopyFrom(in, -1);
      int n = 0;
      for (int i = 0; i < src.Count(); ++i) {
        TLXBitmap bmp;
        TIOParams p;
        if (!src.GetImage(i, bmp, p)) { pr.Fail("image " + std::to_string(i) + " cannot be had"); return -1; }
        TLXMemoryStream next;
        n = TIFFInsertPage(cur, next, 1 << 30, bmp, p, pr);
        if (n < 0) return -1;
        cur = std::move(next);
      }
      cur.SetPosition(0);
      out.CopyFrom(cur, -1);
      return n;
    });
  };
  // Added with |= because Caps already holds the multi-frame bits set above.
  c.Caps |= lxcHeaderOnlyRead;
  LXRegisterCodec(c);
}
