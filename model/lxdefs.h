#pragma once
// Types shared by the whole image model: pixel formats, pixel records, colours, the exception.
#include "platform/proc/resample_filter.h"
#include <cstdint>
#include <stdexcept>
#include <string>

enum TLXPixelFormat : int {
  lxNull = 0, lx1g = 1, lx8p = 2, lx8g = 3, lx16g = 4, lx24RGB = 5,
  lx32f = 6, lxCMYK = 7, lx48RGB = 8, lxCIELab = 9, lx32RGB = 10
};
constexpr int LX_PIXELFORMAT_COUNT = 11;

// A set of pixel formats (bit i = format i).
struct TLXPixelFormats {
  uint32_t bits = 0;
  constexpr TLXPixelFormats() = default;
  constexpr TLXPixelFormats(std::initializer_list<TLXPixelFormat> l) { for (auto f : l) bits |= 1u << f; }
  constexpr bool Contains(TLXPixelFormat f) const { return bits & (1u << f); }
  constexpr bool Empty() const { return bits == 0; }
  constexpr void Include(TLXPixelFormat f) { bits |= 1u << f; }
};

inline constexpr int LXPixelFormatBits[LX_PIXELFORMAT_COUNT] = {0, 1, 8, 8, 16, 24, 32, 32, 48, 24, 32};
inline constexpr int LXPixelFormatChannels[LX_PIXELFORMAT_COUNT] = {0, 1, 1, 1, 1, 3, 1, 4, 3, 3, 4};
const char* LXPixelFormatName(TLXPixelFormat f);

#pragma pack(push, 1)
struct TRGB { uint8_t b = 0, g = 0, r = 0; };
struct TRGBA { uint8_t b = 0, g = 0, r = 0, a = 0; };
struct TRGB48 { uint16_t r = 0, g = 0, b = 0; };
struct TCMYK { uint8_t c = 0, m = 0, y = 0, k = 0; };   // each stored inverted: 255 = no ink
struct TCIELab { uint8_t l = 0; int8_t a = 0, b = 0; };
#pragma pack(pop)
static_assert(sizeof(TRGB) == 3 && sizeof(TRGB48) == 6 && sizeof(TCIELab) == 3);

inline bool operator==(const TRGB& x, const TRGB& y) { return x.r == y.r && x.g == y.g && x.b == y.b; }

// 0x00BBGGRR
using TColor = uint32_t;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clBlack = 0x000000, clWhite = 0xFFFFFF, clMaroon = 0x000080;
// System colours (high byte 0x80) resolved to fixed values, as a light theme shows them.
TColor LXResolveColor(TColor c);
inline TRGB LXColorToRGB(TColor c) { c = LXResolveColor(c); return TRGB{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)}; }
inline TColor LXRGBToColor(TRGB v) { return TColor(v.r) | (TColor(v.g) << 8) | (TColor(v.b) << 16); }

enum TLXLocation { lxMemory = 0, lxFile = 1, lxTBitmap = 2 };
enum TLXBitmapOrigin { lxboBOTTOMLEFT = 0, lxboTOPLEFT = 1 };
enum TLXMemoryAllocator { lxmaVCL = 0, lxmaSystem = 1, lxmaAuto = 2 };
enum TLXAlphaLocation { iaAlphaChannel = 0, iaRGBA = 1 };
enum TLXDitherMethod { lxOrdered = 0, lxThreshold = 1, lxDithering = 2 };
enum TLXDataAccessBit { lxdRead = 1, lxdWrite = 2 };
using TLXDataAccess = int;  // set of TLXDataAccessBit
enum TLXHAlign { lxhLeft, lxhCenter, lxhRight };
enum TLXVAlign { lxvTop, lxvCenter, lxvBottom };


// Fill value meaning "white image, transparent alpha".
constexpr double LX_FILL_TRANSPARENT = 536870911.0;

// The one exception of the pack: raised for misuse only, never for unreadable data.
class ELXException : public std::runtime_error {
public:
  explicit ELXException(const std::string& msg) : std::runtime_error(msg) {}
};
