/*
 * Edits GIF files by splicing byte ranges, so the frames already there are never encoded again.
 * The functions ending in Bytes parse the input, copy the ranges around the frame or looping block
 * concerned into a new vector and close it with a fresh trailer. The stream and path functions
 * load the data, call these and write only once the whole result exists. Replacing is a delete
 * followed by an insert, and appending is a run of inserts. The cut points are the offsets that
 * LXGIFParse records.
 */
#include "codecs/gif/gif_edit.h"
#include "codecs/gif/gif_compose.h"
#include "codecs/gif/gif_file.h"
#include "codecs/gif/gif_read.h"
#include "codecs/gif/gif_write.h"
#include "platform/file_replace.h"
#include <algorithm>
#include <new>

namespace {

// Low byte first, as GIF stores its 16-bit fields. Both bytes must already exist in o.
void put16At(std::vector<uint8_t>& o, size_t at, int v) { o[at] = uint8_t(v); o[at + 1] = uint8_t(v >> 8); }

bool parseWhole(const uint8_t* data, size_t size, TLXGIFFile& f, std::string* why) {
  if (!LXGIFParse(data, size, f, why)) return false;
  // LXGIFParse accepts a damaged file and reports what it found, but splicing one could lose its
  // tail. A file that merely lacks the trailer is not marked truncated; it passes and gains a
  // trailer from the edit.
  if (f.truncated) { if (why) *why = "the GIF file is damaged (a block runs past its end); it is left as it is"; return false; }
  return true;
}

// Header and global table with the version made 89a and the screen at least w × h.
void copyHeader(const uint8_t* data, const TLXGIFFile& f, int w, int h, std::vector<uint8_t>& o) {
  // This replaces whatever o held, so it has to be the first step of building an output. A parsed
  // header is at least 13 bytes long, which covers the fixed positions written below.
  o.assign(data, data + f.headerEnd);
  // Graphic control extensions came with 89a, so an 87a file that gains one needs the newer
  // version.
  o[3] = '8'; o[4] = '9'; o[5] = 'a';
  // The screen only grows: 100 × 80 with a frame of 120 × 50 becomes 120 × 80. The fields hold 16
  // bits, hence the limit of 65535.
  put16At(o, 6, std::clamp(std::max(f.screenWidth, w), 0, 65535));
  put16At(o, 8, std::clamp(std::max(f.screenHeight, h), 0, 65535));
}

void append(std::vector<uint8_t>& o, const uint8_t* data, int64_t from, int64_t to) {
  // An empty range adds nothing, so callers can pass neighbouring cut points without a test. data
  // must not point into o, whose storage may move on insert.
  if (to > from) o.insert(o.end(), data + from, data + to);
}

bool readStream(TLXStream& s, TLXGIFBytes& b, int64_t& start) {
  // The position is noted before Load reads the stream, because the edited file has to be written
  // back from where the old one began.
  start = s.Position();
  return b.Load(s);
}

}  // namespace

bool LXGIFInsertFrameBytes(const uint8_t* data, size_t size, TLXBitmap& bmp, const TIOParams& p,
                           std::vector<uint8_t>& out, int& framesAfter, std::string* why) {
  TLXGIFFile f;
  if (!parseWhole(data, size, f, why)) return false;
  TLXGIFIndexed fr;
  // The new frame is prepared before out is touched, so a failure up to here leaves out as it was.
  // out must not be the vector that holds data, since copyHeader overwrites it first.
  if (!LXGIFPrepareFrame(bmp, p, fr, why)) return false;
  const int count = (int)f.frames.size();
  // With 3 frames, index 7 becomes 3 and appends, and index -2 becomes 0 and goes in front.
  const int k = std::clamp(p.ImageIndex, 0, count);
  // The cut must not separate a graphic control from its image. In front of frame 0 it therefore
  // falls before that frame's control block, if there is one. Elsewhere it falls right after the
  // data of frame k - 1, so the extensions leading up to the old frame k stay with it.
  int64_t at;
  if (count == 0) at = f.contentEnd;
  else if (k == 0) at = f.frames[0].gceStart >= 0 ? f.frames[0].gceStart : f.frames[0].descStart;
  else at = f.frames[k - 1].end;
  int sw, sh;
  LXGIFScreenFor(p, fr.width, fr.height, sw, sh);
  copyHeader(data, f, sw, sh, out);
  append(out, data, f.headerEnd, at);
  LXGIFAppendFrame(out, fr, p, true);
  append(out, data, at, f.contentEnd);
  // contentEnd lies before the old trailer, so the output gets exactly one; bytes that followed
  // the old trailer are dropped.
  out.push_back(0x3B);
  framesAfter = count + 1;
  return true;
}

