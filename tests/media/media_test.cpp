// Video files other than AVI: every frame of MPEG, MP4, Matroska and Windows Media files that
// FFmpeg's command-line tool wrote comes back in order with its colour; files of other kinds or
// cut short are refused with a reason, never read as video.
#include "codecs/codec_api.h"
#include "io/lumivex_mio.h"
#include "tests/common/run_tool.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

std::string Dir() { return std::string(LUMIVEX_BINARY_DIR) + "/media_test"; }

// Three frames: red, green, blue (62 x 46: rows that are no whole number of vector blocks).
std::string MakeVideo(const std::string& name, const std::string& codec) {
  std::filesystem::create_directories(Dir());
  const std::string f = Dir() + "/" + name;
  std::string cmd = "ffmpeg -v error -y";
  for (const char* c : {"red", "lime", "blue"})
    cmd += std::string(" -f lavfi -i color=c=") + c + ":s=62x46:r=25:d=0.2";
  // One frame of each colour (every fifth), with even time stamps that every container keeps.
  cmd += " -filter_complex '[0][1][2]concat=n=3:v=1,select=not(mod(n\\,5)),setpts=N/25/TB' -r 25 -c:v " + codec +
         " -q:v 2 '" + f + "'";
  return RunTool(cmd).status == 0 ? f : std::string();
}

// The colour at the centre of entry i, as blue, green, red.
std::array<int, 3> Centre(TLXCustomMultiBitmap& list, int i) {
  TLXBitmap b;
  list.CopyToLXBitmap(i, b);
  const auto* p = static_cast<const uint8_t*>(b.GetScanline(b.Height() / 2)) + (b.Width() / 2) * 3;
  return {p[0], p[1], p[2]};
}

struct VideoCase {
  const char* name;
  const char* codec;
  TIOFileType kind;
};

class Video : public ::testing::TestWithParam<VideoCase> {};

}  // namespace

TEST_P(Video, EveryFrameComesBackInOrder) {
  if (!LXFindCodec(fmtMPEG)) GTEST_SKIP() << "built without the video libraries";
  const VideoCase& c = GetParam();
  const std::string f = MakeVideo(c.name, c.codec);
  if (f.empty()) GTEST_SKIP() << "ffmpeg cannot write " << c.codec;
  // FFmpeg's own reader counts the frames too.
  const std::string probe = RunTool("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                    "stream=nb_read_frames -of csv=p=0 '" + f + "'").out;
  ASSERT_EQ(std::atoi(probe.c_str()), 3) << probe;
  EXPECT_EQ(TLumivexMIO::FrameCount(f), 3);
  TLXMultiBitmap list;
  TLumivexMIO mio(&list);
  ASSERT_TRUE(mio.LoadFromFile(f, true)) << mio.LastError();
  ASSERT_EQ(list.Count(), 3);
  const std::array<int, 3> want[] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_EQ(list.ImageWidth(i), 62);
    EXPECT_EQ(list.ImageHeight(i), 46);
    const auto got = Centre(list, i);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[i][k], 40) << "channel " << k;
    EXPECT_EQ(list.Params(i)->FileType, c.kind);
    EXPECT_EQ(list.Params(i)->GIF_DelayTime, 40);
  }
  // Frame 2 alone, as an entry of a folder asks for it.
  TLXBitmap one;
  TLumivexIO io(one);
  io.Params().ImageIndex = 2;
  ASSERT_TRUE(io.LoadFromFile(f, true)) << io.LastError();
  TLXMultiBitmap single;
  single.AppendImage(one);
  const auto blue = Centre(single, 0);
  EXPECT_NEAR(blue[0], 255, 40);
  EXPECT_NEAR(blue[2], 0, 40);
}

INSTANTIATE_TEST_SUITE_P(Formats, Video,
                         ::testing::Values(VideoCase{"mpeg1.mpg", "mpeg1video", fmtMPEG},
                                           VideoCase{"mpeg2.mpeg", "mpeg2video", fmtMPEG},
                                           VideoCase{"part2.mp4", "mpeg4", fmtMPEG},
                                           VideoCase{"part2.mkv", "mpeg4", fmtMPEG},
                                           VideoCase{"media.wmv", "wmv2", fmtWMV}),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (ch == '.') ch = '_';
                           return n;
                         });

