// The PostScript entry of the codec table (writing only).
#include "codecs/codec_api.h"
#include "codecs/postscript/ps_writer.h"

namespace {
// The writer reports stream failures by throwing; here a std::exception becomes a failed progress
// and a false result instead of reaching the caller.
bool writeOne(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr) {
  try {
    return PSWriteImage(s, bmp, params, pr);
  } catch (const std::exception& e) {
    pr.Fail(e.what());
    return false;
  }
}

bool writeMulti(TLXStream& s, TLXImageSource& src, TProgressRec& pr) {
  try {
    const int n = src.Count();
    if (n <= 0) { pr.Fail("PostScript: no images"); return false; }
    TLXBitmap bmp;
    TIOParams p;
    if (!src.GetImage(0, bmp, p)) { pr.Fail("PostScript: image 0 unavailable"); return false; }
    // Image 0 is fetched before the document is opened because its parameters supply the title and
    // the paper size in the header.
    auto doc = PSBeginDocument(s, p);
    bool ok = true;
    for (int i = 0; ok && i < n && !pr.IsAborting(); ++i) {
      if (i > 0) {
        TIOParams q;
        if (!src.GetImage(i, bmp, q)) { pr.Fail("PostScript: image " + std::to_string(i) + " unavailable"); ok = false; break; }
        p = q;
      }
      ok = PSAddPage(*doc, s, bmp, pr, p);
    }
    // The trailer is written even after a failed or aborted page, so the pages already added still
    // form a finished document; the result is false all the same.
    PSEndDocument(doc, s);
    return ok && !pr.IsAborting();
  } catch (const std::exception& e) {
    pr.Fail(e.what());
    return false;
  }
}
}  // namespace

void LXRegisterPsCodec() {
  TLXCodec c;
  c.FileType = fmtPS;
  c.Name = "PostScript";
  c.Extensions = "PS;EPS";
  c.Caps = lxcMultiFrameWrite;
  c.PrepareForWrite = [](TLXBitmap& b, TIOParams&) { LXPrepareAs1or24(b); };
  c.Write = writeOne;
  c.WriteMulti = writeMulti;
  LXRegisterCodec(c);
}
