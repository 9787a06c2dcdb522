#include "codecs/media/media.h"
#include "platform/memory.h"
#define LX_STR2(x) #x
#define LX_STR(x) LX_STR2(x)

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}
#include "platform/shared_library.h"

namespace {

// FFmpeg's libraries are opened by the first video read, not at start-up (they bring dozens
// more: every codec library FFmpeg was built with).
#define LX_AV_FUNCTIONS(X) \
  X(av_find_best_stream) X(av_frame_alloc) X(av_frame_free) X(av_free) X(av_freep) X(av_malloc) \
  X(av_packet_alloc) X(av_packet_free) X(av_packet_unref) X(av_read_frame) \
  X(avcodec_alloc_context3) X(avcodec_free_context) X(avcodec_open2) \
  X(avcodec_parameters_to_context) X(avcodec_receive_frame) X(avcodec_send_packet) \
  X(avformat_alloc_context) X(avformat_close_input) X(avformat_find_stream_info) \
  X(avformat_open_input) X(avio_alloc_context) X(avio_context_free)
#define LX_SWS_FUNCTIONS(X) \
  X(sws_freeContext) X(sws_getCachedContext) X(sws_scale)
struct TAvApi {
  LX_AV_FUNCTIONS(LX_TABLE_SLOT)
  LX_SWS_FUNCTIONS(LX_TABLE_SLOT)
};

const TAvApi* avApi(std::string& why) {
  std::string error;
  const TAvApi* api = LXLazyTable<TAvApi>(
      [](TAvApi& t) -> std::string {
        std::string reason;
        // libavformat brings libavcodec and libavutil, whose functions are found through it.
        void* fmt = LXOpenSharedLibrary({"libavformat.so." LX_STR(LIBAVFORMAT_VERSION_MAJOR)}, &reason);
        if (!fmt) return reason;
        void* sws = LXOpenSharedLibrary({"libswscale.so." LX_STR(LIBSWSCALE_VERSION_MAJOR)}, &reason);
        if (!sws) return reason;
#define LX_AV_BIND_FMT(f) LX_BIND_SYMBOL(fmt, t, f, "FFmpeg")
#define LX_AV_BIND_SWS(f) LX_BIND_SYMBOL(sws, t, f, "FFmpeg")
        LX_AV_FUNCTIONS(LX_AV_BIND_FMT)
        LX_SWS_FUNCTIONS(LX_AV_BIND_SWS)
#undef LX_AV_BIND_SWS
#undef LX_AV_BIND_FMT
        return {};
      },
      &error);
  if (!api) why = "video needs FFmpeg's libraries: " + error;
  return api;
}

const TAvApi* gAv = nullptr;
#define av_find_best_stream gAv->av_find_best_stream
#define av_frame_alloc gAv->av_frame_alloc
#define av_frame_free gAv->av_frame_free
#define av_free gAv->av_free
#define av_freep gAv->av_freep
#define av_malloc gAv->av_malloc
#define av_packet_alloc gAv->av_packet_alloc
#define av_packet_free gAv->av_packet_free
#define av_packet_unref gAv->av_packet_unref
#define av_read_frame gAv->av_read_frame
#define avcodec_alloc_context3 gAv->avcodec_alloc_context3
#define avcodec_free_context gAv->avcodec_free_context
#define avcodec_open2 gAv->avcodec_open2
#define avcodec_parameters_to_context gAv->avcodec_parameters_to_context
#define avcodec_receive_frame gAv->avcodec_receive_frame
#define avcodec_send_packet gAv->avcodec_send_packet
#define avformat_alloc_context gAv->avformat_alloc_context
#define avformat_close_input gAv->avformat_close_input
#define avformat_find_stream_info gAv->avformat_find_stream_info
#define avformat_open_input gAv->avformat_open_input
#define avio_alloc_context gAv->avio_alloc_context
#define avio_context_free gAv->avio_context_free
#define sws_freeContext gAv->sws_freeContext
#define sws_getCachedContext gAv->sws_getCachedContext
#define sws_scale gAv->sws_scale

constexpr int kIOBuffer = 64 * 1024;

// ---- content tests ----

bool at(const uint8_t* b, int64_t n, int64_t off, const char* magic, size_t len) {
  return off + int64_t(len) <= n && std::memcmp(b + off, magic, len) == 0;
}

// Brands of still-image files that share the MP4 box layout (they belong to the HEIF reader).
bool stillImageBrand(const uint8_t* b) {
  static const char* const still[] = {"heic", "heix", "heim", "heis", "mif1", "msf1", "avif", "avis"};
  for (const char* s : still)
    if (std::memcmp(b, s, 4) == 0) return true;
  return false;
}

bool looksLikeMPEGFamily(const uint8_t* b, int64_t n) {
  if (at(b, n, 0, "\x00\x00\x01\xBA", 4) || at(b, n, 0, "\x00\x00\x01\xB3", 4)) return true;  // program stream, elementary
  if (n >= 3 * 188 && b[0] == 0x47 && b[188] == 0x47 && b[376] == 0x47) return true;          // transport stream
  if (at(b, n, 0, "\x1A\x45\xDF\xA3", 4)) return true;                                         // Matroska, WebM
  if (at(b, n, 4, "ftyp", 4) && n >= 12) return !stillImageBrand(b + 8);                      // MP4, QuickTime
  return at(b, n, 4, "moov", 4) || at(b, n, 4, "mdat", 4) || at(b, n, 4, "wide", 4);
}

bool looksLikeASF(const uint8_t* b, int64_t n) {
  return at(b, n, 0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
}

// The demuxers each kind accepts: a file of another container is not read under this name.
bool demuxerFits(const char* name, TIOFileType kind) {
  const std::string n = name ? name : "";
  if (kind == fmtWMV) return n == "asf";
  return n == "mpeg" || n == "mpegts" || n == "mpegvideo" || n == "matroska,webm" ||
         n.rfind("mov,mp4", 0) == 0;
}

// ---- a demuxer and decoder reading from a TLXStream ----

int readPacket(void* opaque, uint8_t* buf, int size);
int64_t seekStream(void* opaque, int64_t offset, int whence);

struct Media {
  TLXStream* Stream = nullptr;
  int64_t Start = 0, Size = 0;
  int64_t Pos = 0;  // where the demuxer reads next, from Start (others may move the stream meanwhile)
  AVIOContext* IO = nullptr;
  AVFormatContext* Format = nullptr;
  AVCodecContext* Decoder = nullptr;
  AVPacket* Packet = nullptr;
  AVFrame* Frame = nullptr;
  SwsContext* Scale = nullptr;
  int Video = -1;
  int Next = 0;           // the frame the decoder gives next
  int Status = 0;         // the decoder's last answer (AVERROR_EOF: no frames left)
  bool Drained = false;   // the demuxer has no packets left
  std::string Error;

  ~Media() {
    if (!gAv) return;  // never opened: nothing was made
    sws_freeContext(Scale);
    av_frame_free(&Frame);
    av_packet_free(&Packet);
    avcodec_free_context(&Decoder);
    avformat_close_input(&Format);
    if (IO) av_freep(&IO->buffer);
    avio_context_free(&IO);
  }

  bool Open(TLXStream& s, TIOFileType kind, bool decode) {
    if (!(gAv = avApi(Error))) return false;
    Stream = &s;
    Start = s.Position();
    Size = s.Size() - Start;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIOBuffer));
    if (!buffer) return Fail("out of memory");
    IO = avio_alloc_context(buffer, kIOBuffer, 0, this, readPacket, nullptr, seekStream);
    if (!IO) {
      av_free(buffer);
      return Fail("out of memory");
    }
    Format = avformat_alloc_context();
    if (!Format) return Fail("out of memory");
    Format->pb = IO;
    Format->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_open_input(&Format, nullptr, nullptr, nullptr) < 0) {
      Format = nullptr;  // freed by the failed open
      return Fail("not a readable video file");
    }
    if (!demuxerFits(Format->iformat ? Format->iformat->name : nullptr, kind)) return Fail("not a video file of this kind");
    if (avformat_find_stream_info(Format, nullptr) < 0) return Fail("the video's streams cannot be read");
    const AVCodec* codec = nullptr;
    Video = av_find_best_stream(Format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (Video < 0 || !codec) return Fail("no video stream that can be decoded");
    // Only the video stream's packets are wanted.
    for (unsigned i = 0; i < Format->nb_streams; ++i)
      if (int(i) != Video) Format->streams[i]->discard = AVDISCARD_ALL;
    Packet = av_packet_alloc();
    if (!Packet) return Fail("out of memory");
    if (!decode) return true;
    const AVCodecParameters* par = Format->streams[Video]->codecpar;
    std::string why;
    // Some streams tell their size only in the first frame; then that frame is checked.
    if ((par->width > 0 || par->height > 0) && !LXCheckImageSize(par->width, par->height, &why)) return Fail(why);
    Decoder = avcodec_alloc_context3(codec);
    Frame = av_frame_alloc();
    if (!Decoder || !Frame) return Fail("out of memory");
    if (avcodec_parameters_to_context(Decoder, par) < 0) return Fail("the video's codec settings cannot be read");
    Decoder->thread_count = 1;  // the caller's thread does the work, as every reader
    // The decoder allocates its own pictures: none larger than one load may take.
    const int64_t budget = LXGlobalSettings().Limits.MaxLoadBytes;
    if (budget > 0) Decoder->max_pixels = std::max<int64_t>(1, budget / 2);
    if (avcodec_open2(Decoder, codec, nullptr) < 0) return Fail("the video's codec cannot be opened");
    return true;
  }

