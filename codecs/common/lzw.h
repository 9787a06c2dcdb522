#pragma once
// LZW as TIFF (compression 5) and PDF (/LZWDecode, EarlyChange 1) store it: codes most significant
// bit first, 9 to 12 bits, the width growing one code early. The decoder also reads the old-style
// TIFF variant (codes least significant bit first, width growing late) and GIF image data.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// Encoder. Appends its output to `out`; the caller may drain (write and clear) `out` between calls.
class TLXLZWEncoder {
public:
  explicit TLXLZWEncoder(std::vector<uint8_t>& out);
  void Encode(std::span<const uint8_t> data);
  // Writes the last code and EndOfInformation and pads to a whole byte. The encoder is then spent.
  void Finish();

private:
  // (prefix, byte) -> code, open-addressed and at most an eighth full, so that a lookup, hit or
  // miss, is nearly always one probe. A slot holds the key in its top 20 bits and the code in
  // the low 12; 0 is empty (no code below 258 is stored).
  static constexpr int kHashBits = 15;
  std::unique_ptr<uint32_t[]> fTable;
  std::vector<uint8_t>& fOut;
  int fPrefix = -1;
  int fNextCode = 258;
  int fWidth = 9;
  uint64_t fAcc = 0;  // pending bits, the last fAccBits of them (fewer than 32)
  int fAccBits = 0;
  bool fFinished = false;
};

// Whole-buffer helper: encodes data into a new buffer.
std::vector<uint8_t> LXLZWEncode(std::span<const uint8_t> data);

enum TLXLZWVariant {
  lzwTIFF,    // MSB-first codes, early change (TIFF, PDF)
  lzwCompat,  // old-style TIFF: LSB-first codes, late change, 8-bit roots
  lzwGIF      // GIF: LSB-first, late change, roots of MinCodeSize bits, no sub-blocks (removed by the caller)
};

// Decoder handing out any number of bytes per call; bytes of a code beyond what was asked for are
// kept for the next call. The input must stay valid while decoding.
class TLXLZWDecoder {
public:
  // For lzwTIFF, data starting with 00 and a byte with bit 0 set switch to lzwCompat (old-style).
  // reverseBits: the data were stored with FillOrder 2.
  void Begin(std::span<const uint8_t> data, TLXLZWVariant variant = lzwTIFF, int minCodeSize = 8,
             bool reverseBits = false);
  // Fills out, or as much of it as the data give; returns how many bytes were produced (fewer at
  // the end of the data or on bad data, see Failed()). Bytes of out past the count returned may
  // be overwritten.
  size_t Read(std::span<uint8_t> out);
  // True when the data held a code that cannot be decoded.
  bool Failed() const { return fFailed; }
  // True after EndOfInformation or the end of the data.
  bool Ended() const { return fEnded; }
  TLXLZWVariant Variant() const { return fVariant; }

private:
  void ResetTable();

  static constexpr int kTableSize = 4096;
  uint16_t fPrefix[kTableSize];
  uint8_t fSuffix[kTableSize];
  uint8_t fFirst[kTableSize];
  uint16_t fLength[kTableSize];
  // Stream position (bytes handed out since Begin) where each entry's string was last written.
  size_t fAt[kTableSize];
  // The first 8 bytes of each entry's string, in memory order (little-endian hosts).
  uint64_t fHead[kTableSize];

  const uint8_t* fData = nullptr;
  size_t fSize = 0, fBytePos = 0;
  uint64_t fAcc = 0;
  int fAccBits = 0;
  bool fMSB = true, fReverse = false;
  TLXLZWVariant fVariant = lzwTIFF;
  int fRootBits = 8, fClear = 256, fEOI = 257, fFirstFree = 258;
  int fNextFree = 258, fWidth = 9, fPrev = -1;
  bool fEnded = false, fFailed = false;
  // Bytes of the last code that did not fit into the caller's buffer.
  uint8_t fPending[kTableSize];
  size_t fPendingPos = 0, fPendingLen = 0;
  // Bytes handed out since Begin, and where the previous code's string starts.
  size_t fDelivered = 0, fPrevAt = 0;
};
