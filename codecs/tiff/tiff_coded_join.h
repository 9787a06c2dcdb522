#pragma once
// Joining a page's coded strips into one coded stream, so that a PDF holds the page as one image
// (pieces side by side are resampled apart by viewers: hairlines show between them).
#include <cstddef>
#include <cstdint>
#include <vector>

struct TLXStripData {
  const uint8_t* Data;
  size_t Size;
  size_t Decoded;  // the bytes of the strip's rows
};

// zlib streams: each is inflated (its data are checked on the way) to find where its last block
// ends; that block is no longer marked last, an empty stored block brings the next stream to a
// byte boundary, and one check value covers all. False when a stream is damaged, or gives other
// than its rows (more is allowed in the last).
bool LXJoinZlibStrips(const std::vector<TLXStripData>& strips, std::vector<uint8_t>& out);

// LZW streams (codes most significant bit first, widened one code early): each is walked code by
// code, checked (codes in the table, the table cleared before it overflows) and copied without
// its end code; a clear code at the width reached joins it to the next, whose table starts anew.
// False when a stream is damaged, or gives other than its rows (more is allowed in the last).
bool LXJoinLZWStrips(const std::vector<TLXStripData>& strips, std::vector<uint8_t>& out);

// Baseline JPEG streams of one frame cut into strips (the same tables and components, each its
// strip's rows, all but the last a whole number of MCU rows): one stream of the whole height
// whose restart interval is a strip, the strips' entropy-coded data one after another with a
// restart marker between. False when the strips do not fit that form.
bool LXJoinJPEGStrips(const std::vector<std::vector<uint8_t>>& strips, std::vector<uint8_t>& out);
