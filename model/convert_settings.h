#pragma once
// Process-wide settings of CMYK conversion and colour reduction.
// Conversions may run on worker threads, so every field is an atomic or guarded.
#include <atomic>
#include <mutex>
#include <string>

class TLXConvertSettings {
public:
  TLXConvertSettings();
  // (The gray weights are TLXGlobalSettings' RedToGrayCoef, GreenToGrayCoef, BlueToGrayCoef.)
  // CMYK <-> RGB through a colour profile when one can be loaded. On by default;
  // the environment variable LUMIVEX_USE_CMYK_PROFILE=0 starts it off (the tests do).
  std::atomic<bool> UseCMYKProfile{true};
  // Colour reduction: -1 automatic, 0 neural network, 1 box splitting.
  std::atomic<int> ColorReductionAlgorithm{-1};
  // 0..100, or -1 to derive the sampling from the image size.
  std::atomic<int> ColorReductionQuality{-1};

  // CMYK profile file; empty means the system's default CMYK profile.
  std::string CMYKProfilePath() const;
  void SetCMYKProfilePath(const std::string& path);
  // Bumped on every change of a setting that cached transforms depend on.
  unsigned ProfileGeneration() const { return fProfileGeneration.load(); }

private:
  mutable std::mutex fLock;
  std::string fCMYKProfilePath;
  std::atomic<unsigned> fProfileGeneration{0};
};

TLXConvertSettings& LXConvertSettings();
