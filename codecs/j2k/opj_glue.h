#pragma once
// What every OpenJPEG user here needs: codec, stream and image freed together, a stream over
// TLXStream, and the first error message kept (information and warnings are dropped).
#include "platform/stream.h"
#include <openjpeg.h>
#include <string>

struct TLXOpjStreamCtx {
  TLXStream* s = nullptr;
  std::string error;  // the library's first error message
};

struct TLXOpjHandles {
  opj_stream_t* stream = nullptr;
  opj_codec_t* codec = nullptr;
  opj_image_t* image = nullptr;
  TLXOpjHandles() = default;
  TLXOpjHandles(const TLXOpjHandles&) = delete;
  TLXOpjHandles& operator=(const TLXOpjHandles&) = delete;
  ~TLXOpjHandles();
};

// A reading (input) or writing stream over c.s, which must outlive it.
opj_stream_t* LXOpjCreateStream(TLXOpjStreamCtx& c, bool input);
// Sends the codec's messages to c: the first error is kept, the rest dropped.
void LXOpjSetHandlers(opj_codec_t* codec, TLXOpjStreamCtx& c);
