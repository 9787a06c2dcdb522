#pragma once
// TLXGlobalSettings: the one process-wide settings object of the pack, created on first use.
// Values are plain fields: set them at start-up (or between operations); loaders on other
// threads only read them.
#include "model/lxdefs.h"
#include "model/progress.h"
#include "platform/memory.h"
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// Defaults that new TIOParams objects take (TIOParamDefaults).
struct TIOParamDefaults {
  bool EnableAdjustOrientation = false;
  bool RAW_AutoAdjustColors = false;
  bool RAW_HalfSize = false;
  bool RAW_GetEmbeddedJpeg = false;
  int RAW_EmbeddedJpegMinWidth = 800;
  int RAW_EmbeddedJpegMinHeight = 800;
  int RAW_EmbeddedJpegLoading = 0;  // lxrlDefault
  int RAW_Interpolation = 0;        // lxRAWInterpolationLinear
  bool RAW_QuickInterpolate = true;
  bool RAW_UseAutoWB = false;
  bool RAW_UseCameraWB = false;
  int JPEG_DCTMethod = 0;           // ioJPEG_ISLOW
  int JPEG_Quality = 80;
  int JPEG_Scale = 1;               // ioJPEG_FULLSIZE
  bool PSD_LoadLayers = false;
  int DICOM_Range = 0;              // lxdrAdjust
};

// The one limits policy of every reader: sizes, pixel counts and frame counts found in a file
// are checked against these before anything is allocated from them.
struct TLXReadLimits {
  int64_t MaxWidth = int64_t(1) << 24;
  int64_t MaxHeight = int64_t(1) << 24;
  int64_t MaxPixels = int64_t(1) << 31;
  int64_t MaxFrames = int64_t(1) << 20;
  // Bytes one load may allocate for bitmaps and large buffers (see TLXLoadBudget); 0: no limit.
  int64_t MaxLoadBytes = (int64_t)LXDefaultLoadBudget();
};

class TLXGlobalSettings {
public:
  TIOParamDefaults IOParamDefaults;
  TLXReadLimits Limits;

  int DefaultDpiX = 300, DefaultDpiY = 300;
  int RedToGrayCoef = 21, GreenToGrayCoef = 71, BlueToGrayCoef = 8;
  int ThumbnailSize = 250;
  TLXDitherMethod DefaultDitherMethod = lxThreshold;
  TResampleFilter DefaultResampleFilter = rfFastLinear;
  TResampleFilter DefaultPreviewsZoomFilter = rfFastLinear;

  // Storage of new bitmaps; read by loaders on worker threads, hence atomic.
  // Memory/file threshold in bytes; negative means physical memory / 1.1.
  std::atomic<int64_t> DefMinFileSize{-1};
  // When one block cannot be had: split the image into fragments, then use a temporary file.
  std::atomic<bool> AutoFragmentBitmap{true};
  std::atomic<bool> AutoLocateOnDisk{true};
  // Folder of temporary files; empty means the system temporary folder.
  std::string GetTempPath() const {
    std::lock_guard<std::mutex> lock(fTempPathMutex);
    return fTempPath;
  }
  void SetTempPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(fTempPathMutex);
    fTempPath = path;
  }
  TColor EMFBackgroundColor = clWhite;

  // Saving
  bool AutoSetBitDepth = false;
  bool AutoOptimizeOnSave = false;
  // Loading through TLXBitmap::Read
  bool AutoAdjustDPI = false;

  // Extensions handled by the system imaging service (none on this platform; "-" disables it).
  std::string WICFileTypes;

  // Downloads
  std::string ProxyAddress, ProxyUser, ProxyPassword;
  int64_t MaxDownloadBytes = int64_t(1) << 30;
  int DownloadTimeoutSeconds = 60;

private:
  mutable std::mutex fTempPathMutex;
  std::string fTempPath;
};

TLXGlobalSettings& LXGlobalSettings();

// True when an image of width × height is within the limits (both sides positive); otherwise
// false with a reason in *why when given.
bool LXCheckImageSize(int64_t width, int64_t height, std::string* why = nullptr);
// The kind of a refusal by LXCheckImageSize: a size of zero is damage, a size over the limits
// is a refused allocation.
inline TLXResult LXImageSizeResult(int64_t width, int64_t height) {
  return width <= 0 || height <= 0 ? TLXResult::Invalid : TLXResult::NoMemory;
}
// True when a frame count read from a file is within the limits.
bool LXCheckFrameCount(int64_t frames, std::string* why = nullptr);
