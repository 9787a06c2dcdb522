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
  EXPECT_NEAR(back.LXMBitmap()->Params(0)->AVI_FrameDelayTime, 80, 0.01);
  EXPECT_EQ(TLumivexMIO::FrameCount(f), 3);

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
  EXPECT_NEAR(a.GetPixelRGB(20, 10).r, b.GetPixelRGB(20, 10).r, 12);
  std::string probe = run("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=codec_name,nb_read_frames -of csv=p=0 " + f);
  EXPECT_NE(probe.find("mjpeg,3"), std::string::npos) << probe;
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
  for (size_t cut : {size_t(12), size_t(100), bytes.size() / 2, bytes.size() - 20}) {
    TLumivexMIO mio;
    mio.LoadFromBuffer(bytes.data(), (int64_t)cut, fmtAVI);  // whatever it keeps, it must not crash
    EXPECT_LE(mio.LXMBitmap()->Count(), 3);
  }
}

}  // namespace