bool LXGIFDeleteFrameBytes(const uint8_t* data, size_t size, int index, std::vector<uint8_t>& out, int& kept, std::string* why) {
  TLXGIFFile f;
  if (!parseWhole(data, size, f, why)) return false;
  const int count = (int)f.frames.size();
  copyHeader(data, f, 0, 0, out);
  // An index out of range is not an error here: all frames are copied and counted, which is how
  // GIFDeleteFrame counts with -1.
  if (index < 0 || index >= count) {
    append(out, data, f.headerEnd, f.contentEnd);
    kept = count;
  } else {
    const TLXGIFFrame& fr = f.frames[index];
    int64_t pos = f.headerEnd;
    // The graphic control goes with its image, or it would apply to the next one. Blocks between
    // the two survive: with control 13 to 21, comment 21 to 30 and image 30 to 90, the copy takes
    // 21 to 30 and then goes on from 90.
    if (fr.gceStart >= 0) {
      append(out, data, pos, fr.gceStart);
      pos = fr.gceEnd;
    }
    append(out, data, pos, fr.descStart);
    append(out, data, fr.end, f.contentEnd);
    kept = count - 1;
  }
  out.push_back(0x3B);
  return true;
}

bool LXGIFCopyFramesBytes(const uint8_t* data, size_t size, const std::vector<int>& order, std::vector<uint8_t>& out,
                          std::string* why) {
  TLXGIFFile f;
  if (!parseWhole(data, size, f, why)) return false;
  const int count = (int)f.frames.size();
  if (order.empty()) { if (why) *why = "no frame to copy"; return false; }
  // Every index is checked before any frame is looked up. An index may occur more than once, and
  // its frame is then written each time.
  for (int o : order)
    if (o < 0 || o >= count) { if (why) *why = "GIF frame index out of range"; return false; }
  // Frames draw over the ones before them: only frames that cover the whole canvas with no
  // transparent pixel show the same picture wherever they go.
  int cw = 0, ch = 0;
  LXGIFCanvasSize(f, cw, ch);
  std::vector<uint8_t> idx;
  for (int o : order) {
    const TLXGIFFrame& fr = f.frames[(size_t)o];
    bool alone = fr.left == 0 && fr.top == 0 && fr.width == cw && fr.height == ch;
    // A transparent colour that no pixel uses does no harm, so the pixels decide and not the flag.
    // A frame that cannot be decoded counts as one that draws over others.
    if (alone && fr.transparent) {
      std::string ignored;
      alone = LXGIFDecodeIndexes(data, size, fr, idx, &ignored) && idx.size() == (size_t)cw * ch &&
              std::find(idx.begin(), idx.end(), (uint8_t)fr.transIndex) == idx.end();
    }
    if (!alone) {
      if (why) *why = "GIF frame " + std::to_string(o) + " draws over the frames before it";
      return false;
    }
  }
  // The bytes of [from, to) less the looping blocks, which go once right after the header.
  auto appendWithoutLoops = [&](int64_t from, int64_t to) {
    // This needs loopBlocks in file order, which is how LXGIFParse adds them. For the range 13 to
    // 200 and a looping block at 40 to 59, it copies 13 to 40 and then 59 to 200.
    for (auto& [a, b] : f.loopBlocks) {
      if (b <= from || a >= to) continue;
      append(out, data, from, a);
      from = b;
    }
    append(out, data, from, to);
  };
  // The header is copied unchanged, without copyHeader, because the frames and the canvas stay the
  // same.
  out.assign(data, data + f.headerEnd);
  for (auto& [a, b] : f.loopBlocks) append(out, data, a, b);
  // A frame takes the extensions before it (its graphic control, comments) along.
  for (int o : order) appendWithoutLoops(o == 0 ? f.headerEnd : f.frames[(size_t)o - 1].end, f.frames[(size_t)o].end);
  // Extensions after the last frame belong to no frame, so they are kept once at the end whatever
  // the order.
  appendWithoutLoops(f.frames.back().end, f.contentEnd);
  out.push_back(0x3B);
  return true;
}