  bool Fail(const std::string& why) {
    Error = why;
    return false;
  }

  // Video packets of the file, in order; false at the end or on an error.
  bool NextPacket() {
    for (;;) {
      av_packet_unref(Packet);
      if (av_read_frame(Format, Packet) < 0) return false;
      if (Packet->stream_index == Video) return true;
    }
  }

  // Decodes the next frame into Frame; false when there is none.
  bool DecodeNext() {
    for (;;) {
      const int r = avcodec_receive_frame(Decoder, Frame);
      Status = r;
      if (r == 0) {
        ++Next;
        return true;
      }
      if (r != AVERROR(EAGAIN)) return false;  // end of stream or a decoding error
      if (!Drained && NextPacket()) {
        // A damaged packet is skipped: the frames after it may still decode.
        avcodec_send_packet(Decoder, Packet);
      } else {
        Drained = true;
        if (avcodec_send_packet(Decoder, nullptr) < 0) return false;
      }
    }
  }
};

int readPacket(void* opaque, uint8_t* buf, int size) {
  auto* m = static_cast<Media*>(opaque);
  if (!m->Stream) return AVERROR_EOF;  // kept between reads: the stream it read is gone
  m->Stream->SetPosition(m->Start + m->Pos);
  const int64_t n = m->Stream->Read(buf, std::min<int64_t>(size, std::max<int64_t>(0, m->Size - m->Pos)));
  if (n <= 0) return AVERROR_EOF;
  m->Pos += n;
  return int(n);
}

