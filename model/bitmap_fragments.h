#pragma once
// The fragment rule shared by TLXBitmap and TLXWorkBitmap: when one block cannot be had,
// split the rows over N = 4 separate blocks, doubling N after a failure, giving up when a
// fragment would be below 10 MiB (past N = 4) or N reaches the height.
#include "platform/memory.h"
#include <cstdint>
#include <vector>

struct TLXFragments {
  std::vector<TLXBlock> blocks;  // null blocks past the last row
  int count = 0, rowsPerFragment = 0;
  uint8_t* Row(int r, int64_t rowLen) const {
    return static_cast<uint8_t*>(blocks[r / rowsPerFragment].ptr) + (int64_t)(r % rowsPerFragment) * rowLen;
  }
  void Free() {
    for (auto& b : blocks) LXFreeBlock(b);
    blocks.clear();
    count = rowsPerFragment = 0;
  }
};

bool LXAllocateFragments(int64_t rowLen, int height, TLXFragments& out);
