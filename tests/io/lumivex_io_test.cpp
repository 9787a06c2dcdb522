// TLumivexIO: format choice, frame names, failures, safe saves, stream headers, progress and
// abort, asynchronous work, text forms.
#include "io/bitmap_io.h"
#include "io/lumivex_io.h"
#include "platform/hash.h"
#include "test_tools.h"
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using namespace lxtest;
namespace fs = std::filesystem;

namespace {

// The content is BMP whatever the name says, which lets a test give the file a misleading
// extension. Returns the full path.
std::string writeSample(const TempDir& t, const std::string& name, int w = 40, int h = 30) {
  TLXBitmap b;
  MakePicture(b, w, h, 0);
  TIOParams p;
  std::vector<uint8_t> out;
  EXPECT_TRUE(Encode(fmtBMP, b, p, out));
  WriteBytes(t.File(name), out);
  return t.File(name);
}

// Counts the direct entries of the folder, so a temporary file left behind by a save shows up as
// one too many.
int filesIn(const std::string& dir) {
  int n = 0;
  for (auto& e : fs::directory_iterator(dir)) { (void)e; ++n; }
  return n;
}

TEST(LumivexIO, FrameSuffixSplitsOnlyWhenTheNameIsNoFile) {
  TempDir t;
  const std::string f = writeSample(t, "pic.bmp");
  TLumivexIO io;
  // No file is called pic.bmp::0, so the suffix is read as frame 0 and Filename keeps only the
  // real path.
  ASSERT_TRUE(io.LoadFromFile(f + "::0", TIOFileType(0))) << io.LastError();
  EXPECT_EQ(io.Params().Filename, f);
  EXPECT_EQ(io.Params().ImageIndex, 0);
  // A file whose own name ends in ::digits is loaded as it is.
  fs::copy_file(f, t.File("odd.bmp::7"));
  ASSERT_TRUE(io.LoadFromFile(t.File("odd.bmp::7"), TIOFileType(0))) << io.LastError();
  EXPECT_EQ(io.Params().Filename, t.File("odd.bmp::7"));
  EXPECT_FALSE(io.LoadFromFile(f + "::x", TIOFileType(0)));  // not digits: a missing file
}

TEST(LumivexIO, UnknownAndMissingFilesFail) {
  TempDir t;
  WriteBytes(t.File("junk.dat"), std::vector<uint8_t>(300, 0x42));
  TLumivexIO io;
  int finished = 0;
  // The counter runs over the three file loads below, so even an empty name must report its end
  // once. The null buffer is tried after the count is checked.
  io.OnFinishWork = [&](TLumivexIO*) { ++finished; };
  EXPECT_FALSE(io.LoadFromFile(t.File("junk.dat"), TIOFileType(0)));
  EXPECT_TRUE(io.Aborting());
  EXPECT_EQ(io.Params().FileType, fmtUnknown);
  EXPECT_EQ(io.LastError(), "unknown file format");
  EXPECT_FALSE(io.LoadFromFile(t.File("none.bmp"), TIOFileType(0)));
  // This is the system's own text for ENOENT, so the reason for a failed open must reach
  // LastError.
  EXPECT_NE(io.LastError().find("No such file"), std::string::npos);
  EXPECT_FALSE(io.LoadFromFile("", TIOFileType(0)));
  EXPECT_EQ(finished, 3);
  EXPECT_FALSE(io.LoadFromBuffer(nullptr, 10));
  EXPECT_TRUE(io.Aborting());
}

TEST(LumivexIO, FormatsWithoutACodecFailCleanly) {
  // A placeable metafile header: detected, registered, but not readable in this build.
  std::vector<uint8_t> wmf(64, 0);
  // The four bytes are the placeable key 0x9AC6CDD7, low byte first. The standard header follows
  // at byte 22 with type 1 and a header size of 9 words.
  wmf[0] = 0xD7; wmf[1] = 0xCD; wmf[2] = 0xC6; wmf[3] = 0x9A;
  wmf[22] = 1; wmf[24] = 9;
  TLumivexIO io;
  EXPECT_FALSE(io.LoadFromBuffer(wmf.data(), (int64_t)wmf.size()));
  EXPECT_NE(io.LastError().find("not active"), std::string::npos) << io.LastError();
  // Photoshop documents are read, not written.
  TLXBitmap b(4, 4, lx24RGB);
  TLumivexIO saver(b);
  TLXMemoryStream m;
  EXPECT_FALSE(saver.SaveToStream(m, fmtPSD));
  EXPECT_NE(saver.LastError().find("not active"), std::string::npos) << saver.LastError();
}

TEST(LumivexIO, ExtensionFirstThenContent) {
  TempDir t;
  const std::string f = writeSample(t, "really_bmp.png");
  TLumivexIO io;
  // The extension suggests PNG but the data is BMP, so the load has to go on to the content after
  // the extension misleads it.
  EXPECT_TRUE(io.LoadFromFile(f, true)) << io.LastError();
  EXPECT_EQ(io.Params().FileType, fmtBMP);
  EXPECT_TRUE(io.LoadFromFileAuto(f));
  EXPECT_EQ(io.Bitmap().Width(), 40);
}

TEST(LumivexIO, SaveFormatFallsBackToJpeg) {
  if (!LXCanWriteFormat(fmtJPEG)) GTEST_SKIP() << "no JPEG writer in this build";
  TempDir t;
  TLumivexIO io;
  MakePicture(io.Bitmap(), 20, 10, 0);
  // Neither the 0 nor the extension names a format, which leaves the JPEG fallback. The reader
  // below can then learn the format only from the content.
  ASSERT_TRUE(io.SaveToFile(t.File("out.xyz"), 0)) << io.LastError();
  TLumivexIO r;
  ASSERT_TRUE(r.LoadFromFile(t.File("out.xyz"), TIOFileType(0)));
  EXPECT_EQ(r.Params().FileType, fmtJPEG);
}

TEST(LumivexIO, FailedSaveLeavesThePreviousFile) {
  TempDir t;
  const std::string target = t.File("keep.bmp");
  // Five bytes that are no BMP at all: if the save touched the target in place, even partly, the
  // comparison would show it.
  const std::vector<uint8_t> before = {1, 2, 3, 4, 5};
  WriteBytes(target, before);
  TLumivexIO io;
  MakePicture(io.Bitmap(), 64, 64, 0);
  // Waits for progress above zero, so the abort hits a save that is already under way rather than
  // one that has not begun.
  io.OnProgress = [](TLumivexIO* s, int per) { if (per > 0) s->SetAborting(true); };
  EXPECT_FALSE(io.SaveToFile(target, fmtBMP));
  EXPECT_EQ(ReadBytes(target), before);
  EXPECT_EQ(filesIn(t.Path()), 1) << "the temporary file must be gone";
  // A format that cannot be written in this build fails the same way.
  TLumivexIO io2;
  MakePicture(io2.Bitmap(), 8, 8, 0);
  EXPECT_FALSE(io2.SaveToFile(target, fmtPSD));
  EXPECT_EQ(ReadBytes(target), before);
  EXPECT_EQ(filesIn(t.Path()), 1);
  // A successful save replaces it and keeps its permissions.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  TLumivexIO ok;
  MakePicture(ok.Bitmap(), 8, 8, 0);
  ASSERT_TRUE(ok.SaveToFile(target, 0)) << ok.LastError();
  // The permissions were narrowed to owner read and write before the save. A newly created file
  // would normally get wider ones from the umask, so they must be carried over to the replacement.
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // 54 bytes are the 14-byte file header and the 40-byte info header of a BMP; anything above that
  // means that more than headers was written.
  EXPECT_GT(ReadBytes(target).size(), 54u);
  EXPECT_FALSE(ok.SaveToFile(t.File("no/such/dir/x.bmp"), 0));
  EXPECT_FALSE(ok.LastError().empty());
}

TEST(LumivexIO, EmptyBitmapSaveIsMisuse) {
  TLumivexIO io;
  TLXMemoryStream m;
  // An empty bitmap is the caller's mistake, so it throws, unlike the failures above that return
  // false and set LastError.
  EXPECT_THROW(io.SaveToStream(m, fmtBMP), ELXException);
}

TEST(LumivexIO, StreamHeadersRoundTrip) {
  for (TIOFileType t : {fmtTIFF, fmtJPEG, fmtPCX}) {
    if (!LXCanWriteFormat(t) || !LXCanReadFormat(t)) continue;
    TLumivexIO io;
    io.StreamHeaders = true;
    MakePicture(io.Bitmap(), 24, 16, 0);
    TLXMemoryStream m;
    ASSERT_TRUE(io.SaveToStream(m, t)) << t << ": " << io.LastError();
    // The end is noted before seven foreign bytes are appended. The load must stop exactly here,
    // so that a caller can store other data after an image in the same stream.
    const int64_t end = m.Size();
    const uint8_t trailer[7] = {9, 9, 9, 9, 9, 9, 9};
    m.Write(trailer, 7);
    const char* magic = t == fmtTIFF ? "TIFF" : t == fmtJPEG ? "JFIF" : "PCX2";
    EXPECT_EQ(std::string((const char*)m.Data(), 4), magic);
    EXPECT_EQ(m.Data()[4], 0);
    // Writing left the position at the end, and loading starts from the current position.
    m.SetPosition(0);
    TLumivexIO r;
    r.StreamHeaders = true;
    ASSERT_TRUE(r.LoadFromStream(m, 0)) << t << ": " << r.LastError();
    EXPECT_EQ(r.Params().FileType, t);
    EXPECT_EQ(r.Bitmap().Width(), 24);
    EXPECT_EQ(m.Position(), end) << t;
  }
  // A header whose length runs past the data is refused.
  std::vector<uint8_t> h = {'T', 'I', 'F', 'F', 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 'I', 'I', 42, 0};
  // In the bytes above, the length field FF FF 00 00 reads as 65535 with the low byte first, while
  // only four bytes of data follow it.
  TLumivexIO r;
  r.StreamHeaders = true;
  TLXMemoryStream m(h.data(), (int64_t)h.size());
  EXPECT_FALSE(r.LoadFromStream(m, fmtTIFF));
}

TEST(LumivexIO, AbortFromTheFirstProgressCall) {
  TempDir t;
  const std::string f = writeSample(t, "a.bmp", 50, 200);
  TLumivexIO io;
  int finished = 0, calls = 0;
  // Only the first call asks for the abort; the load must then fail by itself, without being asked
  // again at each later report.
  io.OnProgress = [&](TLumivexIO* s, int) { if (++calls == 1) s->SetAborting(true); };
  io.OnFinishWork = [&](TLumivexIO*) { ++finished; };
  EXPECT_FALSE(io.LoadFromFile(f, TIOFileType(0)));
  // An aborted load still reports its end, and exactly once, so code waiting for OnFinishWork is
  // not left hanging.
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(io.Params().FileType, fmtUnknown);
  // Progress is whole percent, each value once, ending at 100.
  std::vector<int> seen;
  TLumivexIO io2;
  io2.OnProgress = [&](TLumivexIO*, int p) { seen.push_back(p); };
  ASSERT_TRUE(io2.LoadFromFile(f, TIOFileType(0)));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 100);
  // Strictly greater, so a repeated value fails the test just as a step back does.
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);
}

