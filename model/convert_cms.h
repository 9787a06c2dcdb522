#pragma once
// Colour-managed CMYK <-> RGB through LittleCMS (internal to the conversion code).
#include <cstdint>
#include <memory>

class TLXCMYKTransforms {
public:
  virtual ~TLXCMYKTransforms() = default;
  // n pixels: inverted CMYK bytes (c, m, y, k) to b, g, r bytes (stride 3 or 4; alpha untouched).
  virtual void ToRGB(const uint8_t* cmyk, uint8_t* bgr, int n, int dstStride) const = 0;
  // n pixels: b, g, r bytes (stride 3 or 4) to inverted CMYK bytes.
  virtual void FromRGB(const uint8_t* bgr, int srcStride, uint8_t* cmyk, int n) const = 0;
};

// The process-wide transform pair, or null when UseCMYKProfile is off or no valid
// CMYK profile can be loaded (the formulas are used then). Thread-safe; created on
// first use and again only when the configured profile path changes.
std::shared_ptr<const TLXCMYKTransforms> LXCMYKProfileTransforms();
// The profile file that would be used (configured path or the system default), or "".
const char* LXDefaultCMYKProfileCandidate();
