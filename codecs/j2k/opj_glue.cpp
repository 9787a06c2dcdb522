#include "codecs/j2k/opj_glue.h"
#include <algorithm>

namespace {
OPJ_SIZE_T readFn(void* buf, OPJ_SIZE_T n, void* user) {
  auto* c = static_cast<TLXOpjStreamCtx*>(user);
  const int64_t r = c->s->Read(buf, (int64_t)n);
  return r <= 0 ? (OPJ_SIZE_T)-1 : (OPJ_SIZE_T)r;
}
OPJ_SIZE_T writeFn(void* buf, OPJ_SIZE_T n, void* user) {
  auto* c = static_cast<TLXOpjStreamCtx*>(user);
  return c->s->WriteAll(buf, (int64_t)n) ? n : (OPJ_SIZE_T)-1;
}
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

TLXOpjHandles::~TLXOpjHandles() {
  if (image) opj_image_destroy(image);
  if (codec) opj_destroy_codec(codec);
  if (stream) opj_stream_destroy(stream);
}

opj_stream_t* LXOpjCreateStream(TLXOpjStreamCtx& c, bool input) {
  opj_stream_t* st = opj_stream_create(1 << 16, input ? OPJ_TRUE : OPJ_FALSE);
  if (!st) return nullptr;
  opj_stream_set_user_data(st, &c, nullptr);
  if (input) {
    opj_stream_set_read_function(st, readFn);
    opj_stream_set_user_data_length(st, (OPJ_UINT64)std::max<int64_t>(c.s->Size(), 0));
  } else {
    opj_stream_set_write_function(st, writeFn);
  }
  opj_stream_set_skip_function(st, skipFn);
  opj_stream_set_seek_function(st, seekFn);
  return st;
}

void LXOpjSetHandlers(opj_codec_t* codec, TLXOpjStreamCtx& c) {
  opj_set_error_handler(codec, onError, &c);
  opj_set_warning_handler(codec, onQuiet, &c);
  opj_set_info_handler(codec, onQuiet, &c);
}
