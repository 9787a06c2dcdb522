/*
 * Groups per-format settings into plain value structs that can be copied member by member. Some
 * defaults are constants, while others are read from LXGlobalSettings() each time a struct is
 * constructed. A later change to the global settings therefore reaches new objects but leaves
 * existing ones as they are. The structs do no validation of their own, apart from the index check
 * on the white balance accessors.
 */
#pragma once
// I/O parameters of the formats the rest of the component pack reads and writes (Targa,
// portable pixmap, Photoshop, camera raw, layers, SVG, system imaging). They are stored,
// copied and streamed; member initialisers are the defaults.
#include "model/global_settings.h"
#include "model/lxdefs.h"
#include <string>
#include <vector>

using TDateTime = double;  // days since 1899-12-30, fraction = time of day

// Today at midnight as TDateTime.
TDateTime LXToday();

struct TIOParamsTGA {
  int TGA_XPos = 0, TGA_YPos = 0;
  bool TGA_Compressed = true;
  std::string TGA_Descriptor;
  std::string TGA_Author;
  // Evaluated at each construction, so an object that outlives midnight keeps the date it was
  // created with.
  TDateTime TGA_Date = LXToday();
  std::string TGA_ImageName;
  TRGB TGA_Background{};
  double TGA_AspectRatio = 1;
  double TGA_Gamma = 2.2;
  bool TGA_GrayLevel = false;
};

struct TIOParamsPXM {
  std::vector<std::string> PXM_Comments;
};

struct TIOParamsPSD {
  // Copied from the global settings at construction; assigning to it affects this object only.
  bool PSD_LoadLayers = LXGlobalSettings().IOParamDefaults.PSD_LoadLayers;
  bool PSD_ReplaceLayers = true;
  bool PSD_HasPremultipliedAlpha = false;
  bool PSD_HasMergedImage = true;
  bool PSD_LargeDocumentFormat = false;
  std::string PSD_SelectLayer;
};

// The enumerators are numbered from 0 in this order, and TIOParamsRAW casts a global setting
// straight to this type. Reordering them would change what a stored number selects.
enum TLXRAWInterpolation {
  lxRAWInterpolationLinear, lxRAWInterpolationVNG, lxRAWInterpolationPPG, lxRAWInterpolationAHD, lxRAWInterpolationDCB
};
enum TLXRAWOutputColorSpace { lxrcsRAW, lxrcsSRGB, lxrcsADOBE, lxrcsWIDE, lxrcsPROPHOTO, lxrcsXYZ };
// Also the target of a cast from a global setting, so the order of the values matters here too.
enum TLXRAWEmbeddedJpegLoading { lxrlDefault, lxrlScaled, lxrlWIC };
enum TLXRAWHighlight {
  lxRAWHighlightClip, lxRAWHighlightUnclip, lxRAWHighlightBlend, lxRAWHighlightRebuild1, lxRAWHighlightRebuild2,
  lxRAWHighlightRebuild3, lxRAWHighlightRebuild4, lxRAWHighlightRebuild5, lxRAWHighlightRebuild6, lxRAWHighlightRebuild7
};

struct TIOParamsRAW {
  bool RAW_HalfSize = LXGlobalSettings().IOParamDefaults.RAW_HalfSize;
  double RAW_Gamma = 2.222;
  double RAW_GammaToeSlope = 4.5;
  double RAW_Bright = 1;
  bool RAW_AutoBright = true;
  TLXRAWHighlight RAW_Highlight = lxRAWHighlightClip;
  double RAW_RedScale = 1, RAW_BlueScale = 1;
  bool RAW_QuickInterpolate = LXGlobalSettings().IOParamDefaults.RAW_QuickInterpolate;
  // The cast does no range check: the global setting must already hold one of the enumerator
  // values.
  TLXRAWInterpolation RAW_Interpolation = (TLXRAWInterpolation)LXGlobalSettings().IOParamDefaults.RAW_Interpolation;
  bool RAW_UseAutoWB = LXGlobalSettings().IOParamDefaults.RAW_UseAutoWB;
  bool RAW_UseCameraWB = LXGlobalSettings().IOParamDefaults.RAW_UseCameraWB;
  std::string RAW_ExtraParams;
  bool RAW_FourColorRGB = false;
  TLXRAWOutputColorSpace RAW_OutputColorSpace = lxrcsSRGB;
  bool RAW_GetEmbeddedJpeg = LXGlobalSettings().IOParamDefaults.RAW_GetEmbeddedJpeg;
  TLXRAWEmbeddedJpegLoading RAW_EmbeddedJpegLoading =
      (TLXRAWEmbeddedJpegLoading)LXGlobalSettings().IOParamDefaults.RAW_EmbeddedJpegLoading;
  int RAW_EmbeddedJpegMinWidth = LXGlobalSettings().IOParamDefaults.RAW_EmbeddedJpegMinWidth;
  int RAW_EmbeddedJpegMinHeight = LXGlobalSettings().IOParamDefaults.RAW_EmbeddedJpegMinHeight;
  std::string RAW_Camera;
  bool RAW_GetExifThumbnail = false;
  bool RAW_AutoAdjustColors = LXGlobalSettings().IOParamDefaults.RAW_AutoAdjustColors;
  bool RAW_FallbackToEmbeddedJpeg = true;

  // Indexes outside 0..3 read 0 and are ignored on writing.
  double RAW_UserWhiteBalance(int i) const { return i >= 0 && i < 4 ? fRAW_UserWhiteBalance[i] : 0; }
  void SetRAW_UserWhiteBalance(int i, double v) { if (i >= 0 && i < 4) fRAW_UserWhiteBalance[i] = v; }

protected:
  // Protected, so that outside code has to use the index-checked accessors above. This also stops
  // the struct from being an aggregate, so it cannot be filled from a braced list of members.
  double fRAW_UserWhiteBalance[4] = {0, 0, 0, 0};
};

struct TIOParamsLXN {
  int LXN_Compression = -1;
  std::string LXN_Description;
  int LXN_LayerCount = 0;
  int LXN_Version = 0;
  int LXN_SaveAsVersion = -1;
  bool LXN_GetThumbnail = false;
  bool LXN_StoreBackground = true;
};

struct TIOParamsSVG {
  int32_t SVG_ImageCompression = 8;  // images inside the SVG are PNG
  int SVG_TagCount = 0;
  std::string SVG_Title;
};

struct TLXWicCodecInfo {
  std::string Name, Author, Version;
  // The defaulted comparison covers every member, so a string added to the struct takes part
  // without further code.
  bool operator==(const TLXWicCodecInfo&) const = default;
};

struct TIOParamsWIC {
  TLXWicCodecInfo WIC_CodecInfo;
};
