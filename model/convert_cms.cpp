/*
 * Converts between inverted CMYK bytes and b, g, r bytes with a pair of Little CMS transforms
 * built from a CMYK profile file and sRGB. LXCMYKProfileTransforms is the way in: it returns the
 * cached pair, or calls build on the configured path when the settings' profile generation has
 * moved. build gives null when the file, library, profile or transforms cannot be used. Callers
 * hold the pair by shared_ptr, so one still in use survives its replacement in the cache.
 */
#include "model/convert_cms.h"
#include "model/convert_settings.h"
#include "platform/shared_library.h"
#include <lcms2.h>
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Little CMS is opened by the first CMYK profile built, not at start-up.
#define LX_LCMS_FUNCTIONS(X) \
  X(cmsOpenProfileFromFile)  \
  X(cmsCreate_sRGBProfile)   \
  X(cmsGetColorSpace)        \
  X(cmsCloseProfile)         \
  X(cmsCreateTransform)      \
  X(cmsDoTransform)          \
  X(cmsDeleteTransform)

// The same function list shapes this table and drives the loading in lcms(), so a further library
// function is added in one place.
struct TLXLcmsApi {
  LX_LCMS_FUNCTIONS(LX_TABLE_SLOT)
};

const TLXLcmsApi* lcms() {
  return LX_LAZY_LIBRARY(TLXLcmsApi, LX_LCMS_FUNCTIONS, nullptr, "liblcms2", "liblcms2.so.2", "liblcms2.so");
}