int64_t seekStream(void* opaque, int64_t offset, int whence) {
  auto* m = static_cast<Media*>(opaque);
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) return m->Size;
  int64_t target;
  switch (whence) {
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = m->Pos + offset; break;
    case SEEK_END: target = m->Size + offset; break;
    default: return -1;
  }
  if (target < 0 || target > m->Size) return -1;
  m->Pos = target;
  return target;
}

// The decoder of the last read on this thread, kept so that the next frame of the same data
// continues where it stopped instead of decoding the video again from its start. Callers hand
// each read a stream object of its own over the same file, so the data are known again by where
// they start, their size and a sample of their bytes, and the decoder reads through the new one.
struct Kept {
  std::unique_ptr<Media> M;
  int64_t Start = 0, Size = 0;
  TIOFileType Kind = fmtUnknown;
  uint64_t Sample = 0;
};
thread_local Kept tKept;

uint64_t sampleOf(TLXStream& s, int64_t start, int64_t size) {
  // FNV-1a over 2 KiB at nine places from the start to the end.
  uint64_t h = 1469598103934665603ull;
  uint8_t buf[2048];
  for (int k = 0; k <= 8; ++k) {
    const int64_t off = std::max<int64_t>(0, (size - int64_t(sizeof buf)) / 8 * k);
    s.SetPosition(start + off);
    const int64_t n = s.Read(buf, sizeof buf);
    for (int64_t i = 0; i < n; ++i) h = (h ^ buf[i]) * 1099511628211ull;
  }
  s.SetPosition(start);
  return h;
}

void fillParams(const Media& m, TIOParams& p, TIOFileType kind, int count) {
  const AVStream* st = m.Format->streams[m.Video];
  const AVCodecParameters* par = st->codecpar;
  p.Width = p.OriginalWidth = par->width;
  p.Height = p.OriginalHeight = par->height;
  p.BitsPerSample = 8;
  p.SamplesPerPixel = 3;
  p.FileType = kind;
  if (count > 0) p.ImageCount = count;
  // The frame delay from the stream's frame rate, as for AVI frames.
  const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
  if (rate.num > 0 && rate.den > 0) p.GIF_DelayTime = int(std::clamp<int64_t>(int64_t(1000) * rate.den / rate.num, 1, 65535));
}

}  // namespace

bool LXMediaSniff(const TLXSniffData& d, TIOFileType kind) {
  return kind == fmtWMV ? looksLikeASF(d.P(), d.N()) : looksLikeMPEGFamily(d.P(), d.N());
}