TEST(LumivexIO, AsynchronousLoadsRunInOrder) {
  TempDir t;
  std::vector<std::string> files;
  // Each file has its own width, 30 to 33, so the list of widths shows the order in which the
  // loads ran.
  for (int i = 0; i < 4; ++i) files.push_back(writeSample(t, "f" + std::to_string(i) + ".bmp", 30 + i, 20));
  TLXBitmap target;
  // The bitmap belongs to the test: asynchronous work needs one from outside, as the component
  // with its own bitmap at the end shows.
  TLumivexIO io(target);
  io.SetAsyncMode(true);
  std::vector<int> widths;
  std::thread::id worker;
  // The handler runs on the worker thread. The plain vector needs no lock because the loads run
  // one after another and the test reads it only after WaitThreads.
  io.OnFinishWork = [&](TLumivexIO* s) {
    widths.push_back(s->Bitmap().Width());
    worker = std::this_thread::get_id();
  };
  // In this mode true means that the work was accepted, not that the image was loaded; the aborted
  // load further down returns true as well.
  for (auto& f : files) EXPECT_TRUE(io.LoadFromFile(f, TIOFileType(0)));
  io.WaitThreads(false);
  EXPECT_EQ(io.AsyncRunning(), 0);
  EXPECT_EQ(widths, (std::vector<int>{30, 31, 32, 33}));
  EXPECT_NE(worker, std::this_thread::get_id());
  EXPECT_EQ(target.Width(), 33);
  // Aborting from the first progress report still finishes the work.
  int finished = 0;
  // The handlers are exchanged only after WaitThreads has returned, when no worker can be calling
  // them.
  io.OnFinishWork = [&](TLumivexIO*) { ++finished; };
  io.OnProgress = [](TLumivexIO* s, int) { s->SetAborting(true); };
  EXPECT_TRUE(io.LoadFromFile(files[0], TIOFileType(0)));
  io.WaitThreads(false);
  EXPECT_TRUE(io.Aborting());
  EXPECT_EQ(finished, 1);
  // A component with its own bitmap works synchronously.
  TLumivexIO own;
  own.SetAsyncMode(true);
  EXPECT_TRUE(own.LoadFromFile(files[1], TIOFileType(0)));
  // There is no WaitThreads before this check: the load must be complete by the time LoadFromFile
  // returns.
  EXPECT_EQ(own.Bitmap().Width(), 31);
}

