// The kind of a failure travels beside its message: damaged, cut short, not handled, refused by
// the limits, stopped by the user; and both engines forget it with the message on success.
#include "io/lumivex_io.h"
#include "io/lumivex_mio.h"
#include "model/global_settings.h"
#include "model/container/multibitmap.h"
#include "test_tools.h"
#include <filesystem>
#include <gtest/gtest.h>

using namespace lxtest;
namespace fs = std::filesystem;

namespace {

// One damaged file and the kind its load must report. The test expects each load to fail, so Ok
// has no place in this table.
struct CorpusCase {
  const char* path;
  TLXResult want;
};

// Damaged third-party files whose fault is known from their names and the tools' reports.
const CorpusCase kCorpus[] = {
    {"png/bad/hippopotamus.regular.truncated.png", TLXResult::Incomplete},
    {"png/bad/truncated_image.png", TLXResult::Incomplete},
    {"png/bad/libpng_crashers_huge_tEXt_chunk.png", TLXResult::Incomplete},
    {"jpeg/bad/peacock.progressive.truncated.jpeg", TLXResult::Incomplete},
    {"jpeg/bad/libvips_truncated.jpg", TLXResult::Incomplete},
    {"bmp/bad/pal4rlecut.bmp", TLXResult::Incomplete},
    {"bmp/bad/shortfile.bmp", TLXResult::Incomplete},
    {"dicom/bad/MR_truncated.dcm", TLXResult::Incomplete},
    {"dicom/bad/rtplan_truncated.dcm", TLXResult::Incomplete},
    {"tiff/bad/crash-0da013a13571cc8eb457a39fee8db18f8a3c7127.tif", TLXResult::Incomplete},
    {"bmp/bad/badplanes.bmp", TLXResult::Invalid},
    {"bmp/bad/badrle.bmp", TLXResult::Invalid},
    {"png/bad/libpng_crashers_badadler.png", TLXResult::Invalid},
    {"png/bad/pngsuite_xc1n0g08.png", TLXResult::Invalid},
    {"jpeg/bad/oss-fuzz-36829.jpeg", TLXResult::Invalid},
    {"tiff/bad/crash-2020-10-test.tif", TLXResult::Invalid},
    {"gif/bad/decompression_bomb.gif", TLXResult::Incomplete},
    {"gif/bad/issue_2811.gif", TLXResult::Invalid},
    {"gif/bad/zero_width.gif", TLXResult::Invalid},
    {"bmp/bad/reallybig.bmp", TLXResult::NoMemory},
    {"bmp/bad/Bad_width.bmp", TLXResult::NoMemory},
    {"tiff/bad/clusterfuzz-testcase-minimized-fuzzer_script_tiff-5026894169374720.tif", TLXResult::Unsupported},
    {"png/bad/pngsuite_xs1n0g01.png", TLXResult::Unsupported},  // signature damaged: no format claims it
};

TEST(ResultCode, DamagedCorpusFilesReportTheirKind) {
  for (const auto& c : kCorpus) {
    const std::string f = CorpusPath(c.path);
    // A missing corpus file is passed over silently, so the test also succeeds where no corpus is
    // installed.
    if (!fs::exists(f)) continue;
    TLumivexIO io;
    // Type 0 leaves the format to detection, so a file whose signature is damaged fails before any
    // reader is chosen.
    EXPECT_FALSE(io.LoadFromFile(f, TIOFileType(0))) << c.path;
    // Kinds are compared by name so that a failure prints a word and not a number. The std::string
    // makes the comparison go by content, where two char pointers would be compared by address.
    EXPECT_EQ(LXResultName(io.LastResult()), std::string(LXResultName(c.want))) << c.path << ": " << io.LastError();
    EXPECT_FALSE(io.LastError().empty()) << c.path;
  }
}

// Set keepsRows to false for formats that deliver nothing from a partial file; the size check is
// then left out.
struct CutCase {
  const char* path;
  int keepPercent;  // of the file's bytes
  bool keepsRows = true;
};

// Good files cut short: the read fails as incomplete, and what was decoded stays in the bitmap
// at the file's size (an icon entry is all or nothing).
const CutCase kCut[] = {
    {"bmp/g/pal8.bmp", 66},         {"bmp/g/rgb24.bmp", 50},
    {"png/pngsuite/basn2c08.png", 66},       {"jpeg/Channel_digital_image_CMYK_color_no_profile.jpg", 66},
    {"dicom/CT_small.dcm", 80},     {"tiff/gray8-zip-pc.tif", 40},
    {"tiff/gray16-lzw-pc.tif", 50}, {"ico/black_and_white.ico", 66, false},
};

TEST(ResultCode, CutFilesAreIncompleteAndKeepTheirRows) {
  TempDir t;
  for (const auto& c : kCut) {
    const std::string src = CorpusPath(c.path);
    if (!fs::exists(src)) continue;
    TLumivexIO whole;
    // The whole file must load first. That proves the damage comes from the cut, and it supplies
    // the expected size and the format for the second read.
    ASSERT_TRUE(whole.LoadFromFile(src, TIOFileType(0))) << c.path << ": " << whole.LastError();
    EXPECT_EQ(whole.LastResult(), TLXResult::Ok) << c.path;
    std::vector<uint8_t> bytes = ReadBytes(src);
    // Multiplying before dividing keeps the integer result exact enough: 1000 bytes at 66 percent
    // leave 660, while 66 / 100 taken first would give 0.
    bytes.resize(bytes.size() * c.keepPercent / 100);
    const std::string cut = t.File(fs::path(c.path).filename().string());
    ASSERT_TRUE(WriteBytes(cut, bytes));
    TLumivexIO io;
    // The format found in the whole file is passed on, so the outcome depends on the reader and
    // not on what detection makes of a shortened file.
    EXPECT_FALSE(io.LoadFromFile(cut, whole.Params().FileType)) << c.path;
    EXPECT_EQ(LXResultName(io.LastResult()), std::string("incomplete")) << c.path << ": " << io.LastError();
    if (!c.keepsRows) continue;
    // Only the dimensions are compared. The pixels of the missing part are not checked.
    EXPECT_EQ(io.Bitmap().Width(), whole.Bitmap().Width()) << c.path;
    EXPECT_EQ(io.Bitmap().Height(), whole.Bitmap().Height()) << c.path;
  }
}

// A one-entry icon whose 8 x 8 bitmap header says `bits` bits per pixel and `compression`.
std::vector<uint8_t> iconWith(int bits, int compression) {
  // The 6-byte icon header announces one image, and the directory entry starts at byte 6 with
  // width 8, height 8, one plane and the bit depth.
  std::vector<uint8_t> d = {0, 0, 1, 0, 1, 0, 8, 8, 0, 0, 1, 0, (uint8_t)bits, 0};
  auto le32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) d.push_back(uint8_t(v >> (8 * i))); };
  // 40 bytes of bitmap header, 8 * 8 * 4 = 256 of pixels and 8 * 4 = 32 of mask rows make 328. The
  // pixel area is sized for 32 bits whatever `bits` says.
  le32(40 + 8 * 8 * 4 + 8 * 4);  // entry size
  // The image data follows the header and the single entry: 6 + 16 = 22.
  le32(22);                      // entry offset
  // The height is 16 for an 8-row icon, because the bitmap header in an icon counts the colour
  // rows and the mask rows together.
  le32(40), le32(8), le32(16);
  d.insert(d.end(), {1, 0, (uint8_t)bits, 0});
  le32((uint32_t)compression);
  for (int i = 0; i < 6; ++i) le32(0);
  d.resize(d.size() + 8 * 8 * 4 + 8 * 4, 0x40);
  return d;
}