bool fileExists(const std::string& p) {
  struct stat st {};
  return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The system ICC folder as Debian's Ghostscript installs it, under every XDG data dir.
std::string systemDefaultProfile() {
  std::vector<std::string> dirs;
  if (const char* x = std::getenv("XDG_DATA_DIRS"); x && *x) {
    std::string s = x;
    size_t a = 0;
    // Splits at colons and skips empty parts: "/a::/b" gives /a and /b. The last part sets a to
    // size + 1, which ends the loop.
    while (a <= s.size()) {
      size_t b = s.find(':', a);
      if (b == std::string::npos) b = s.size();
      if (b > a) dirs.push_back(s.substr(a, b - a));
      a = b + 1;
    }
  }
  // The standard folders come last, so a profile found through XDG_DATA_DIRS wins.
  dirs.push_back("/usr/local/share");
  dirs.push_back("/usr/share");
  for (auto& d : dirs) {
    std::string p = d + "/color/icc/ghostscript/default_cmyk.icc";
    if (fileExists(p)) return p;
  }
  return {};
}

class TLcmsTransforms final : public TLXCMYKTransforms {
public:
  explicit TLcmsTransforms(const TLXLcmsApi* api) : cms(api) {}
  const TLXLcmsApi* cms;
  cmsHTRANSFORM toRGB = nullptr, fromRGB = nullptr;
  ~TLcmsTransforms() override {
    // Either handle may be null, when build could create only one of the two.
    if (toRGB) cms->cmsDeleteTransform(toRGB);
    if (fromRGB) cms->cmsDeleteTransform(fromRGB);
  }
  // Pixels per library call. It bounds the stack buffers, 4096 and 3072 bytes here, whatever the
  // row width.
  static constexpr int kChunk = 512;

  void ToRGB(const uint8_t* cmyk, uint8_t* bgr, int n, int dstStride) const override {
    uint16_t in[kChunk * 4], out[kChunk * 3];
    for (int base = 0; base < n; base += kChunk) {
      int m = std::min(kChunk, n - base);
      // Multiplying by 257 maps 0..255 exactly onto 0..65535.
      for (int i = 0; i < m * 4; ++i) in[i] = uint16_t(cmyk[base * 4 + i] * 257);
      cms->cmsDoTransform(toRGB, in, out, (cmsUInt32Number)m);
      uint8_t* d = bgr + (size_t)base * dstStride;
      // Adding 32767 rounds to nearest: 25900 becomes 101, where plain division would give 100.
      // Only three bytes per pixel are written, so a fourth one is left alone at stride 4.
      for (int i = 0; i < m; ++i, d += dstStride)
        for (int c = 0; c < 3; ++c) d[c] = uint8_t((out[i * 3 + c] * 255u + 32767u) / 65535u);
    }
  }
  void FromRGB(const uint8_t* bgr, int srcStride, uint8_t* cmyk, int n) const override {
    uint16_t in[kChunk * 3], out[kChunk * 4];
    for (int base = 0; base < n; base += kChunk) {
      int m = std::min(kChunk, n - base);
      const uint8_t* s = bgr + (size_t)base * srcStride;
      for (int i = 0; i < m; ++i, s += srcStride)
        for (int c = 0; c < 3; ++c) in[i * 3 + c] = uint16_t(s[c] * 257);
      cms->cmsDoTransform(fromRGB, in, out, (cmsUInt32Number)m);
      for (int i = 0; i < m * 4; ++i) cmyk[base * 4 + i] = uint8_t((out[i] * 255u + 32767u) / 65535u);
    }
  }
};

std::shared_ptr<const TLXCMYKTransforms> build(const std::string& path) {
  if (!fileExists(path)) return nullptr;
  // Without the library, the built-in CMYK formulas serve as they do without a profile.
  const TLXLcmsApi* cms = lcms();
  if (!cms) return nullptr;
  cmsHPROFILE cmyk = cms->cmsOpenProfileFromFile(path.c_str(), "r");
  if (!cmyk) return nullptr;
  std::shared_ptr<const TLXCMYKTransforms> result;
  // A profile of another colour space would not match the four-channel layout used below.
  if (cms->cmsGetColorSpace(cmyk) == cmsSigCmykData) {
    cmsHPROFILE srgb = cms->cmsCreate_sRGBProfile();
    auto t = std::make_shared<TLcmsTransforms>(cms);
    // The CMYK side is stored inverted (255 = no ink): the _REV layouts say so.
    // No cache, so one transform serves several threads at once.
    const cmsUInt32Number flags = cmsFLAGS_NOCACHE;
    t->toRGB = cms->cmsCreateTransform(cmyk, TYPE_CMYK_16_REV, srgb, TYPE_BGR_16, INTENT_PERCEPTUAL, flags);
    t->fromRGB = cms->cmsCreateTransform(srgb, TYPE_BGR_16, cmyk, TYPE_CMYK_16_REV, INTENT_PERCEPTUAL, flags);
    // Both or nothing, because ToRGB and FromRGB use their handles without testing them.
    if (t->toRGB && t->fromRGB) result = t;
    // Little CMS transforms do not need their profiles once created, so both can be closed here.
    cms->cmsCloseProfile(srgb);
  }
  cms->cmsCloseProfile(cmyk);
  return result;
}

// The system default is used only when no path is set. A set path that does not exist is not
// replaced by it: build then returns null.
std::string configuredPath() {
  std::string p = LXConvertSettings().CMYKProfilePath();
  return p.empty() ? systemDefaultProfile() : p;
}

}  // namespace

const char* LXDefaultCMYKProfileCandidate() {
  // The returned pointer holds until the same thread calls this again.
  static thread_local std::string s;
  s = configuredPath();
  return s.c_str();
}

std::shared_ptr<const TLXCMYKTransforms> LXCMYKProfileTransforms() {
  auto& st = LXConvertSettings();
  if (!st.UseCMYKProfile.load(std::memory_order_relaxed)) return nullptr;
  static std::mutex lock;
  static std::shared_ptr<const TLXCMYKTransforms> cached;
  static unsigned generation = ~0u;
  std::lock_guard<std::mutex> g(lock);
  unsigned gen = st.ProfileGeneration();
  // A null result is cached like any other, so a missing profile is not searched for again with
  // each colour, only after the generation changes.
  if (gen != generation) {
    cached = build(configuredPath());
    generation = gen;
  }
  return cached;
}