bool LXGIFCopyFrames(TLXStream& in, TLXStream& out, const std::vector<int>& order, TProgressRec& pr) {
  try {
    TLXGIFBytes b;
    if (!b.Load(in)) { pr.Fail("cannot read the GIF stream"); return false; }
    std::vector<uint8_t> bytes;
    std::string why;
    // The result is complete before out is written, so a refused order writes nothing to it.
    if (!LXGIFCopyFramesBytes(b.data, b.size, order, bytes, &why)) { pr.Fail(why); return false; }
    if (!out.WriteAll(bytes.data(), (int64_t)bytes.size())) { pr.Fail("cannot write the GIF file"); return false; }
    return true;
  } catch (const std::bad_alloc&) {
    pr.Fail("out of memory copying GIF frames", TLXResult::NoMemory);
    return false;
  }
}

bool LXGIFSetLoopBytes(const uint8_t* data, size_t size, int loopCount, int minW, int minH,
                       std::vector<uint8_t>& out, std::string* why) {
  TLXGIFFile f;
  if (!parseWhole(data, size, f, why)) return false;
  copyHeader(data, f, minW, minH, out);
  // A negative count adds no block, so the call then only removes the old ones.
  if (loopCount >= 0) LXGIFAppendLoop(out, loopCount);
  int64_t pos = f.headerEnd;
  // pos jumps over each looping block. With the header ending at 13 and a block at 13 to 32,
  // nothing is copied first and the copy resumes at 32.
  for (auto& [from, to] : f.loopBlocks) {
    append(out, data, pos, from);
    pos = to;
  }
  append(out, data, pos, f.contentEnd);
  out.push_back(0x3B);
  return true;
}

int GIFInsertFrame(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr) {
  try {
    TLXGIFBytes b;
    int64_t start;
    if (!readStream(s, b, start)) { pr.Fail("cannot read the GIF stream"); return 0; }
    std::vector<uint8_t> out;
    int frames = 0;
    std::string why;
    // A failure returns before LXReplaceStreamContents is reached, so the stream keeps its
    // content.
    if (!LXGIFInsertFrameBytes(b.data, b.size, bmp, params, out, frames, &why)) { pr.Fail(why); return 0; }
    if (!LXReplaceStreamContents(s, start, out.data(), (int64_t)out.size())) { pr.Fail("cannot write the GIF stream"); return 0; }
    pr.Report(100);
    return frames;
  } catch (const std::bad_alloc&) {
    pr.Fail("out of memory inserting a GIF frame", TLXResult::NoMemory);
    return 0;
  }
}

bool LXGIFDeleteFrame(TLXStream& s, int index, TProgressRec& pr) {
  try {
    TLXGIFBytes b;
    int64_t start;
    if (!readStream(s, b, start)) { pr.Fail("cannot read the GIF stream"); return false; }
    std::vector<uint8_t> out;
    int kept = 0;
    std::string why;
    TLXGIFFile f;
    // The file is parsed here as well because LXGIFDeleteFrameBytes takes an index out of range as
    // a plain copy, while this call has to fail on it.
    if (!LXGIFParse(b.data, b.size, f, &why)) { pr.Fail(why); return false; }
    if (index < 0 || index >= (int)f.frames.size()) { pr.Fail("GIF frame index out of range"); return false; }
    if (!LXGIFDeleteFrameBytes(b.data, b.size, index, out, kept, &why)) { pr.Fail(why); return false; }
    if (!LXReplaceStreamContents(s, start, out.data(), (int64_t)out.size())) { pr.Fail("cannot write the GIF stream"); return false; }
    return true;
  } catch (const std::bad_alloc&) {
    pr.Fail("out of memory deleting a GIF frame", TLXResult::NoMemory);
    return false;
  }
}

int GIFInsertFrameInFile(const std::string& path, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr) {
  try {
    std::vector<uint8_t> data;
    std::string why;
    if (!LXReadFile(path, data, &why)) { pr.Fail(why); return 0; }
    std::vector<uint8_t> out;
    int frames = 0;
    if (!LXGIFInsertFrameBytes(data.data(), data.size(), bmp, params, out, frames, &why)) { pr.Fail(why); return 0; }
    if (!LXReplaceFileContents(path, out.data(), (int64_t)out.size(), &why)) { pr.Fail(why); return 0; }
    pr.Report(100);
    return frames;
  } catch (const std::bad_alloc&) {
    pr.Fail("out of memory inserting a GIF frame", TLXResult::NoMemory);
    return 0;
  }
}

