/*
 * Splits the rows of a large image over several separate blocks when one block cannot be had. Each
 * attempt gets all its blocks or frees those it got and tries twice as many; out is filled only on
 * success.
 */
#include "model/bitmap_fragments.h"
#include "platform/checked.h"
#include <algorithm>

namespace {
constexpr int64_t kFragmentMinBytes = 10485760;  // fragments below 10 MiB are not worth it
}

bool LXAllocateFragments(int64_t rowLen, int height, TLXFragments& out) {
  out.Free();
  if (rowLen <= 0 || height <= 0) return false;
  for (int64_t n = 4;; n *= 2) {
    // Rounded up: 10 rows in 4 blocks give 3, 3, 3, 1; 9 rows give 3, 3, 3 and a null block.
    const int64_t rows = (height + n - 1) / n;
    const int64_t fragBytes = LXImageBytes(rowLen, rows);
    if (fragBytes < 0) return false;
    if (fragBytes < kFragmentMinBytes && n > 4) return false;
    std::vector<TLXBlock> blocks;
    bool ok = true;
    for (int64_t i = 0; i < n && ok; ++i) {
      const int64_t have = std::min<int64_t>(rows, height - i * rows);
      if (have <= 0) { blocks.emplace_back(); continue; }  // past the last row: nothing to hold
      TLXBlock b = LXAllocBlock((size_t)(have * rowLen), TLXAllocSource::System);
      ok = bool(b);
      blocks.push_back(b);
    }
    if (ok) {
      out.blocks = std::move(blocks);
      out.count = (int)n;
      out.rowsPerFragment = (int)rows;
      return true;
    }
    for (auto& b : blocks) LXFreeBlock(b);
    if (n * 2 >= height) return false;
  }
}