int LXMediaCount(TLXStream& s, TIOFileType kind) {
  // A new load of a list starts with the count: a decoder kept from before is of no use.
  tKept = Kept();
  Media m;
  if (!m.Open(s, kind, false)) return 0;
  int64_t n = 0;
  while (m.NextPacket()) ++n;
  return LXCheckFrameCount(n) ? int(n) : 0;
}

bool LXMediaRead(TLXStream& s, TLXBitmap& bmp, TIOParams& p, TProgressRec& pr, bool paramsOnly, TIOFileType kind) {
  const int index = std::max(0, p.ImageIndex);
  if (paramsOnly) {
    // The header alone; a decoder kept for the next frame stays.
    Media h;
    if (!h.Open(s, kind, false)) {
      pr.Fail(h.Error);
      return false;
    }
    fillParams(h, p, kind, 0);
    return true;
  }
  const int64_t start = s.Position(), size = s.Size() - start;
  std::unique_ptr<Media> m;
  const uint64_t sample = sampleOf(s, start, size);
  if (tKept.M && tKept.Start == start && tKept.Size == size && tKept.Kind == kind && tKept.Sample == sample &&
      tKept.M->Next <= index) {
    m = std::move(tKept.M);
    m->Stream = &s;
  }
  tKept = Kept();
  if (!m) {
    m = std::make_unique<Media>();
    if (!m->Open(s, kind, true)) {
      pr.Fail(m->Error);
      return false;
    }
  }
  fillParams(*m, p, kind, 0);
  // What the frames will take on their way to the bitmap, charged before the decoder starts
  // when the stream tells its size (else once the first frame does, below).
  const auto cost = [](int64_t w, int64_t h) { return uint64_t(w) * uint64_t(h) * 6; };
  const std::string tooLarge = "the video frames are larger than one load may allocate";
  if (p.Width > 0 && p.Height > 0) {
    const TLXLoadCharge early(cost(p.Width, p.Height));
    if (!early.Ok()) {
      pr.Fail(tooLarge);
      return false;
    }
  }
  while (m->Next <= index) {
    if (pr.IsAborting()) return false;
    if (!m->DecodeNext()) {
      pr.Fail(m->Status == AVERROR_EOF ? "the video has no frame " + std::to_string(index)
                                       : "frame " + std::to_string(index) + " of the video cannot be decoded");
      return false;
    }
  }
  AVFrame* f = m->Frame;
  const int w = f->width, h = f->height;
  std::string why;
  if (!LXCheckImageSize(w, h, &why)) {
    pr.Fail(why);
    return false;
  }
  p.Width = p.OriginalWidth = w;
  p.Height = p.OriginalHeight = h;
  // The scaler's buffers and the picture in between are the library's or ours, outside the
  // bitmap: the load is charged for them.
  const TLXLoadCharge charge(cost(w, h));
  if (!charge.Ok()) {
    pr.Fail(tooLarge);
    return false;
  }
  m->Scale = sws_getCachedContext(m->Scale, w, h, AVPixelFormat(f->format), w, h, AV_PIX_FMT_BGR24, SWS_BILINEAR,
                                  nullptr, nullptr, nullptr);
  if (!m->Scale) {
    pr.Fail("the video's pixel format cannot be converted");
    return false;
  }
  // Blue, green, red rows, row 0 at the top, then into the bitmap (whose rows need not follow
  // each other in memory).
  // The scaler writes whole vector blocks: each row is padded to 64 bytes and the buffer has a
  // spare block after the last row, so that no write lands past it.
  const int64_t row = int64_t(w) * 3, stride = (row + 63) & ~int64_t(63);
  struct AvFree { void operator()(uint8_t* p) const { av_free(p); } };
  std::unique_ptr<uint8_t, AvFree> rgb(static_cast<uint8_t*>(av_malloc(size_t(stride * h + 64))));
  if (!rgb || !bmp.Allocate(w, h, lx24RGB)) {
    pr.Fail("cannot allocate the video frame", TLXResult::NoMemory);
    return false;
  }
  uint8_t* dst[4] = {rgb.get(), nullptr, nullptr, nullptr};
  const int strides[4] = {int(stride), 0, 0, 0};
  if (sws_scale(m->Scale, f->data, f->linesize, 0, h, dst, strides) != h) {
    pr.Fail("a video frame cannot be converted");
    return false;
  }
  for (int y = 0; y < h; ++y) std::memcpy(bmp.GetScanline(y), rgb.get() + stride * y, size_t(row));
  pr.Report(100);
  // Kept for the next frame.
  s.SetPosition(start);
  m->Stream = nullptr;
  tKept.M = std::move(m);
  tKept.Start = start;
  tKept.Size = size;
  tKept.Kind = kind;
  tKept.Sample = sample;
  return true;
}