TEST(LumivexIO, CodecExceptionsBecomeFailures) {
  // A stand-in reader in the entry of a format no other case here uses (the entry keeps its
  // name, so the registry still lists the format).
  const TLXCodec* before = LXFindCodec(fmtWBMP);
  // A copy, not the pointer, because the entry is about to be replaced and must be restored at the
  // end.
  TLXCodec saved = before ? *before : TLXCodec{};
  TLXCodec c = saved;
  c.FileType = fmtWBMP;
  int mode = 0;
  // The reader holds references to locals of this test, so it must not stay registered after the
  // test returns. The checks below are EXPECTs so that the restoring lines are reached even when
  // one fails.
  c.Read = [&](TLXStream&, TLXBitmap&, TIOParams&, TProgressRec&, bool) -> bool {
    if (mode == 0) throw std::runtime_error("boom");
    if (mode == 1) throw std::bad_alloc();
    throw ELXException("misuse");
  };
  LXRegisterCodec(c);
  std::vector<uint8_t> d(64, 1);
  TLumivexIO io;
  int finished = 0;
  io.OnFinishWork = [&](TLumivexIO*) { ++finished; };
  // Naming the format sends the load straight to the replaced entry; 64 equal bytes would give
  // detection nothing to go by.
  EXPECT_FALSE(io.LoadFromBuffer(d.data(), 64, fmtWBMP));
  EXPECT_EQ(io.LastError(), "decoder error: boom");
  mode = 1;
  EXPECT_FALSE(io.LoadFromBuffer(d.data(), 64, fmtWBMP));
  EXPECT_EQ(io.LastError(), "out of memory");
  mode = 2;
  // Ordinary exceptions become a false result with a message, but ELXException signals misuse and
  // passes through to the caller. OnFinishWork is still called on the way out, hence three calls
  // in total.
  EXPECT_THROW(io.LoadFromBuffer(d.data(), 64, fmtWBMP), ELXException);
  EXPECT_EQ(finished, 3);
  // If no entry existed, the saved one is a default and needs its type set to replace the throwing
  // reader.
  saved.FileType = fmtWBMP;
  LXRegisterCodec(saved);
}

