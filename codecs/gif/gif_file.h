#pragma once
// The block structure of a GIF file held in memory: logical screen, tables, every frame's
// descriptor and where its blocks lie. Readers decode from it; the rewriters (insert, delete,
// loop) splice its byte ranges.
#include "model/lxdefs.h"
#include <cstdint>
#include <string>
#include <vector>

struct TLXGIFPalette {
  TRGB colors[256]{};  // unused entries stay black, so any index can be looked up
  int count = 0;       // entries stored in the file (0 = none)
};

struct TLXGIFFrame {
  // Byte ranges in the file; gceStart = -1 when the frame has no graphic control extension.
  int64_t gceStart = -1, gceEnd = -1;
  int64_t descStart = 0;  // the 0x2C introducer
  int64_t dataStart = 0;  // the LZW minimum code size byte
  int64_t end = 0;        // just after the data's 0 terminator (or the end of the file)
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  bool hasLocal = false;
  int localBits = 0;  // exponent + 1 of the local table
  TLXGIFPalette local;
  int disposal = 0;
  int delay = 0;
  bool transparent = false;
  int transIndex = 0;
  bool truncated = false;  // its data ran past the end of the file
};

struct TLXGIFFile {
  std::string version;
  int screenWidth = 0, screenHeight = 0;
  int colorResolution = 0;
  bool hasGlobal = false;
  int globalBits = 0;
  TLXGIFPalette global;
  int bgIndex = 0;
  int aspect = 0;
  int64_t headerEnd = 0;  // after the global table
  std::vector<TLXGIFFrame> frames;
  std::vector<std::string> comments;
  // NETSCAPE2.0 / ANIMEXTS1.0 looping blocks: their byte ranges; loopCount of the first (-1 none).
  std::vector<std::pair<int64_t, int64_t>> loopBlocks;
  int loopCount = -1;
  int64_t trailer = -1;     // offset of the trailer byte, -1 when the file just ends
  int64_t contentEnd = 0;   // where the block sequence ended (trailer or end of file)
  bool truncated = false;   // a block ran past the end of the file
};

// Parses the blocks of a GIF held in data. False (with a reason) only when it is not a GIF or
// the header is cut short; damage further on ends the block walk quietly (flagged truncated).
bool LXGIFParse(const uint8_t* data, size_t size, TLXGIFFile& out, std::string* why);

// The palette a frame draws with: its local table, else the global one, else a grey ramp.
const TLXGIFPalette& LXGIFFramePalette(const TLXGIFFile& f, const TLXGIFFrame& fr);
// Bits of that palette (1..8).
int LXGIFFrameBits(const TLXGIFFile& f, const TLXGIFFrame& fr);

// Collects the LZW data sub-blocks of a frame into codes (without the code size byte).
void LXGIFGatherData(const uint8_t* data, size_t size, const TLXGIFFrame& fr, std::vector<uint8_t>& codes, int& minCode);
