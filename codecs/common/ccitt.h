#pragma once
// CCITT T.4 / T.6 bilevel coding: modified Huffman (TIFF compression 2), Group 3 one- and
// two-dimensional (compression 3, also PDF /CCITTFaxDecode K >= 0) and Group 4 (compression 4,
// PDF K < 0). Rows are 1 bit per pixel, most significant bit first, padded to whole bytes, and
// 1 means a black run: callers map that to their photometric.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

enum TLXFaxMode {
  lxfaxMH,     // modified Huffman: 1-D rows, no EOL, each row starts on a byte boundary
  lxfaxG3_1D,  // Group 3 1-D: each row preceded by EOL
  lxfaxG3_2D,  // Group 3 2-D: each row preceded by EOL and a tag bit (1 = 1-D row, 0 = 2-D row)
  lxfaxG4      // Group 4: every row 2-D against the previous one; ends with EOFB
};

class TLXFaxEncoder {
public:
  // lsbFirst: emit codes least significant bit first (TIFF FillOrder 2).
  // kFactor (Group 3 2-D only): every kFactor-th row is coded 1-D; 0 = only the first row.
  // encodedByteAlign (Group 3): pad with zero bits so that every EOL ends on a byte boundary.
  TLXFaxEncoder(TLXFaxMode mode, int width, std::vector<uint8_t>& out, bool lsbFirst = false, int kFactor = 0,
                bool encodedByteAlign = false);
  void EncodeRow(const uint8_t* row);
  // Ends the strip: Group 3 2-D writes one EOL, Group 4 writes EOFB; rtc (Group 3) writes the six
  // EOLs of a return-to-control instead. Pads the last byte with zero bits.
  void Finish(bool rtc = false);
  int Width() const { return fWidth; }

private:
  void PutBits(uint32_t code, int len);
  void PutRun(int run, bool black);
  void PutEOL();
  void Encode1D(const std::vector<int>& t);
  void Encode2D(const std::vector<int>& t);
  void AlignByte();
  TLXFaxMode fMode;
  int fWidth;
  std::vector<uint8_t>& fOut;
  bool fLsb;
  int fK;
  bool fAlignEOL;
  uint32_t fAcc = 0;
  int fBits = 0;
  int fRow = 0;
  std::vector<int> fRef, fCur;
};

class TLXFaxDecoder {
public:
  // fillOrder is handled by lsbFirst (TIFF FillOrder 2).
  TLXFaxDecoder(TLXFaxMode mode, int width, std::span<const uint8_t> data, bool lsbFirst = false);
  TLXFaxDecoder(const TLXFaxDecoder&) = delete;  // fRef and fCur point into the object's own buffers
  TLXFaxDecoder& operator=(const TLXFaxDecoder&) = delete;
  // Decodes the next row into the first ⌈width ÷ 8⌉ bytes of row. Returns false when the data
  // ended before the row began (the row is then all white), and when row is too short for the
  // width (it is then left alone). Damaged rows are decoded as far as possible.
  bool DecodeRow(std::span<uint8_t> row);
  // Number of rows that held codes that could not be decoded.
  int Errors() const { return fErrors; }
  // Rows decoded only by the leniency of this decoder, which a strict reader refuses: runs past
  // the width (cut there) or ending short of it, runs of no length (kept in the reference row as
  // libtiff keeps them, where others drop them), Group 3 rows without their EOL.
  int Irregular() const { return fIrregular; }
  // Position in bits after the last decoded row.
  size_t BitPosition() const { return fPos * 8 - (size_t)fBits; }
  bool AtEnd() const { return BitPosition() >= fSize * 8; }

private:
  void FillRow(uint8_t* row);

  TLXFaxMode fMode;
  int fWidth;
  const uint8_t* fData;
  size_t fSize;
  bool fLsb;
  // The bit window: the next bits are the top fBits bits of fAcc, and fPos bytes were taken
  // into it (counting the zeros read past the end of the data).
  size_t fPos = 0;
  uint64_t fAcc = 0;
  int fBits = 0;
  int fErrors = 0, fIrregular = 0;
  bool fEOFB = false;
  // Changing elements of the reference row (followed by three at fWidth) and of the current
  // one, at most fCap of them (grown up to fMaxCap as rows need).
  std::vector<int> fRefBuf, fCurBuf;
  int* fRef;
  int* fCur;
  int fCurCount = 0, fRefCount = 0, fCap = 0, fMaxCap = 0;
  std::vector<uint64_t> fWords;  // FillRow's row of bits
};

// Whole-image helpers. rows: height rows of ⌈width ÷ 8⌉ bytes, 1 = black; when it holds fewer,
// the whole rows it holds are encoded.
std::vector<uint8_t> LXFaxEncode(TLXFaxMode mode, std::span<const uint8_t> rows, int width, int height,
                                 bool lsbFirst = false, int kFactor = 0);