TEST(LumivexIO, HeaderOnlyReadingDecodesNoPixels) {
  TempDir t;
  const std::string f = writeSample(t, "h.bmp", 41, 17);
  TLumivexIO io;
  ASSERT_TRUE(io.ParamsFromFile(f, TIOFileType(0)));
  EXPECT_TRUE(io.Bitmap().IsEmpty());
  EXPECT_EQ(io.Params().Width, 41);
  EXPECT_EQ(io.Params().Height, 17);
  EXPECT_EQ(io.Params().Filename, f);
  TIOParams p;
  // TIOParams can read a file's parameters by itself, with no component or bitmap.
  ASSERT_TRUE(p.Read(f));
  EXPECT_EQ(p.Width, 41);
  EXPECT_EQ(p.FileTypeStr(), "Windows Bitmap (BMP v3)");
  // The same object still holds the BMP values of the read before, so a failed read has to reset
  // the type rather than leave the old one.
  EXPECT_FALSE(p.Read(t.File("missing.bmp")));
  EXPECT_EQ(p.FileType, fmtUnknown);
}

TEST(LumivexIO, AdjustDpiMakesPixelsSquare) {
  TLumivexIO io;
  io.Bitmap().Allocate(100, 50, lx24RGB, 0);
  io.Params().Width = 100;
  io.Params().Height = 50;
  io.Params().DpiX = 200;
  io.Params().DpiY = 100;
  // At 200 by 100 dpi a pixel is twice as tall as it is wide. The height grows to 50 * 200 / 100 =
  // 100 rows, the width stays, and both resolutions end at 200.
  io.AdjustDPI();
  EXPECT_EQ(io.Bitmap().Width(), 100);
  EXPECT_EQ(io.Bitmap().Height(), 100);
  EXPECT_EQ(io.Params().DpiY, 200);
  // A crafted ratio is ignored rather than turned into a huge image.
  io.Params().DpiX = 65535;
  // Applied literally, 65535 / 2 would stretch 100 rows to more than three million.
  io.Params().DpiY = 2;
  io.AdjustDPI();
  EXPECT_EQ(io.Bitmap().Height(), 100);
}

