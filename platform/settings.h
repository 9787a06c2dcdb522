#pragma once
// TLXGlobalSettings: the process-wide defaults of the pack, created on first use.
// Fields that worker threads read are atomic; strings are reached through accessors
// that take a lock.
#include "platform/proc/resample_filter.h"
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class TLXGlobalSettings {
public:
  static TLXGlobalSettings& Instance();

  // Resolution given to images whose file has none.
  std::atomic<int> DefaultDpiX{300};
  std::atomic<int> DefaultDpiY{300};
  // Weights (in percent) of red, green and blue when making gray.
  std::atomic<int> RedToGrayCoef{21};
  std::atomic<int> GreenToGrayCoef{71};
  std::atomic<int> BlueToGrayCoef{8};
  // Memory/file threshold of new bitmaps in bytes; negative means physical memory / 1.1.
  std::atomic<int64_t> DefMinFileSize{-1};
  // When one block cannot be had: split the image into fragments, then use a temporary file.
  std::atomic<bool> AutoFragmentBitmap{true};
  std::atomic<bool> AutoLocateOnDisk{true};
  std::atomic<TResampleFilter> DefaultResampleFilter{rfFastLinear};
  std::atomic<TResampleFilter> DefaultPreviewsZoomFilter{rfFastLinear};

  // Folder of temporary files; empty means the system temporary folder.
  std::string GetTempPath() const;
  void SetTempPath(const std::string& path);

  TLXGlobalSettings(const TLXGlobalSettings&) = delete;
  TLXGlobalSettings& operator=(const TLXGlobalSettings&) = delete;

private:
  TLXGlobalSettings() = default;
  mutable std::mutex fMutex;
  std::string fTempPath;
};

inline TLXGlobalSettings& LXGlobalSettings() { return TLXGlobalSettings::Instance(); }
