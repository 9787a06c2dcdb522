#pragma once
// Whole-strip LZW decoding for TIFF (early change, and the old-style variant it detects). Every
// string of an LZW stream is a string written earlier plus one byte, so instead of a table of
// prefix chains the decoder keeps where each entry's string was written in its own output and
// copies it from there with a few wide moves; the output buffer is the dictionary.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class TLXLZWStripDecoder {
public:
  // The output starts kPrefix bytes into the buffer (they hold the one-byte strings); the decoder
  // may write up to kSlack bytes past what it reports.
  static constexpr size_t kPrefix = 256, kSlack = 16;

  // data must stay valid while decoding. As with TLXLZWDecoder, data starting with 00 and a byte
  // with bit 0 set are read as old-style (least significant bit first, late change).
  void Begin(std::span<const uint8_t> data);
  // Decodes up to `total` bytes into buf, from buf[kPrefix] on; returns how many. The buffer
  // grows with what the data produce (never past kPrefix + total + kSlack), so a strip that
  // claims a large size but holds little data does not get a large buffer. A buffer reused from
  // strip to strip keeps its memory.
  size_t Decode(std::vector<uint8_t>& buf, size_t total);
  bool Failed() const { return fFailed; }  // a code that is not in the table
  bool Ended() const { return fEnded; }    // EndOfInformation or the end of the data
  bool OldStyle() const { return !fMSB; }

private:
  template <bool kMSB>
  size_t Run(uint8_t* base, size_t here, size_t cap, bool last);

  struct TEntry {
    int32_t at;    // where the string was written, from the output's start (roots: in the prefix)
    uint32_t len;
  };
  TEntry fTab[4097];  // the last slot takes the stores of a full table
  const uint8_t* fData = nullptr;
  size_t fSize = 0, fBitPos = 0;
  bool fMSB = true, fEnded = false, fFailed = false, fFull = false;
  int fWidth = 9, fNextFree = 258, fPrev = -1;
  int32_t fPrevAt = 0;
  uint32_t fPrevLen = 0;
};