TEST(LumivexIO, SeekAtTheEnds) {
  TempDir t;
  const std::string f = writeSample(t, "s.bmp");
  TLumivexIO io;
  ASSERT_TRUE(io.LoadFromFile(f, TIOFileType(0)));
  EXPECT_EQ(io.Params().ImageCount, 1);
  // With a single image there is no next one, so the index stays at 0; a component that has loaded
  // nothing answers -1.
  EXPECT_EQ(io.Seek(lxioSeekNext), 0);
  TLumivexIO empty;
  EXPECT_EQ(empty.Seek(lxioSeekNext), -1);
}

TEST(LumivexIO, TextForms) {
  TLumivexIO io;
  MakePicture(io.Bitmap(), 5, 3, 0);
  // The Pascal form builds an identifier from this name: the folder is dropped, the space and dot
  // become underscores, and one more goes in front because an identifier cannot start with a
  // digit.
  io.Params().Filename = "/home/u/9 pic.bmp";
  TLXMemoryStream hex, pas, b64, art;
  ASSERT_TRUE(io.SaveToText(hex, fmtBMP, lxtfHex));
  ASSERT_TRUE(io.SaveToText(pas, fmtBMP, lxtfPascal));
  ASSERT_TRUE(io.SaveToText(b64, fmtBMP, lxtfBase64));
  ASSERT_TRUE(io.SaveToText(art, fmtBMP, lxtfASCIIArt));
  const std::string h((const char*)hex.Data(), (size_t)hex.Size());
  // rfind with position 0 can match only at the very start, so this is a test for a prefix.
  EXPECT_EQ(h.rfind("\\\\ Size=", 0), 0u);
  EXPECT_EQ(h.substr(h.size() - 7), ",0x00\r\n");  // last byte (padding) without a comma after it
  const std::string p((const char*)pas.Data(), (size_t)pas.Size());
  EXPECT_NE(p.find("  _9_pic_bmp_Size = "), std::string::npos) << p.substr(0, 80);
  EXPECT_EQ(p.substr(p.size() - 4), ");\r\n");
  const std::string a((const char*)art.Data(), (size_t)art.Size());
  // The picture is three rows high and the drawing has one line for each.
  EXPECT_EQ(std::count(a.begin(), a.end(), '\n'), 3);
  // Saving left the position at the end; without the rewind the load would see an empty stream,
  // which fails as shown below.
  b64.SetPosition(0);
  TLumivexIO r;
  ASSERT_TRUE(r.LoadFromText(b64, lxtfBase64)) << r.LastError();
  EXPECT_EQ(CountDiff(ToRGBA(io.Bitmap()), ToRGBA(r.Bitmap())), 0);
  TLXMemoryStream none;
  EXPECT_FALSE(r.LoadFromText(none, lxtfHex));
  // The stream is the same empty one, but a text form outside the enumeration is misuse and throws
  // instead of returning false.
  EXPECT_THROW(r.LoadFromText(none, (TLXTextFormat)9), ELXException);
  // Data URIs of a bitmap.
  TLXBitmap b;
  MakePicture(b, 6, 6, 0);
  // The type in the bitmap's own parameters decides both the encoding and the media type in the
  // URI.
  b.Params().FileType = fmtBMP;
  const std::string uri = LXBitmapAsBase64(b);
  // "Qk" is what the BMP signature "BM" becomes in Base64, so the data itself is checked along
  // with the media type.
  EXPECT_EQ(uri.rfind("data:image/bmp;base64,Qk", 0), 0u);
  TLXBitmap back;
  ASSERT_TRUE(LXBitmapFromBase64(back, uri));
  EXPECT_EQ(CountDiff(ToRGBA(b), ToRGBA(back)), 0);
  std::vector<uint8_t> out;
  // Padding in the middle of the data is refused, while the line break between two groups in the
  // next call is skipped: QUJD gives ABC and RA== gives D.
  EXPECT_FALSE(LXBase64Decode("QU=JD", out));
  ASSERT_TRUE(LXBase64Decode("QUJD\r\nRA==", out));
  EXPECT_EQ(std::string(out.begin(), out.end()), "ABCD");
}

}  // namespace


