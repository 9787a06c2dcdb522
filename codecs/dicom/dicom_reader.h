#pragma once
// DICOM reading: the data set into the tag list of TIOParams, then frame ImageIndex decoded
// according to the transfer syntax.
#include "codecs/dicom/dicom_input.h"
#include "model/bitmap.h"
#include "model/ioparams.h"
#include "model/progress.h"
#include "platform/stream.h"
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A window centre or width with this value has not been set.
constexpr double kDicomUnsetWindow = 10000000.0;
// Sequences nest at most this deep; deeper data is refused as damaged.
constexpr int kDicomMaxDepth = 32;

// One fragment of encapsulated pixel data: where its bytes are.
struct TDicomFragment {
  int64_t ItemPos = 0;  // position of the item tag
  int64_t DataPos = 0;
  int64_t Length = 0;
};

class TDicomReadContext {
public:
  TDicomReadContext(TLXStream& stream, TProgressRec& progress);

  bool ReadHeader();
  bool ReadTags(TIOParams& params);
  // Decodes frame params.ImageIndex into dst (or, with imageStream, copies its raw bytes there).
  bool GetImage(TLXBitmap* dst, TIOParams& params, TLXStream* imageStream, bool paramsOnly);

  double GetWindowWidth() const { return WindowWidth; }
  double GetWindowCenter() const { return WindowCenter; }
  void SetWindowWidth(double v) { WindowWidth = v; }
  void SetWindowCenter(double v) { WindowCenter = v; }

  TIOParams* IOParams = nullptr;
  TLXBitmap* Bitmap = nullptr;
  TProgressRec& Progress;
  TLXStream& Stream;
  int64_t StreamSize = 0;
  int64_t LastTagPos = 0;
  int SamplesPerPixel = 1;
  std::string PhotometricInterpretation = "MONOCHROME2";
  int PlanarConfiguration = 0;
  int FrameCount = 1;
  int PixelRepresentation = 0;
  int Width = 0, Height = 0;
  int BitsAllocated = 0, BitsStored = 0, HighBit = -1;
  int BytesPerChannel = 1;
  std::vector<uint16_t> RMap, GMap, BMap;
  double WindowCenter = kDicomUnsetWindow, WindowWidth = kDicomUnsetWindow;
  double RescaleIntercept = 0, RescaleSlope = 1;
  bool HasSmallest = false, HasLargest = false;
  double SmallestImagePixelValue = 0, LargestImagePixelValue = 0;
  bool InsideSharedFunctional = false;
  int PaletteEntriesCount = 0, PaletteFirstMapped = 0, PaletteDepth = 16;
  bool Implicit = false, LittleEndian = true;
  std::string TransferSyntax;
  int64_t ThumbPos = -1, ImagePos = -1;
  int64_t ImageLength = -1;  // -1: undefined (encapsulated)
  TLXDicomVR PixelVR = lxdvOW;
  bool Truncated = false;    // the data set ended inside an element

  // Pieces of GetImage, public for tests and for the multi-frame writer's copies.
  bool IsEncapsulated() const;
  // Fragments of the encapsulated pixel data and the basic offset table.
  bool ListFragments(std::vector<TDicomFragment>& fragments, std::vector<uint32_t>& offsets);
  // The compressed bytes of frame `index` (fragments joined).
  bool ReadEncapsulatedFrame(int index, std::vector<uint8_t>& out);
  // The native bytes of frame `index`.
  bool ReadNativeFrame(int index, std::vector<uint8_t>& out);
  int64_t NativeFrameBytes() const;  // -1 when not computable
  void LimitFrameCount();

private:
  bool Fail(const std::string& why, TLXResult code = TLXResult::Invalid);
  bool ParseDataSet(TLXDicomTags& tags, int64_t end, int depth, bool explicitVR, bool little, bool untilItemEnd,
                    bool& stopped);
  bool ParseSequence(TLXDicomTag& seq, int64_t length, int depth, bool explicitVR, bool little);
  void TakeValues(const TLXDicomTags& tags, bool sharedGroups);
  void ReadPalette(const TLXDicomTags& tags);
  bool DecodeFrame(int index, TLXBitmap& bmp, TIOParams& params);

  // Replaces the stream from `from` on with the inflated data set (deflated transfer syntax).
  bool InflateDataSet(int64_t from);

  std::unique_ptr<TLXMemoryStream> fInflatedStream;
  TDicomInput fIn;
  bool fInflated = false;
  int64_t fBase = 0;
  bool fEncapsulatedPixel = false;
  bool fSniffed = false;  // the data set's encoding has been settled
};

// Reads frame params.ImageIndex (or only the parameters). False with Aborting set on failure.
bool DICOMReadImage(TLXStream& stream, TIOParams& params, TLXBitmap& bmp, bool paramsOnly, TProgressRec& progress);
// Number of frames without decoding (0 when the stream holds no image).
int DICOMCountFrames(TLXStream& stream);
// Transfer syntax UID <-> compression of the parameters.
TLXDicomCompression LXDicomCompressionFromUID(const std::string& uid);
const char* LXDicomUIDFromCompression(TLXDicomCompression c);
