/*
 * Writes AVI clips with the library, or has ffmpeg write them, then reads them back through
 * TLumivexMIO and compares frames with the bitmaps or a reference decode. The first two tests
 * share makeFrames and ask ffprobe for a second opinion on the saved file. The third turns the
 * direction round and loads clips that ffmpeg made. The last feeds shortened copies of a saved
 * clip to the reader from memory. A save reports failure through Aborting and LastError, so each
 * test checks these before loading.
 */
#include "io/lumivex_mio.h"
#include "tests/common/run_tool.h"
#include <gtest/gtest.h>
#include <array>
#include <cstdio>
#include <filesystem>

namespace {

std::string run(const std::string& cmd) { return RunTool(cmd).out; }

// Three frames that differ in every pixel, 80 ms apart.
void makeFrames(TLXMultiBitmap& list) {
  for (int i = 0; i < 3; ++i) {
    TLXBitmap b(37, 21, lx24RGB);  // an odd width: rows are padded
    for (int y = 0; y < 21; ++y)
      for (int x = 0; x < 37; ++x) {
        auto* p = static_cast<uint8_t*>(b.GetScanline(y)) + x * 3;
        // The cast wraps: at x = 36 in frame 2 the sum is 216 + 100 = 316, stored as 60.
        p[0] = uint8_t(x * 6 + i * 50);
        p[1] = uint8_t(y * 12);
        p[2] = uint8_t(i * 80);
      }
    list.AppendImage(b);
    list.SetImageDelayTime(i, 80);
  }
}

TEST(AVI, UncompressedFramesComeBackExactlyAndOthersReadThem) {
  const std::string f = std::string(LUMIVEX_BINARY_DIR) + "/frames.avi";
  TLXMultiBitmap list;
  makeFrames(list);
  TLumivexMIO mio(&list);
  mio.SaveToFileAVI(f);
  ASSERT_FALSE(mio.Aborting()) << mio.LastError();

  TLumivexMIO back;
  ASSERT_TRUE(back.LoadFromFile(f)) << back.LastError();
  ASSERT_EQ(back.LXMBitmap()->Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(back.LXMBitmap()->ImageHash(i), list.ImageHash(i)) << "frame " << i;
  // The delay comes back from a frame rate: 80 ms is 12.5 frames a second, which ffprobe prints
  // below as 25/2.
  EXPECT_NEAR(back.LXMBitmap()->Params(0)->AVI_FrameDelayTime, 80, 0.01);
  EXPECT_EQ(TLumivexMIO::FrameCount(f), 3);

  // ffprobe prints fields in its own order, not the order asked for, so the expected text has
  // width, height, rate, then the frames counted by decoding.
  std::string probe = run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                          "stream=nb_read_frames,r_frame_rate,width,height -of csv=p=0 " + f);
  EXPECT_NE(probe.find("37,21,25/2,3"), std::string::npos) << probe;
}

TEST(AVI, MotionJPEGFramesAreReadBackAndByOthers) {
  const std::string f = std::string(LUMIVEX_BINARY_DIR) + "/frames_mjpeg.avi";
  TLXMultiBitmap list;
  makeFrames(list);
  TLumivexMIO mio(&list);
  mio.SaveToFileAVI(f, "MJPG");
  ASSERT_FALSE(mio.Aborting()) << mio.LastError();
  TLumivexMIO back;
  ASSERT_TRUE(back.LoadFromFile(f)) << back.LastError();
  ASSERT_EQ(back.LXMBitmap()->Count(), 3);
  TLXBitmap a, b;
  back.LXMBitmap()->CopyToLXBitmap(2, a);
  list.CopyToLXBitmap(2, b);
  EXPECT_EQ(a.Width(), 37);
  // JPEG is lossy, so the match is approximate. Red is 160 in frame 2 and 80 in frame 1, so a
  // neighbouring frame would miss by far more than 12.
  EXPECT_NEAR(a.GetPixelRGB(20, 10).r, b.GetPixelRGB(20, 10).r, 12);
  std::string probe = run("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=codec_name,nb_read_frames -of csv=p=0 " + f);
  EXPECT_NE(probe.find("mjpeg,3"), std::string::npos) << probe;
}

// Clips from ffmpeg in each uncompressed depth: every frame reads, at the depth ffmpeg gives
// back when it decodes the same file, and the tool names the format.
TEST(AVI, OtherWritersClipsInEveryDepth) {
  if (RunTool("command -v ffmpeg").status != 0) GTEST_SKIP() << "ffmpeg unavailable";
  const std::string dir = std::string(LUMIVEX_BINARY_DIR) + "/avi_depths";
  std::filesystem::create_directories(dir);
  for (const char* fmt : {"pal8", "rgb555le", "bgr24", "bgra"}) {
    const std::string f = dir + "/" + fmt + ".avi", ref = dir + "/" + fmt + ".bmp";
    // At 5 frames a second, 0.6 s gives the 3 frames expected below. The second command decodes
    // the first one's file, so it runs only if that succeeded.
    ASSERT_EQ(RunTool(std::string("ffmpeg -v error -y -f lavfi -i testsrc=size=40x30:rate=5 -t 0.6 -c:v rawvideo -pix_fmt ") +
                      fmt + " " + f + " && ffmpeg -v error -y -i " + f + " -frames:v 1 -update 1 -pix_fmt bgr24 " + ref)
                  .status,
              0);
    TLumivexMIO mio;
    ASSERT_TRUE(mio.LoadFromFile(f)) << fmt << ": " << mio.LastError();
    EXPECT_EQ(mio.LXMBitmap()->Count(), 3) << fmt;
    TLXBitmap a, b;
    mio.LXMBitmap()->CopyToLXBitmap(0, a);
    TLumivexMIO r;
    ASSERT_TRUE(r.LoadFromFile(ref)) << r.LastError();
    r.LXMBitmap()->CopyToLXBitmap(0, b);
    ASSERT_EQ(a.Width(), b.Width());
    int worst = 0;
    for (int y = 0; y < a.Height(); ++y)
      for (int x = 0; x < a.Width(); ++x) {
        TRGB p = a.GetPixelRGB(x, y), q = b.GetPixelRGB(x, y);
        worst = std::max({worst, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
      }
    EXPECT_LE(worst, 0) << fmt;
  }
  const std::string info = run(std::string(LUMIVEX_BINARY_DIR) + "/cli/lumivex info " + dir + "/pal8.avi");
  EXPECT_NE(info.find(": AVI Video, 3 frames"), std::string::npos) << info;
}

TEST(AVI, DamagedFilesFailCleanly) {
  // Its own file: tests run side by side in separate processes.
  const std::string f = std::string(LUMIVEX_BINARY_DIR) + "/frames_damaged.avi";
  TLXMultiBitmap list;
  makeFrames(list);
  TLumivexMIO writer(&list);
  writer.SaveToFileAVI(f);
  ASSERT_FALSE(writer.Aborting()) << writer.LastError();
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(LXReadFile(f, bytes));
  // The cuts leave the 12-byte RIFF header alone, a piece of the headers, half the file, and all
  // but the last 20 bytes.
  for (size_t cut : {size_t(12), size_t(100), bytes.size() / 2, bytes.size() - 20}) {
    TLumivexMIO mio;
    mio.LoadFromBuffer(bytes.data(), (int64_t)cut, fmtAVI);  // whatever it keeps, it must not crash
    EXPECT_LE(mio.LXMBitmap()->Count(), 3);
  }
}

}  // namespace
