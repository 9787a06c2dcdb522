#pragma once
// Enumerations and small records of the thumbnail view, shared by the core and its adapters.
#include "model/lxdefs.h"
#include "mview/store/image_info.h"
#include <string>

struct TLXPoint {
  int X = 0, Y = 0;
  bool operator==(const TLXPoint&) const = default;
};

inline TLXRect LXRect(int l, int t, int r, int b) { return TLXRect{l, t, r, b}; }
inline bool LXRectEmpty(const TLXRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }
inline bool LXRectsMeet(const TLXRect& a, const TLXRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}
inline TLXRect LXIntersect(const TLXRect& a, const TLXRect& b) {
  TLXRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
  return LXRectEmpty(r) ? TLXRect{} : r;
}

// A font as the core sees it; the host measures and draws it. Height in pixels.
struct TLXFont {
  std::string Name;  // empty = the host's default user-interface font
  int Height = 12;
  bool Bold = false;
  TColor Color = 0xFF000008;  // window text
  bool operator==(const TLXFont&) const = default;
};

// System colours (0xFF0000nn); the host maps them to its palette.
constexpr TColor clScrollBar = 0xFF000000, clBackground = 0xFF000001, clWindow = 0xFF000005,
                 clWindowText = 0xFF000008, clHighlight = 0xFF00000D, clBtnFace = 0xFF00000F,
                 clBtnShadow = 0xFF000010, clGrayText = 0xFF000011, clBtnHighlight = 0xFF000014,
                 cl3DLight = 0xFF000016;
inline bool LXIsSystemColor(TColor c) { return (c & 0xFF000000u) == 0xFF000000u; }

enum TLXMStyle { lxmsFlat = 0, lxmsLargeFlat = 1, lxmsFlatAndWide = 2, lxmsColumns = 3, lxmsFilenames = 4 };
enum TLXMDisplayMode { mdGrid = 0, mdSingle = 1 };
enum TLXStoreType { lxtNormal = 0, lxtThumb = 1, lxtFastThumb = 2 };
enum TLXThumbSizeType { itsImage = 0, itsCell = 1, itsOuter = 2 };
enum TLXMSelectMode { imsNever, imsAuto, imsAlways };
enum TLXScrollStyle { ssNone = 0, ssHorizontal = 1, ssVertical = 2, ssBoth = 3 };

enum TLXLumivexMViewDefaultText {
  lxdtNone = 0, lxdtFilename, lxdtFilenameNoExt, lxdtFilePath, lxdtImageDimensions, lxdtImageDimAndSize,
  lxdtFileSize, lxdtFileCreateDate, lxdtFileCreateDateTime, lxdtFileCreateDateAndSize, lxdtFileEditDate,
  lxdtFileEditDateTime, lxdtFileEditDateAndSize, lxdtFileType, lxdtFileExt, lxdtLayerName, lxdtLayerCount,
  lxdtLayerWidth, lxdtLayerHeight, lxdtLayerSize, lxdtLayerPos, lxdtLayerSizeAndSize, lxdtLayerSizeAndPos,
  lxdtCustom
};
// The marker text of a caption kind ("" for kinds without one).
const char* LXDefaultTextMarker(TLXLumivexMViewDefaultText t);
// The kind whose marker the caption is (case-insensitive, only when it starts with "$"), else lxdtNone.
TLXLumivexMViewDefaultText LXMarkerKind(const std::string& caption);

enum TLXLumivexMViewSortBy {
  lxsbNone, lxsbFilename, lxsbTopText, lxsbBottomText, lxsbInfoText, lxsbImageSize, lxsbFilenameWithoutPath,
  lxsbFileExtension, lxsbFileSize, lxsbCreateDate, lxsbEditDate, lxsbFileType, lxsbRandom, lxsbCustom
};
enum TLXMSortOption { lxsDescending = 1, lxsCaseSensitive = 2, lxsNaturalSorting = 4 };
using TLXMSortOptions = int;

enum TLXBackgroundStyle {
  lxbsSolid, lxbsHorizontal, lxbsVertical, lxbsFDiagonal, lxbsBDiagonal, lxbsCross, lxbsDiagCross,
  lxbsChessboard, lxbsDiagonals, lxbsCropped, lxbsCropShadow, lxbsGradient, lxbsSoftShadow, lxbsPhotoLike,
  lxbsBlurredImage, lxbsPaper, lxbsMetal, lxbsClear
};
// The brush of a chessboard's second squares (bsClear leaves them in the first colour).
enum TLXBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
enum TLXGradientDir { gpgVertical, gpgHorizontal };
enum TLXWallpaperStyle { lxwoNormal, lxwoStretch, lxwoTile };
enum TLXMTruncSide { lxmtsLeft, lxmtsRight };
enum TLXCheckboxes { lxcbNone, lxcbShowOnHover, lxcbAlways };
enum TLXCheckboxPos {
  lxcpAutomatic, lxcpTopLeft, lxcpTopRight, lxcpBottomLeft, lxcpBottomRight, lxcpCenterLeft, lxcpCenterRight
};
enum TLXMImageType { lxftFile, lxftFolder, lxftSupportedImage };
enum TLXLumivexMViewIconSize { lxicStandardSize, lxicDoubleSize, lxicStretchHD, lxicStretchAll };