int GIFDeleteFrame(const std::string& path, int index, bool save, std::string* why) {
  try {
    std::vector<uint8_t> data;
    if (!LXReadFile(path, data, why)) return 0;
    std::vector<uint8_t> out;
    int kept = 0;
    if (!LXGIFDeleteFrameBytes(data.data(), data.size(), index, out, kept, why)) {
      // Counting still works on a damaged file: the frames that can be found.
      TLXGIFFile f;
      // This applies only without save; with save, a damaged file gives 0 and is not written.
      if (!save && LXGIFParse(data.data(), data.size(), f, nullptr)) return (int)f.frames.size();
      return 0;
    }
    // A negative index, or save false, skips the write. For a file of 5 frames, index -1 returns 5
    // and index 2 returns 4.
    if (save && index >= 0 && !LXReplaceFileContents(path, out.data(), (int64_t)out.size(), why)) return 0;
    return kept;
  } catch (const std::bad_alloc&) {
    if (why) *why = "out of memory";
    return 0;
  }
}

bool GIFSetLoop(const std::string& path, int loopCount, int minW, int minH, std::string* why) {
  try {
    std::vector<uint8_t> data;
    if (!LXReadFile(path, data, why)) return false;
    std::vector<uint8_t> out;
    if (!LXGIFSetLoopBytes(data.data(), data.size(), loopCount, minW, minH, out, why)) return false;
    // minW and minH of 0 leave the screen size alone, since copyHeader takes the larger value.
    return LXReplaceFileContents(path, out.data(), (int64_t)out.size(), why);
  } catch (const std::bad_alloc&) {
    if (why) *why = "out of memory";
    return false;
  }
}

bool LXGIFReplaceFrame(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr) {
  try {
    TLXGIFBytes b;
    int64_t start;
    if (!readStream(s, b, start)) { pr.Fail("cannot read the GIF stream"); return false; }
    TLXGIFFile f;
    std::string why;
    if (!LXGIFParse(b.data, b.size, f, &why)) { pr.Fail(why); return false; }
    // The insert would clamp a wrong index and add a frame at one end, so the range has to be
    // checked here.
    if (params.ImageIndex < 0 || params.ImageIndex >= (int)f.frames.size()) { pr.Fail("GIF frame index out of range"); return false; }
    std::vector<uint8_t> without, out;
    int kept = 0, frames = 0;
    // Deleting first makes the same index right for the insert. Replacing 2 of frames 0 to 3
    // leaves 0, 1, 3, and the new frame goes in after 1. For the last frame, the index equals the
    // remaining count and appends.
    if (!LXGIFDeleteFrameBytes(b.data, b.size, params.ImageIndex, without, kept, &why) ||
        !LXGIFInsertFrameBytes(without.data(), without.size(), bmp, params, out, frames, &why)) {
      pr.Fail(why);
      return false;
    }
    if (!LXReplaceStreamContents(s, start, out.data(), (int64_t)out.size())) { pr.Fail("cannot write the GIF stream"); return false; }
    return true;
  } catch (const std::bad_alloc&) {
    pr.Fail("out of memory replacing a GIF frame", TLXResult::NoMemory);
    return false;
  }
}

bool LXGIFAppendMulti(TLXStream& s, TLXImageSource& src, TProgressRec& pr) {
  try {
    TLXGIFBytes b;
    int64_t start;
    if (!readStream(s, b, start)) { pr.Fail("cannot read the GIF stream"); return false; }
    // cur is the input of a round and next its output; they are swapped afterwards, so the two are
    // never the same buffer. Each round parses the grown file again.
    std::vector<uint8_t> cur(b.data, b.data + b.size), next;
    const int n = src.Count();
    std::string why;
    for (int i = 0; i < n; ++i) {
      TLXBitmap bmp;
      TIOParams p;
      if (!src.GetImage(i, bmp, p)) { pr.Fail("cannot get image " + std::to_string(i) + " of the list"); return false; }
      // The insert clamps this to the frame count. It also overrides any index that the source put
      // in p.
      p.ImageIndex = 1 << 30;  // after the last frame
      int frames = 0;
      if (!LXGIFInsertFrameBytes(cur.data(), cur.size(), bmp, p, next, frames, &why)) { pr.Fail(why); return false; }
      cur.swap(next);
      // The stream is written only after the loop, so a cancel leaves it without any of the new
      // frames.
      if (!pr.Report(100.0 * (i + 1) / n)) return false;
    }
    if (!LXReplaceStreamContents(s, start, cur.data(), (int64_t)cur.size())) { pr.Fail("cannot write the GIF stream"); return false; }
    return true;
  } catch (const std::bad_alloc&) {
    pr.Fail("out of memory appending GIF frames", TLXResult::NoMemory);
    return false;
  }
}
