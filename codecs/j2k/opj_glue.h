#pragma once
// What every OpenJPEG user here needs: codec, stream and image freed together, a stream over
// TLXStream, and the first error message kept (information and warnings are dropped).
#include "platform/stream.h"
#include <openjpeg.h>
#include "platform/shared_library.h"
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

// OpenJPEG is opened by the first JPEG 2000 image read or written, not at start-up: its
// functions are called through this table, which a reader or writer fetches with LXOpjLoad
// before anything else.
#define LX_OPJ_FUNCTIONS(X) \
  X(opj_create_compress) \
  X(opj_create_decompress) \
  X(opj_decode) \
  X(opj_destroy_codec) \
  X(opj_encode) \
  X(opj_end_compress) \
  X(opj_end_decompress) \
  X(opj_image_create) \
  X(opj_image_destroy) \
  X(opj_read_header) \
  X(opj_set_default_decoder_parameters) \
  X(opj_set_default_encoder_parameters) \
  X(opj_set_error_handler) \
  X(opj_set_info_handler) \
  X(opj_set_warning_handler) \
  X(opj_setup_decoder) \
  X(opj_setup_encoder) \
  X(opj_start_compress) \
  X(opj_stream_create) \
  X(opj_stream_destroy) \
  X(opj_stream_set_read_function) \
  X(opj_stream_set_seek_function) \
  X(opj_stream_set_skip_function) \
  X(opj_stream_set_user_data) \
  X(opj_stream_set_user_data_length) \
  X(opj_stream_set_write_function)

struct TLXOpjApi {
  LX_OPJ_FUNCTIONS(LX_TABLE_SLOT)
};

// The bound table, or nullptr with the reason in *why.
const TLXOpjApi* LXOpjLoad(std::string* why);

// A reading (input) or writing stream over c.s, which must outlive it.
opj_stream_t* LXOpjCreateStream(TLXOpjStreamCtx& c, bool input);
// Sends the codec's messages to c: the first error is kept, the rest dropped.
void LXOpjSetHandlers(opj_codec_t* codec, TLXOpjStreamCtx& c);