// Thumbnail options (bit set).
enum TLXMThumbnailOptionEx : uint32_t {
  lxtxShowShadowForIcons = 1u << 0,
  lxtxShowIconForUnknownFormat = 1u << 1,
  lxtxShowIconWhileLoading = 1u << 2,
  lxtxShowShadowForFolders = 1u << 3,
  lxtxFillWithImgBackground = 1u << 4,
  lxtxEnableInternalIcons = 1u << 5,
  lxtxStretchSmallImages = 1u << 6,
  lxtxCenterThumbnailColumn = 1u << 7,
  lxtxOnlyShowIcons = 1u << 8,
  lxtxDrawTextFullWidth = 1u << 9,
  lxtxAutoPadThumbnailColumns = 1u << 10,
  lxtxCenterSingleFrame = 1u << 11,
  lxtxShowPreviewWhileDragging = 1u << 12,
  lxtxShowInsertPointWhileDragging = 1u << 13,
};
using TLXMThumbnailOptionsEx = uint32_t;
// Value of the option set at construction.
constexpr TLXMThumbnailOptionsEx kDefaultThumbnailOptionsEx = 7270;

// Selection options (bit set).
enum TLXMMultiSelectionOption : uint32_t {
  lxmoRegion = 1,
  lxmoSelectOnMouseUp = 2,
  lxmoLeaveOneSelected = 4,
  lxmoRegionOnShift = 8,
  lxmoOptimizeForDragging = 16,
  lxmoSelectOnRightClick = 32,
  lxmoForceCTRLKey = 64,
  lxmoHideSelectionRect = 128,
  lxmoDontSortMultiSelection = 256,
  lxmoPreventRectSelection = 512,
  lxmoDontSelectOnAdd = 1024,
};
using TLXMultiSelectionOptions = uint32_t;

// Directions of keyboard navigation.
enum TLXSeek { iskLeft, iskRight, iskUp, iskDown, iskFirst, iskLast, iskPagDown, iskPagUp, iskPrior, iskNext };

// Mouse and keyboard interaction sets.
enum TLXMMouseInteractBit : uint32_t { mmiScroll = 1, mmiSelect = 2 };
using TLXMMouseInteract = uint32_t;
enum TLXMKeyInteractBit : uint32_t {
  mkiMoveSelected = 1, mkiLetterNavigation = 2, mkiScrollView = 4, mkiMiscellaneous = 8
};
using TLXMKeyInteract = uint32_t;
enum TLXMPopupMode : uint32_t { impDefault = 1, impSelection = 2 };
using TLXMPopupModes = uint32_t;
enum TLXHintSource { lxhsControl = 0, lxhsThumbnail = 1, lxhsCheckbox = 2, lxhsButton = 3 };
enum TLXMTextPos { lxmtpTop = 0, lxmtpBottom = 1, lxmtpInfo = 2 };
enum TLXKeyboardShortcut { lxksSelectAll, lxksZoomIn, lxksZoomOut, lxksResetZoom, lxksRename };

// Key codes the host passes to the view (letters and digits are their upper-case ASCII codes).
enum TLXKey : int {
  lxkBack = 8, lxkTab = 9, lxkReturn = 13, lxkEscape = 27, lxkSpace = 32, lxkPageUp = 33, lxkPageDown = 34,
  lxkEnd = 35, lxkHome = 36, lxkLeft = 37, lxkUp = 38, lxkRight = 39, lxkDown = 40, lxkInsert = 45,
  lxkDelete = 46, lxkF2 = 113, lxkPlus = 187, lxkMinus = 189
};
// A shortcut value: key code plus these modifier flags.
constexpr int kShortcutShift = 8192, kShortcutCtrl = 16384, kShortcutAlt = 32768;

enum TLXMouseWheelAction { lxmwNone, lxmwVScroll, lxmwZoom, lxmwNavigate, lxmwZoomView };
enum TLXMouseWheelVariation { lxmwAbsolute, lxmwPercentage };
enum TLXMouseWheelZoomPosition { lxmwCenter, lxmwMouse };
struct TLXMouseWheelParams {
  TLXMouseWheelAction Action = lxmwVScroll;
  TLXMouseWheelVariation Variation = lxmwPercentage;
  int Value = 8;
  TLXMouseWheelZoomPosition ZoomPosition = lxmwCenter;
  bool InvertDirection = false;
};

struct TLXSoftShadow {
  bool Enabled = false;
  double Radius = 3.0;
  int OffsetX = 3, OffsetY = 3;
  int Intensity = 100;
  TColor ShadowColor = clBlack;
  // The extent added to both sides of a shadowed picture.
  int Extent() const;
};

// Keep an axis in SetViewXY.
constexpr int kKeepViewAxis = -99887766;
