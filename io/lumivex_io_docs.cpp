// TLumivexIO's PDF and PostScript documents written one page at a time.
#include "codecs/pdf/pdf_builder.h"
#include "codecs/postscript/ps_writer.h"
#include "io/lumivex_io.h"
#include "io/safe_save.h"

// Each document is a pair, a builder or writer plus its TLXSafeFile, set together and dropped
// together. A document counts as open while pdf or ps is non-null. The struct itself, once made by
// Docs(), outlives the documents, so fDocs being set does not mean that one is open.
struct TLumivexIO::PageDocs {
  // PDF: pages are collected by the builder and written at Close.
  std::unique_ptr<TLXPDFBuilder> pdf;
  std::unique_ptr<TLXSafeFile> pdfFile;
  std::string pdfName;
  // PostScript: pages go straight into the temporary file.
  std::unique_ptr<TLXSafeFile> psFile;
  std::unique_ptr<TLXPSDocument> ps;
  std::string psName;
};

// Defined here, where PageDocs is a complete type: the header only declares the struct, and
// deleting an incomplete type would not run its destructor.
void TLumivexIO::PageDocsCloser::operator()(PageDocs* d) const { delete d; }

void TLumivexIO::CloseDocuments() {
  if (!fDocs) return;
  if (fDocs->pdf) ClosePDFFile();
  if (fDocs->ps) ClosePSFile();
}

TLumivexIO::PageDocs& TLumivexIO::Docs() {
  if (!fDocs) fDocs.reset(new PageDocs);
  return *fDocs;
}

int TLumivexIO::PDFPageCount() const { return fDocs && fDocs->pdf ? fDocs->pdf->PageCount() : 0; }
int TLumivexIO::PSPageCount() const { return fDocs && fDocs->ps ? fDocs->ps->Pages : 0; }

bool TLumivexIO::CreatePDFFile(const std::string& fileName) {
  // The previous PDF is closed first, and ClearError comes after it, so an error from that close
  // is not taken for one of the new document. PageDocs is filled only once the file has opened, so
  // a failure here leaves no PDF open.
  ClosePDFFile();
  ClearError();
  fAborting.store(false);
  if (fileName.empty()) { Fail("no file name"); return false; }
  auto file = std::make_unique<TLXSafeFile>(fileName);
  std::string err;
  if (!file->Open(err)) { Fail(err); return false; }
  PageDocs& d = Docs();
  d.pdf = std::make_unique<TLXPDFBuilder>();
  d.pdfFile = std::move(file);
  d.pdfName = fileName;
  return true;
}

bool TLumivexIO::SaveToPDF() {
  ClearError();
  fAborting.store(false);
  if (!fDocs || !fDocs->pdf) { Fail("no PDF document is open"); return false; }
  ValidateBitmap(true);
  PrepareForSave(fmtPDF);
  TProgressRec pr = MakeProgress();
  std::string why;
  pr.ErrorText = &why;
  StartWork(2);
  bool ok = false;
  // Tells whether AddPageWithImage failed before or after it appended its page. With 2 pages
  // before and 3 after a failure, index 2 is removed; with still 2, nothing is.
  const int pagesBefore = fDocs->pdf->PageCount();
  try {
    fDocs->pdf->AddPageWithImage(*fBitmap, Params(), &pr);
    ok = !pr.IsAborting();
  } catch (const std::exception& e) {
    pr.Fail(e.what());
  }
  // A page whose image failed half-way goes again, so the document holds only good pages.
  if (!ok && fDocs->pdf->PageCount() > pagesBefore) fDocs->pdf->RemovePage(fDocs->pdf->PageCount() - 1);
  if (!ok) Fail(why.empty() ? "PDF page failed" : why);
  FinishWork(3);
  return ok;
}

bool TLumivexIO::ClosePDFFile() {
  if (!fDocs || !fDocs->pdf) return false;
  PageDocs& d = *fDocs;
  bool ok = false;
  std::string err;
  if (d.pdf->PageCount() == 0) {
    Fail("the PDF document has no pages");
  } else {
    try {
      // Title, author and the other document fields are read now, not in CreatePDFFile, so values
      // set between pages still count.
      const TIOParams& p = Params();
      d.pdf->SaveToStream(d.pdfFile->Stream(), p.PDF_Title, p.PDF_Author, p.PDF_Subject, p.PDF_Keywords, p.PDF_Creator,
                          p.PDF_Producer, 0);
      ok = d.pdfFile->Commit(err);
      if (!ok) Fail(err);
    } catch (const std::exception& e) {
      Fail(e.what());
    }
  }
  // Builder and file go even when writing failed.
  d.pdf.reset();
  d.pdfFile.reset();
  if (ok) Params().Filename = d.pdfName;
  d.pdfName.clear();
  return ok;
}

bool TLumivexIO::CreatePSFile(const std::string& fileName) {
  ClosePSFile();
  ClearError();
  fAborting.store(false);
  if (fileName.empty()) { Fail("no file name"); return false; }
  auto file = std::make_unique<TLXSafeFile>(fileName);
  std::string err;
  if (!file->Open(err)) { Fail(err); return false; }
  // PageDocs takes over the file and the document only after PSBeginDocument has returned. If it
  // throws, the local file object is destroyed and no PostScript document is open.
  try {
    auto doc = PSBeginDocument(file->Stream(), Params());
    PageDocs& d = Docs();
    d.psFile = std::move(file);
    d.ps = std::move(doc);
    d.psName = fileName;
  } catch (const std::exception& e) {
    Fail(e.what());
    return false;
  }
  return true;
}

bool TLumivexIO::SaveToPS() {
  ClearError();
  fAborting.store(false);
  if (!fDocs || !fDocs->ps) { Fail("no PostScript document is open"); return false; }
  ValidateBitmap(true);
  PrepareForSave(fmtPS);
  TProgressRec pr = MakeProgress();
  std::string why;
  pr.ErrorText = &why;
  StartWork(2);
  PageDocs& d = *fDocs;
  bool ok = false;
  try {
    ok = PSAddPage(*d.ps, d.psFile->Stream(), *fBitmap, pr, Params());
  } catch (const std::exception& e) {
    pr.Fail(e.what());
  }
  // Whatever a failed page wrote lies past the document's end: cut it off.
  if (!ok) d.psFile->Stream().SetSize(d.ps->EndPos);
  if (!ok) Fail(why.empty() ? "PostScript page failed" : why);
  FinishWork(3);
  return ok;
}

bool TLumivexIO::ClosePSFile() {
  if (!fDocs || !fDocs->ps) return false;
  PageDocs& d = *fDocs;
  bool ok = false;
  std::string err;
  if (d.ps->Pages == 0) {
    Fail("the PostScript document has no pages");
  } else {
    try {
      PSEndDocument(d.ps, d.psFile->Stream());
      // Sets the end of the file to where PSEndDocument stopped, so bytes left beyond that point
      // do not reach the committed file.
      d.psFile->Stream().SetSize(d.psFile->Stream().Position());
      ok = d.psFile->Commit(err);
      if (!ok) Fail(err);
    } catch (const std::exception& e) {
      Fail(e.what());
    }
  }
  // Both go whatever the outcome, so a failed close ends the document too and cannot be repeated.
  d.ps.reset();
  d.psFile.reset();
  if (ok) Params().Filename = d.psName;
  d.psName.clear();
  return ok;
}