namespace {

TEST(BitmapIO, ReadAndWriteThroughAPrivateComponent) {
  TempDir t;
  TLXBitmap src;
  MakePicture(src, 12, 9, 7);
  ASSERT_TRUE(LXBitmapWrite(src, t.File("w.bmp")));
  TLXBitmap back;
  TIOParams p;
  ASSERT_TRUE(LXBitmapRead(back, t.File("w.bmp"), &p));
  EXPECT_EQ(p.FileType, fmtBMP);
  EXPECT_EQ(p.Width, 12);
  EXPECT_EQ(CountDiff(ToRGBA(src), ToRGBA(back)), 0);
  TIOParams four;
  four.BitsPerSample = 4;
  four.SamplesPerPixel = 1;
  TLXMemoryStream m;
  ASSERT_TRUE(LXBitmapWrite(src, m, fmtBMP, &four));
  // Byte 28 is the low byte of the bit count: 14 bytes of file header plus offset 14 in the info
  // header. It shows that the requested depth was really written.
  EXPECT_EQ(m.Data()[28], 4);
  TLXBitmap fromMem;
  ASSERT_TRUE(LXBitmapRead(fromMem, m.Data(), m.Size()));
  // Four bits leave room for 16 palette colours, so an exact match depends on the picture having
  // no more than that.
  EXPECT_EQ(CountDiff(ToRGBA(src), ToRGBA(fromMem)), 0);
  EXPECT_FALSE(LXBitmapRead(fromMem, t.File("missing.bmp")));
}

}  // namespace

