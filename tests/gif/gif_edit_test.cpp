// Rewriting GIF files: inserting and deleting frames, the looping block, and the guarantee that
// a failed rewrite leaves the file as it was.
#include "test_tools.h"
#include "codecs/gif/gif_edit.h"
#include "codecs/gif/gif_read.h"
#include "codecs/gif/gif_write.h"
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace lxtest;

namespace {

// Exercises GIF rewriting at three levels: byte buffers, files by path, and streams through the
// codec table. twoFrames encodes a small base animation, the edit functions change it, and
// widthOfFrame then tells which frame sits where, since the pictures are mostly given different
// widths for that purpose. Failed edits are checked by comparing the file with the bytes it held
// before.
std::vector<uint8_t> twoFrames(TLXBitmap& a, TLXBitmap& b) {
  VectorSource src;
  TIOParams p;
  p.GIF_LoopCount = -1;
  src.items.push_back({&a, p});
  src.items.push_back({&b, p});
  TLXMemoryStream s;
  TLXLocalProgress pr;
  EXPECT_TRUE(LXGIFWriteMulti(s, src, pr.rec));
  return s.Bytes();
}

// Raw loading yields the frame's own width rather than that of the composed screen, so frames can
// be told apart. Returns -1 if the frame cannot be decoded.
int widthOfFrame(const std::vector<uint8_t>& d, int k) {
  TLXBitmap b;
  TIOParams p;
  p.GIF_RAWLoad = true;
  return Decode(fmtGIF, d, k, b, p) ? b.Width() : -1;
}

TEST(GifEdit, InsertAtEveryPositionAndPastTheEnd) {
  TLXBitmap a, b, n;
  MakePicture(a, 10, 10, 4);
  MakePicture(b, 11, 10, 4);
  MakePicture(n, 12, 12, 9);
  auto base = twoFrames(a, b);
  struct Case { int index; std::vector<int> widths; };
  // The widths act as labels: 12 is the inserted frame, 10 and 11 the originals. Index 2 is just
  // past the last frame, and index 9 must end up in the same place instead of failing.
  for (const Case& c : {Case{0, {12, 10, 11}}, Case{1, {10, 12, 11}}, Case{2, {10, 11, 12}}, Case{9, {10, 11, 12}}}) {
    std::vector<uint8_t> out;
    int frames = 0;
    TIOParams p;
    p.ImageIndex = c.index;
    std::string why;
    ASSERT_TRUE(LXGIFInsertFrameBytes(base.data(), base.size(), n, p, out, frames, &why)) << why;
    EXPECT_EQ(frames, 3);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(widthOfFrame(out, k), c.widths[k]) << "insert at " << c.index << " frame " << k;
    if (HaveTool("gifsicle")) {
      TempDir t;
      WriteBytes(t.File("i.gif"), out);
      std::string info = Shell("gifsicle --info " + Q(t.File("i.gif")) + " 2>&1");
      EXPECT_NE(info.find("3 images"), std::string::npos) << info;
      EXPECT_NE(info.find("logical screen 12x12"), std::string::npos) << "the screen grows to hold the frame\n" << info;
    }
  }
}

TEST(GifEdit, InsertIntoSomethingElseFailsAndSaysSo) {
  TempDir t;
  std::string path = t.File("x.gif");
  std::vector<uint8_t> junk = {'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  WriteBytes(path, junk);
  TLXBitmap n;
  MakePicture(n, 5, 5, 3);
  TIOParams p;
  TLXLocalProgress pr;
  EXPECT_EQ(GIFInsertFrameInFile(path, n, p, pr.rec), 0);
  EXPECT_TRUE(pr.aborting);
  EXPECT_NE(pr.error.find("not a GIF"), std::string::npos) << pr.error;
  EXPECT_EQ(ReadBytes(path), junk);
  // The codec table's insert says the same for a stream.
  TLXMemoryStream s;
  s.WriteAll(junk.data(), (int64_t)junk.size());
  // The write leaves the position at the end, so the stream is rewound before the codec reads it.
  s.SetPosition(0);
  TLXLocalProgress pr2;
  EXPECT_FALSE(LXFindCodec(fmtGIF)->InsertFrame(s, n, p, pr2.rec));
  EXPECT_TRUE(pr2.aborting);
  EXPECT_EQ(s.Size(), (int64_t)junk.size());
  // A damaged GIF is not rewritten either.
  TLXBitmap a, b;
  MakePicture(a, 10, 10, 4);
  MakePicture(b, 10, 10, 4);
  auto good = twoFrames(a, b);
  // The header stays valid and only the last ten bytes go, the file trailer among them, so the
  // damage shows up only if the insert reads through to the end.
  std::vector<uint8_t> cut(good.begin(), good.end() - 10);
  WriteBytes(path, cut);
  TLXLocalProgress pr3;
  EXPECT_EQ(GIFInsertFrameInFile(path, n, p, pr3.rec), 0);
  EXPECT_EQ(ReadBytes(path), cut);
}

TEST(GifEdit, DeleteAndCountFrames) {
  TLXBitmap a, b, c;
  MakePicture(a, 10, 10, 4);
  MakePicture(b, 11, 10, 4);
  MakePicture(c, 12, 10, 4);
  auto two = twoFrames(a, b);
  std::vector<uint8_t> three;
  int frames;
  TIOParams p;
  p.ImageIndex = 2;
  p.GIF_DelayTime = 77;
  ASSERT_TRUE(LXGIFInsertFrameBytes(two.data(), two.size(), c, p, three, frames, nullptr));
  TempDir t;
  std::string path = t.File("d.gif");
  WriteBytes(path, three);
  struct stat before{};
  stat(path.c_str(), &before);
  // An uncommon mode, so that a replacement file created with the usual default permissions would
  // be noticed.
  chmod(path.c_str(), 0640);
  // With index -1 nothing is removed and the call just reports the frame count. With a real index
  // it returns the count after deletion, and the last argument decides whether the file is
  // changed.
  EXPECT_EQ(GIFDeleteFrame(path, -1, false), 3);
  EXPECT_EQ(GIFDeleteFrame(path, 1, false), 2);
  EXPECT_EQ(ReadBytes(path), three) << "no save, no change";
  EXPECT_EQ(GIFDeleteFrame(path, 1, true), 2);
  auto after = ReadBytes(path);
  EXPECT_EQ(widthOfFrame(after, 0), 10);
  // The 11-wide frame is gone and the 12-wide one has moved up to index 1.
  EXPECT_EQ(widthOfFrame(after, 1), 12);
  TLXBitmap bmp;
  TIOParams q;
  q.GIF_RAWLoad = true;
  ASSERT_TRUE(Decode(fmtGIF, after, 1, bmp, q));
  EXPECT_EQ(q.GIF_DelayTime, 77) << "the kept frame keeps its own control block";
  struct stat st{};
  stat(path.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the rewritten file keeps its permissions";
  // The stream form through the codec table.
  TLXMemoryStream s;
  s.WriteAll(after.data(), (int64_t)after.size());
  s.SetPosition(0);
  TLXLocalProgress pr;
  ASSERT_TRUE(LXFindCodec(fmtGIF)->DeleteFrame(s, 0, pr.rec));
  s.SetPosition(0);
  EXPECT_EQ(LXGIFCount(s), 1);
  s.SetPosition(0);
  // Only one frame is left, so index 5 is out of range and must be refused.
  EXPECT_FALSE(LXFindCodec(fmtGIF)->DeleteFrame(s, 5, pr.rec));
}

TEST(GifEdit, SettingTheLoopTwiceLeavesOneBlock) {
  TLXBitmap a, b;
  MakePicture(a, 10, 10, 4);
  MakePicture(b, 10, 10, 4);
  auto base = twoFrames(a, b);
  TempDir t;
  std::string path = t.File("l.gif");
  WriteBytes(path, base);
  ASSERT_TRUE(GIFSetLoop(path, 3, 0, 0));
  // The second call has to replace the block of the first. Its arguments after the path are the
  // loop count, window width and window height, as the checks below read them back.
  ASSERT_TRUE(GIFSetLoop(path, 0, 20, 15));
  auto d = ReadBytes(path);
  std::string s(d.begin(), d.end());
  // The first and last occurrence coincide only if the identifier is not repeated.
  EXPECT_EQ(s.find("NETSCAPE2.0"), s.rfind("NETSCAPE2.0"));
  TLXMemoryStream ms(d.data(), (int64_t)d.size());
  TLXBitmap bmp;
  TIOParams p;
  ASSERT_TRUE(Decode(fmtGIF, d, 0, bmp, p));
  EXPECT_EQ(p.GIF_LoopCount, 0);
  EXPECT_EQ(p.GIF_WinWidth, 20);
  EXPECT_EQ(p.GIF_WinHeight, 15);
  // A looping block with a second (buffering) sub-block is removed whole.
  std::vector<uint8_t> odd(d.begin(), d.end());
  // Skips the 11 characters of the identifier. The loop sub-block there takes 4 bytes, a length
  // and three data bytes, so at + 4 is the block's terminating zero. The extra bytes go in before
  // it: a length of 5 and five data bytes.
  size_t at = s.find("NETSCAPE2.0") + 11;  // at the loop sub-block
  std::vector<uint8_t> extra = {5, 2, 0, 1, 0, 0};
  odd.insert(odd.begin() + (long)at + 4, extra.begin(), extra.end());
  WriteBytes(path, odd);
  ASSERT_TRUE(GIFSetLoop(path, 7, 0, 0));
  auto e = ReadBytes(path);
  std::string es(e.begin(), e.end());
  EXPECT_EQ(es.find("NETSCAPE2.0"), es.rfind("NETSCAPE2.0"));
  // If only the first sub-block were removed, the leftover bytes would sit where the next block
  // should start; still finding both frames shows the structure is intact.
  EXPECT_EQ(LXGIFCount(*std::make_unique<TLXMemoryStream>(e.data(), (int64_t)e.size())), 2);
  if (HaveTool("gifsicle")) {
    std::string info = Shell("gifsicle --info " + Q(path) + " 2>&1");
    EXPECT_NE(info.find("loop count 7"), std::string::npos) << info;
    EXPECT_EQ(info.find("error"), std::string::npos) << info;
  }
}

}  // namespace
