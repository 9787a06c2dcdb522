/*
 * Connects OpenJPEG to TLXStream: static callbacks get the context as their user pointer and move
 * bytes, skip and seek on its stream. The function table must be bound before a stream or codec
 * can exist, and the destructor relies on that.
 */
#include "codecs/j2k/opj_glue.h"
#include "platform/shared_library.h"
#include <algorithm>

namespace {
// End of data and read errors both give -1, the library's mark for no more data; a plain 0 would
// not stop it.
OPJ_SIZE_T readFn(void* buf, OPJ_SIZE_T n, void* user) {
  auto* c = static_cast<TLXOpjStreamCtx*>(user);
  const int64_t r = c->s->Read(buf, (int64_t)n);
  return r <= 0 ? (OPJ_SIZE_T)-1 : (OPJ_SIZE_T)r;
}
OPJ_SIZE_T writeFn(void* buf, OPJ_SIZE_T n, void* user) {
  auto* c = static_cast<TLXOpjStreamCtx*>(user);
  return c->s->WriteAll(buf, (int64_t)n) ? n : (OPJ_SIZE_T)-1;
}
// Reports the distance really moved, which may differ from n.
OPJ_OFF_T skipFn(OPJ_OFF_T n, void* user) {
  auto* c = static_cast<TLXOpjStreamCtx*>(user);
  const int64_t p = c->s->Position();
  if (c->s->Seek(n, soCurrent) < 0) return -1;
  return c->s->Position() - p;
}
OPJ_BOOL seekFn(OPJ_OFF_T p, void* user) {
  auto* c = static_cast<TLXOpjStreamCtx*>(user);
  return c->s->Seek(p, soBeginning) == p;
}
// Later messages tend to be consequences of the first, so they are ignored. Trailing line ends are
// cut because callers append the text to their own.
void onError(const char* msg, void* user) {
  auto* c = static_cast<TLXOpjStreamCtx*>(user);
  if (c->error.empty() && msg) {
    c->error = msg;
    while (!c->error.empty() && (c->error.back() == '\n' || c->error.back() == '\r' || c->error.back() == ' '))
      c->error.pop_back();
  }
}
void onQuiet(const char*, void*) {}
}  // namespace

const TLXOpjApi* LXOpjLoad(std::string* why) {
  return LX_LAZY_LIBRARY(TLXOpjApi, LX_OPJ_FUNCTIONS, why, "libopenjp2", "libopenjp2.so.7", "libopenjp2.so");
}

// Handles exist only once the table is bound.
TLXOpjHandles::~TLXOpjHandles() {
  if (!image && !codec && !stream) return;
  const TLXOpjApi* opj = LXOpjLoad(nullptr);
  if (image) opj->opj_image_destroy(image);
  if (codec) opj->opj_destroy_codec(codec);
  if (stream) opj->opj_stream_destroy(stream);
}

opj_stream_t* LXOpjCreateStream(TLXOpjStreamCtx& c, bool input) {
  const TLXOpjApi* opj = LXOpjLoad(nullptr);
  if (!opj) return nullptr;
  opj_stream_t* st = opj->opj_stream_create(1 << 16, input ? OPJ_TRUE : OPJ_FALSE);
  if (!st) return nullptr;
  opj->opj_stream_set_user_data(st, &c, nullptr);
  if (input) {
    opj->opj_stream_set_read_function(st, readFn);
    // The library uses the length to tell how much data is left. A negative size is passed as 0.
    opj->opj_stream_set_user_data_length(st, (OPJ_UINT64)std::max<int64_t>(c.s->Size(), 0));
  } else {
    opj->opj_stream_set_write_function(st, writeFn);
  }
  opj->opj_stream_set_skip_function(st, skipFn);
  opj->opj_stream_set_seek_function(st, seekFn);
  return st;
}

// The table is not tested for null: a codec can come only from a bound table.
void LXOpjSetHandlers(opj_codec_t* codec, TLXOpjStreamCtx& c) {
  const TLXOpjApi* opj = LXOpjLoad(nullptr);
  opj->opj_set_error_handler(codec, onError, &c);
  opj->opj_set_warning_handler(codec, onQuiet, &c);
  opj->opj_set_info_handler(codec, onQuiet, &c);
}