TEST(VideoRefusals, OtherFilesAndCutFilesAreNotReadAsVideo) {
  if (!LXFindCodec(fmtMPEG)) GTEST_SKIP() << "built without the video libraries";
  const std::string good = MakeVideo("whole.mp4", "mpeg4");
  if (good.empty()) GTEST_SKIP() << "ffmpeg cannot write mpeg4";
  std::ifstream in(good, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  const struct {
    const char* name;
    std::string data;
  } cases[] = {
      {"png.mpg", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(200, '\0')},
      {"text.wmv", std::string(4000, 'x')},
      {"cut.mp4", bytes.substr(0, bytes.size() / 3)},
      {"empty.mkv", std::string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string f = Dir() + "/" + c.name;
    std::ofstream(f, std::ios::binary) << c.data;
    TLXMultiBitmap list;
    TLumivexMIO mio(&list);
    EXPECT_FALSE(mio.LoadFromFile(f, false));
    EXPECT_TRUE(mio.Aborting());
    EXPECT_FALSE(mio.LastError().empty());
    EXPECT_EQ(list.Count(), 0);
  }
  // Frames larger than one load may take are refused before they are converted.
  {
    TLXReadLimits& limits = LXGlobalSettings().Limits;
    const int64_t old = limits.MaxLoadBytes;
    limits.MaxLoadBytes = 16 * 1024;  // a 62 x 46 frame takes more on its way to the bitmap
    TLXMultiBitmap list;
    TLumivexMIO mio(&list);
    EXPECT_FALSE(mio.LoadFromFile(good, false));
    limits.MaxLoadBytes = old;
    EXPECT_NE(mio.LastError().find("than one load may"), std::string::npos) << mio.LastError();
    EXPECT_EQ(list.Count(), 0);
  }
  // The MP4 layout of a still image belongs to the image reader, not to video.
  const std::string heic = std::string("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24) + std::string(64, '\0');
  TLXMemoryStream s(heic.data(), int64_t(heic.size()));
  EXPECT_FALSE(LXFindCodec(fmtMPEG)->Try(s));
}

TEST(VideoFrames, FramesReadInTurnAreTheFramesFFmpegDecodes) {
  if (!LXFindCodec(fmtMPEG)) GTEST_SKIP() << "built without the video libraries";
  std::filesystem::create_directories(Dir());
  const std::string f = Dir() + "/pattern.mp4";
  if (RunTool("ffmpeg -v error -y -f lavfi -i \"nullsrc=s=96x64:r=25:d=2.4,format=yuv444p,"
                "geq=lum='mod(N*41+X,256)':cb='mod(N*97,256)':cr='mod(N*23+Y,256)'\" -pix_fmt yuv420p "
                "-c:v mpeg4 -g 12 -q:v 2 '" + f + "'").status != 0)
    GTEST_SKIP() << "ffmpeg cannot write mpeg4";
  TLXMultiBitmap list;
  TLumivexMIO mio(&list);
  ASSERT_TRUE(mio.LoadFromFile(f, false)) << mio.LastError();
  ASSERT_EQ(list.Count(), 60);
  // Every frame differs from its neighbours; frames on and off the key frames, and the last,
  // against FFmpeg's own decoding.
  for (int k : {0, 1, 13, 30, 59}) {
    SCOPED_TRACE("frame " + std::to_string(k));
    const std::string raw = Dir() + "/frame.bgr";
    ASSERT_EQ(RunTool("ffmpeg -v error -y -i '" + f + "' -vf 'select=eq(n\\," + std::to_string(k) +
                      ")' -frames:v 1 -f rawvideo -pix_fmt bgr24 '" + raw + "'").status, 0);
    std::ifstream in(raw, std::ios::binary);
    const std::string want((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(want.size(), size_t(96 * 64 * 3));
    TLXBitmap b;
    list.CopyToLXBitmap(k, b);
    ASSERT_EQ(b.Width(), 96);
    int64_t diff = 0;
    for (int y = 0; y < 64; ++y) {
      const auto* row = static_cast<const uint8_t*>(b.GetScanline(y));
      for (int x = 0; x < 96 * 3; ++x) diff += std::abs(int(row[x]) - int(uint8_t(want[size_t(y * 96 * 3 + x)])));
    }
    EXPECT_LT(double(diff) / (96 * 64 * 3), 4.0);  // only the colour conversion's rounding differs
  }
}