// Small files made to show one kind each.
TEST(ResultCode, MadeFilesReportTheirKind) {
  TempDir t;
  TLXBitmap b;
  MakePicture(b, 16, 8, 0);
  TIOParams p;
  std::vector<uint8_t> bmp;
  ASSERT_TRUE(Encode(fmtBMP, b, p, bmp));
  std::vector<uint8_t> oddCompression = bmp;
  // Byte 30 is the low byte of the compression field: 14 bytes of file header plus 16 into the
  // info header.
  oddCompression[30] = 9;  // no such BMP compression
  // The first row is the control: it shows that iconWith() makes a loadable icon, so the refusals
  // of the next two come from the depth or compression that was changed.
  const struct {
    const char* name;
    std::vector<uint8_t> data;
    TLXResult want;
  } cases[] = {
      {"a.ico", iconWith(32, 0), TLXResult::Ok},
      {"b.ico", iconWith(7, 0), TLXResult::Unsupported},
      {"c.ico", iconWith(8, 1), TLXResult::Unsupported},
      {"d.bmp", oddCompression, TLXResult::Unsupported},
  };
  for (const auto& c : cases) {
    WriteBytes(t.File(c.name), c.data);
    TLumivexIO io;
    EXPECT_EQ(io.LoadFromFile(t.File(c.name)), c.want == TLXResult::Ok) << c.name << ": " << io.LastError();
    EXPECT_EQ(LXResultName(io.LastResult()), std::string(LXResultName(c.want))) << c.name << ": " << io.LastError();
  }
}

