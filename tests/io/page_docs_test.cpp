// PDF and PostScript documents written one page at a time, checked with qpdf, pdfinfo and gs.
#include "codecs/codec_api.h"
#include "io/lumivex_io.h"
#include "model/bitmap.h"
#include "../common/run_tool.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// Each test drives a TLumivexIO through one document: create, then fill the component's bitmap and
// save it as a page, then close. The fixture gives every test a folder of its own and helpers that
// paint a page, count pages with outside tools and read the raw bytes. Pages are judged from the
// closed file, since the target appears only at close. The later tests break the usual order with
// an aborted page, a close without pages and a component destroyed while documents are open.
class PageDocs : public ::testing::Test {
protected:
  void SetUp() override {
    // Process id and test name together keep test processes that run side by side out of each
    // other's folders.
    fDir = fs::temp_directory_path() / ("lxdocs" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(fDir);
  }
  void TearDown() override { fs::remove_all(fDir); }
  std::string P(const std::string& n) const { return (fDir / n).string(); }
  static void Image(TLumivexIO& io, int w, int h, TLXPixelFormat pf, int seed) {
    TLXBitmap& b = io.Bitmap();
    // Painting always happens in lx24RGB, because the pixel setter below writes that layout;
    // another format is reached by converting afterwards. Seeds 0, 1 and 2 give red 0, 70 and 140,
    // so pages differ.
    b.Allocate(w, h, lx24RGB);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) b.SetPixels_lx24RGB(x, y, TRGB{uint8_t(seed * 70), uint8_t(y * 4), uint8_t(x * 3)});
    if (pf != lx24RGB) b.SetPixelFormat(pf);
  }
  static int PdfPages(const std::string& f) {
    ToolRun r = RunTool("pdfinfo '" + f + "'");
    // Without a "Pages:" line the result is -1, which no expected count matches. Otherwise the
    // number is parsed after the six characters of the label.
    const size_t at = r.out.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(r.out.substr(at + 6));
  }
  // Pages Ghostscript renders without an error.
  static int GsPages(const std::string& f, const std::string& dir) {
    ToolRun r = RunTool("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r20 -o '" + dir + "/p%d.png' '" + f + "'");
    if (r.status != 0) return -1;
    // Counts p1.png, p2.png and so on up to the first gap, so the folder must hold no images from
    // an earlier rendering.
    int n = 0;
    while (fs::exists(dir + "/p" + std::to_string(n + 1) + ".png")) ++n;
    return n;
  }
  static std::string Read(const std::string& f) {
    // Binary mode keeps the CR LF pairs that the end-of-file check compares.
    std::ifstream in(f, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path fDir;
};
}  // namespace

TEST_F(PageDocs, ThreePdfPagesMakeOneValidDocument) {
  TLumivexIO io;
  const std::string f = P("three.pdf");
  ASSERT_TRUE(io.CreatePDFFile(f));
  EXPECT_FALSE(fs::exists(f));  // written only at Close
  const TLXPixelFormat formats[] = {lx24RGB, lx8g, lx1g};
  for (int i = 0; i < 3; ++i) {
    Image(io, 40 + 10 * i, 30, formats[i], i);
    ASSERT_TRUE(io.SaveToPDF()) << io.LastError();
  }
  EXPECT_EQ(io.PDFPageCount(), 3);
  // lx8g went out as colour and stays so.
  ASSERT_TRUE(io.ClosePDFFile()) << io.LastError();
  // The streamed message is evaluated only on failure, so qpdf normally runs once.
  EXPECT_EQ(RunTool("qpdf --check '" + f + "'").status, 0) << RunTool("qpdf --check '" + f + "'").out;
  EXPECT_EQ(PdfPages(f), 3);
  EXPECT_FALSE(io.ClosePDFFile());  // nothing open any more
  EXPECT_FALSE(io.SaveToPDF());
}

TEST_F(PageDocs, ThreePostScriptPagesRenderInGhostscript) {
  TLumivexIO io;
  const std::string f = P("three.ps");
  ASSERT_TRUE(io.CreatePSFile(f));
  for (int i = 0; i < 3; ++i) {
    Image(io, 30, 20 + 10 * i, i == 2 ? lx1g : lx24RGB, i);
    ASSERT_TRUE(io.SaveToPS()) << io.LastError();
  }
  ASSERT_TRUE(io.ClosePSFile()) << io.LastError();
  const std::string ps = Read(f);
  // The five blanks after the number belong to the match, so the padding of the count is checked
  // too.
  EXPECT_NE(ps.find("%%Pages: 3     "), std::string::npos);
  for (const char* page : {"%%Page: 1 1", "%%Page: 2 2", "%%Page: 3 3"}) EXPECT_NE(ps.find(page), std::string::npos) << page;
  // Seven bytes: five for %%EOF and two for CR LF.
  EXPECT_EQ(ps.substr(ps.size() - 7), "%%EOF\r\n");
  EXPECT_EQ(GsPages(f, fDir.string()), 3);
}

TEST_F(PageDocs, AnAbortedPageLeavesTheDocumentCloseable) {
  for (const bool pdf : {true, false}) {
    SCOPED_TRACE(pdf ? "PDF" : "PostScript");
    TLumivexIO io;
    const std::string f = P(pdf ? "abort.pdf" : "abort.ps");
    ASSERT_TRUE(pdf ? io.CreatePDFFile(f) : io.CreatePSFile(f));
    Image(io, 64, 48, lx24RGB, 0);
    ASSERT_TRUE(pdf ? io.SaveToPDF() : io.SaveToPS());
    // The second page is aborted as soon as its work starts (as Escape would).
    struct AbortAtStart : TLXIOViewSink {
      TLumivexIO* io = nullptr;
      void WorkCode(int code) override { if (code == 2) io->SetAborting(true); }
      void Refresh() override {}
    } sink;
    // The pointer must be set before the sink is attached, because the callback dereferences it.
    sink.io = &io;
    io.SetViewSink(&sink);
    Image(io, 64, 48, lx24RGB, 1);
    io.Params().PDF_Compression = ioPDF_JPEG;
    EXPECT_FALSE(pdf ? io.SaveToPDF() : io.SaveToPS());
    // The flag is still set here and the test never clears it, so the third save succeeds only if
    // an abort does not carry over.
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(pdf ? io.PDFPageCount() : io.PSPageCount(), 1);
    // Detached so that the next save is not aborted as well, and because the sink is destroyed
    // before io at the end of the round.
    io.SetViewSink(nullptr);
    Image(io, 32, 24, lx24RGB, 2);
    ASSERT_TRUE(pdf ? io.SaveToPDF() : io.SaveToPS()) << io.LastError();
    ASSERT_TRUE(pdf ? io.ClosePDFFile() : io.ClosePSFile()) << io.LastError();
    if (pdf) {
      EXPECT_EQ(RunTool("qpdf --check '" + f + "'").status, 0);
      EXPECT_EQ(PdfPages(f), 2);
    } else {
      const std::string ps = Read(f);
      EXPECT_NE(ps.find("%%Pages: 2     "), std::string::npos);
      // The aborted page uses up no number: the third save becomes page 2.
      EXPECT_EQ(ps.find("%%Page: 3 3"), std::string::npos);
      // A fresh folder, as GsPages counts whatever images it finds.
      const fs::path sub = fDir / "gs";
      fs::create_directories(sub);
      EXPECT_EQ(GsPages(f, sub.string()), 2);
    }
  }
}

TEST_F(PageDocs, NothingReplacesTheTargetUntilAGoodClose) {
  const std::string f = P("keep.pdf");
  { std::ofstream(f) << "old"; }
  {
    TLumivexIO io;
    ASSERT_TRUE(io.CreatePDFFile(f));
    EXPECT_FALSE(io.ClosePDFFile());  // no pages: nothing written
    EXPECT_EQ(Read(f), "old");
    ASSERT_TRUE(io.CreatePSFile(P("keep.ps")));
    EXPECT_FALSE(io.ClosePSFile());
    EXPECT_FALSE(fs::exists(P("keep.ps")));
  }
  // A document still open when the component goes is closed then.
  {
    TLumivexIO io;
    ASSERT_TRUE(io.CreatePDFFile(f));
    ASSERT_TRUE(io.CreatePSFile(P("left.ps")));
    Image(io, 20, 20, lx24RGB, 0);
    ASSERT_TRUE(io.SaveToPDF());
    ASSERT_TRUE(io.SaveToPS());
  }
  EXPECT_EQ(PdfPages(f), 1);
  EXPECT_NE(Read(P("left.ps")).find("%%EOF"), std::string::npos);
  // No temporary files are left behind.
  int others = 0;
  // A leading dot marks a leftover; each match adds 1 to the count.
  for (auto& e : fs::directory_iterator(fDir)) others += e.path().filename().string()[0] == '.';
  EXPECT_EQ(others, 0);
  // An unwritable folder fails at Create.
  TLumivexIO io;
  EXPECT_FALSE(io.CreatePDFFile(P("missing/x.pdf")));
  EXPECT_FALSE(io.LastError().empty());
  EXPECT_FALSE(io.CreatePSFile(P("missing/x.ps")));
}
