#pragma once
// The pack's private layer stream: the layers of a single-image view (layer 0 the image
// itself) with their positions, names and flags, pixels as 24-bit rows plus an optional alpha
// plane. Only the view writes and reads it (e.g. to merge its layers in a second view).
#include "model/bitmap.h"
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TLXLayerRecord {
  std::unique_ptr<TLXBitmap> Bitmap;
  int PosX = 0, PosY = 0;
  std::string Name;
  bool Visible = true, Selectable = true;
};

// What is written of one layer (the bitmap is only read; not lx24RGB: written converted).
struct TLXLayerSource {
  const TLXBitmap* Bitmap = nullptr;
  int PosX = 0, PosY = 0;
  std::string Name;
  bool Visible = true, Selectable = true;
};
std::vector<uint8_t> LXWriteLayerStream(const std::vector<TLXLayerSource>& layers);
// False for a damaged or truncated stream (out is then left empty). At most 4096 layers of
// at most 65536 pixels a side, and never more pixels than the stream holds.
bool LXReadLayerStream(const uint8_t* data, size_t size, std::vector<TLXLayerRecord>& out);