TEST(ResultCode, LimitsAndAllocationsReportNoMemory) {
  TempDir t;
  TLXBitmap b;
  MakePicture(b, 64, 48, 0);
  TIOParams p;
  std::vector<uint8_t> png;
  ASSERT_TRUE(Encode(fmtPNG, b, p, png));
  const std::string f = t.File("pic.png");
  WriteBytes(f, png);
  // The limits are global and this is a reference to them, so every change here affects all later
  // loads in the program until it is undone.
  TLXReadLimits& lim = LXGlobalSettings().Limits;
  const TLXReadLimits saved = lim;
  // Puts the limits back however the test is left, so a tightened limit cannot spill into other
  // tests. It holds the live limits by reference and the saved ones by value.
  struct Restore {
    TLXReadLimits& l;
    TLXReadLimits v;
    ~Restore() { l = v; }
  } restore{lim, saved};

  // The picture is 64 wide, so a limit of 32 refuses it on its dimensions.
  lim.MaxWidth = 32;  // the header is refused before anything is allocated
  TLumivexIO io;
  EXPECT_FALSE(io.LoadFromFile(f, fmtPNG));
  EXPECT_EQ(io.LastResult(), TLXResult::NoMemory) << io.LastError();
  lim = saved;

  // 64 * 48 = 3072 pixels need more than 1024 bytes even at one byte each, while the dimensions
  // are within the restored limits.
  lim.MaxLoadBytes = 1024;  // the allocation itself goes over the load budget
  EXPECT_FALSE(io.LoadFromFile(f, fmtPNG));
  EXPECT_EQ(io.LastResult(), TLXResult::NoMemory) << io.LastError();
  lim = saved;

  // A success afterwards forgets the kind together with the message.
  EXPECT_TRUE(io.LoadFromFile(f, fmtPNG)) << io.LastError();
  EXPECT_EQ(io.LastResult(), TLXResult::Ok);
  EXPECT_TRUE(io.LastError().empty());
}