namespace {

TEST(DesktopThumbnail, CachedThumbnailOnlyWhileFresh) {
  if (!LXCanWriteFormat(fmtPNG) || !LXCanReadFormat(fmtPNG)) GTEST_SKIP() << "no PNG codec in this build";
  TempDir t;
  const std::string image = writeSample(t, "photo.bmp", 60, 40);
  // Points the thumbnail cache at the temporary folder, so the real cache of the user running the
  // test plays no part.
  setenv("XDG_CACHE_HOME", t.Path().c_str(), 1);
  TLumivexIO io;
  EXPECT_FALSE(io.LoadThumbnailFromExplorer(image, 128, 128));
  EXPECT_EQ(io.LastError(), "no cached thumbnail");
  // A thumbnail as desktops write it: PNG with Thumb::URI and Thumb::MTime.
  struct stat st;
  ::stat(image.c_str(), &st);
  fs::create_directories(t.File("thumbnails/normal"));
  // The path goes in without escaping, and the same string serves as the Thumb::URI text and,
  // through its MD5, as the file name. The lookup must arrive at the identical string to find the
  // thumbnail.
  const std::string uri = "file://" + image;
  TLumivexIO w;
  MakePicture(w.Bitmap(), 12, 8, 0);
  // The generic parameter lets the requires test drop the body when the parameters have no PNG
  // text fields; with a fixed type the code would not compile then.
  auto setText = [&](auto& p, const std::string& mtime) {
    if constexpr (requires { p.PNG_TextKeys; }) {
      p.PNG_TextKeys = {"Thumb::URI", "Thumb::MTime"};
      p.PNG_TextValues = {uri, mtime};
    }
  };
  // The time is written as whole seconds in decimal and has to equal the image's own modification
  // time for the thumbnail to count as fresh.
  setText(w.Params(), std::to_string((long long)st.st_mtime));
  const std::string thumb = t.File("thumbnails/normal/" + LXMD5Hex(uri) + ".png");
  ASSERT_TRUE(w.SaveToFile(thumb, fmtPNG));
  ASSERT_TRUE(io.LoadThumbnailFromExplorer(image, 100, 100)) << io.LastError();
  // The width is that of the stored thumbnail: it is smaller than the 100 by 100 asked for and is
  // not enlarged.
  EXPECT_EQ(io.Bitmap().Width(), 12);
  // Name and type describe the image asked about, not the PNG in the cache that supplied the
  // pixels.
  EXPECT_EQ(io.Params().Filename, image);
  EXPECT_EQ(io.Params().FileType, fmtBMP);
  setText(w.Params(), "1");  // stale: the file changed since
  ASSERT_TRUE(w.SaveToFile(thumb, fmtPNG));
  EXPECT_FALSE(io.LoadThumbnailFromExplorer(image, 100, 100));
  unsetenv("XDG_CACHE_HOME");
}

}  // namespace

namespace {

TEST(LumivexIO, WaitThreadsWithAbortDropsQueuedWork) {
  TempDir t;
  const std::string f = writeSample(t, "q.bmp", 64, 400);
  TLXBitmap target;
  TLumivexIO io(target);
  io.SetAsyncMode(true);
  // These are atomic because the worker's handlers and the test thread use them at the same time,
  // unlike the plain counters of the tests that read only after waiting.
  std::atomic<int> finished{0};
  std::atomic<bool> release{false}, started{false};
  // The first load waits in its progress handler until it is released.
  io.OnProgress = [&](TLumivexIO*, int) {
    started = true;
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  io.OnFinishWork = [&](TLumivexIO*) { ++finished; };
  for (int i = 0; i < 5; ++i) io.LoadFromFile(f, TIOFileType(0));
  while (!started.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The count covers the running load and the four behind it. It is steady here because the first
  // cannot leave its handler yet.
  EXPECT_EQ(io.AsyncRunning(), 5);
  // WaitThreads blocks until the running load ends, so the release has to come from another
  // thread. The 20 ms let WaitThreads drop the queue first; an earlier release could let a second
  // load start.
  std::thread releaser([&] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); release = true; });
  io.WaitThreads(true);
  releaser.join();
  EXPECT_EQ(io.AsyncRunning(), 0);
  // Only the load that had started reports its end; the four dropped ones never call OnFinishWork.
  EXPECT_EQ(finished.load(), 1);
  EXPECT_TRUE(io.Aborting());
}

}  // namespace
