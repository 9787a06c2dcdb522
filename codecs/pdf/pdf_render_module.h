#pragma once
// The page renderer module: poppler behind a plain C table, so that the engine opens poppler
// (and the font, crypto and image libraries it brings) only when a PDF page is read. Nothing of
// the engine crosses this boundary: documents are opaque, pixels are handed to a callback.
#include <cstdint>

struct TLXPdfRenderApi {
  int Version;  // kLXPdfRenderVersion
  // A document read from memory (the data must stay valid until Close); status: 0 read,
  // 1 not readable, 2 protected by a password.
  void* (*Open)(const char* data, int size, int* status);
  void (*Close)(void* doc);
  int (*Pages)(void* doc);
  // The page's crop box in points, turned by its rotation; false for a page that cannot be read.
  bool (*PageSize)(void* doc, int page, double* width, double* height);
  // An information entry ("Title", "Author") as Latin-1, cut to size - 1 bytes.
  void (*Info)(void* doc, const char* key, char* out, int size);
  // Draws the page at dpi on white and hands its native-endian ARGB rows to take; false when it
  // cannot be drawn or take refused them.
  bool (*Render)(void* doc, int page, double dpi, void* user,
                 bool (*take)(void* user, int width, int height, const uint8_t* argb, int stride));
};

constexpr int kLXPdfRenderVersion = 1;
#define LX_PDF_RENDER_ENTRY "LXPdfRenderModule"
extern "C" const TLXPdfRenderApi* LXPdfRenderModule();