TEST(ResultCode, EachReaderTellsALimitFromDamage) {
  TempDir t;
  TLXBitmap b;
  MakePicture(b, 64, 48, 0);
  TLXReadLimits& lim = LXGlobalSettings().Limits;
  const TLXReadLimits saved = lim;
  for (TIOFileType fmt : {fmtBMP, fmtPNG, fmtGIF, fmtPCX, fmtDCX, fmtTGA, fmtPXM, fmtWBMP, fmtICO, fmtDICOM, fmtJPEG, fmtTIFF}) {
    TIOParams p;
    std::vector<uint8_t> data;
    // A format that cannot be encoded here is passed over, so the list may name more formats than
    // are tested.
    if (!Encode(fmt, b, p, data)) continue;  // no writer in this build
    const std::string f = t.File("limit" + std::to_string(fmt));
    WriteBytes(f, data);
    // The limit holds for the load alone and is lifted before the checks, so a failing check
    // cannot leave it in force. The picture was encoded earlier, at its full width of 64.
    lim.MaxWidth = 32;
    TLumivexIO io;
    const bool ok = io.LoadFromFile(f, fmt);
    lim = saved;
    EXPECT_FALSE(ok) << fmt;
    // Every reader has to give the same answer here. One that reported its refused header as
    // invalid would tell the user that a good file is damaged.
    EXPECT_EQ(LXResultName(io.LastResult()), std::string("no memory")) << fmt << ": " << io.LastError();
  }
}

TEST(ResultCode, StoppedReadsAreAborted) {
  TempDir t;
  TLXBitmap b;
  MakePicture(b, 300, 200, 0);
  TIOParams p;
  // Formats whose readers give up on the abort flag by different paths.
  for (TIOFileType fmt : {fmtBMP, fmtPNG, fmtTIFF, fmtPCX}) {
    std::vector<uint8_t> data;
    ASSERT_TRUE(Encode(fmt, b, p, data)) << fmt;
    const std::string f = t.File("pic" + std::to_string(fmt));
    WriteBytes(f, data);
    TLumivexIO io;
    io.OnProgress = [](TLumivexIO* s, int per) {
      // Waiting for a percentage above 0 lets the read get under way first, so the stop arrives in
      // the middle of the work. The reader must report progress at least once before it ends for
      // this to take effect.
      if (per > 0) s->SetAborting(true);
    };
    EXPECT_FALSE(io.LoadFromFile(f, fmt)) << fmt;
    EXPECT_EQ(LXResultName(io.LastResult()), std::string("aborted")) << fmt << ": " << io.LastError();
  }
}

TEST(ResultCode, UnknownContentAndMissingFiles) {
  TempDir t;
  const std::string text = t.File("notes.bin");
  // Neither the 200 equal bytes nor the .bin name points to a format, which counts as unsupported
  // and not as damage.
  WriteBytes(text, std::vector<uint8_t>(200, 'x'));
  TLumivexIO io;
  EXPECT_FALSE(io.LoadFromFile(text));
  EXPECT_EQ(io.LastResult(), TLXResult::Unsupported) << io.LastError();
  EXPECT_FALSE(io.LoadFromFile(t.File("absent.png")));
  // A missing file is reported as invalid, although its extension names a format that can be read.
  EXPECT_EQ(io.LastResult(), TLXResult::Invalid) << io.LastError();
}

TEST(ResultCode, MultiImageEngineCarriesTheFramesKind) {
  TempDir t;
  const std::string src = CorpusPath("tiff/gray8-zip-pc.tif");
  if (!fs::exists(src)) GTEST_SKIP() << "corpus file missing";
  std::vector<uint8_t> bytes = ReadBytes(src);
  // The same 40 percent cut as in the table for the single-image engine, so both engines are held
  // to the same answer.
  bytes.resize(bytes.size() * 40 / 100);
  const std::string cut = t.File("cut.tif");
  WriteBytes(cut, bytes);
  TLXMultiBitmap list;
  TLumivexMIO mio(&list);
  EXPECT_FALSE(mio.LoadFromFile(cut, fmtTIFF));
  EXPECT_EQ(LXResultName(mio.LastResult()), std::string("incomplete")) << mio.LastError();

  // A success afterwards forgets the kind.
  TLXMultiBitmap list2;
  TLumivexMIO mio2(&list2);
  // The failure is provoked on this object on purpose: without it, the Ok below could simply be
  // the initial state.
  EXPECT_FALSE(mio2.LoadFromFile(cut, fmtTIFF));
  EXPECT_TRUE(mio2.LoadFromFile(src, fmtTIFF)) << mio2.LastError();
  EXPECT_EQ(mio2.LastResult(), TLXResult::Ok);
}

}  // namespace
