#pragma once
// TLXCustomMView: the thumbnail view core. Entries over a TLXMultiBitmap and the "ICACHE" store,
// the grid layout and scrolling, painting into a Canvas. TLumivexMView is the published class.
// Everything runs on the GUI thread; entries carry stable keys (their TLXImageInfo) so that the
// background loaders to come can hand results over by key.
#include "io/lumivex_mio.h"
#include "model/container/folder_listing.h"
#include "model/container/multibitmap.h"
#include "mview/canvas.h"
#include "mview/disk_cache.h"
#include "mview/icon_cache.h"
#include "mview/lxview.h"
#include "mview/mview_looks_picture.h"
#include "mview/mview_attached.h"
#include "mview/mview_selection_list.h"
#include "mview/mview_settings.h"
#include "mview/soft_shadow.h"
#include "mview/thumb_fit.h"
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TLXCustomMView;
using TLXMViewNotifyEvent = std::function<void(TLXCustomMView* sender)>;
using TLXMViewIndexEvent = std::function<void(TLXCustomMView* sender, int idx)>;
using TLXMViewChangedExEvent = std::function<void(TLXCustomMView* sender, TLXUpdateParamsOp op, int idx, int paramEx)>;
using TLXMViewGetTextEvent = std::function<void(TLXCustomMView* sender, int idx, int position, std::string& text)>;
using TLXMViewGetColorsEvent = std::function<void(TLXCustomMView* sender, int idx, bool isSelected, bool isHover,
                                                  TColor& background, TLXBackgroundStyle& style, TColor& border,
                                                  int& borderWidth)>;
using TLXMViewDrawEvent = std::function<void(TLXCustomMView* sender, int idx, int left, int top, Canvas& canvas)>;
using TLXMViewDrawCanvasEvent = std::function<void(TLXCustomMView* sender, Canvas& canvas, const TLXRect& r)>;
using TLXMViewFilterEvent =
    std::function<void(TLXCustomMView* sender, int idx, const std::string& fileName, bool& show)>;
using TLXMViewImageAtPosEvent = std::function<void(TLXCustomMView* sender, int& idx, int x, int y)>;
using TLXMViewAllowEvent = std::function<void(TLXCustomMView* sender, int idx, bool& allow)>;
using TLXMViewProgressEvent = std::function<void(TLXCustomMView* sender, int percent, int idx)>;
using TLXMViewZoomEvent = std::function<void(TLXCustomMView* sender, double& newZoom)>;
using TLXMViewSortCompare = std::function<int(int a, int b)>;
using TLXMViewCheckboxEvent = std::function<void(TLXCustomMView* sender, int idx, bool& checked)>;
using TLXMViewGetHintEvent = std::function<void(TLXCustomMView* sender, TLXHintSource source, int idx, int buttonIdx,
                                                std::string& hint)>;
using TLXMViewShortcutEvent = std::function<void(TLXCustomMView* sender, TLXKeyboardShortcut shortcut, bool& allow)>;
using TLXMViewEditTextEvent = std::function<void(TLXCustomMView* sender, int idx, TLXMTextPos position,
                                                 std::string& text, bool& allow)>;
using TLXMViewMouseEvent = std::function<void(TLXCustomMView* sender, int button, int modifiers, int x, int y)>;
// key may be set to 0 to keep the view from acting on it.
using TLXMViewKeyEvent = std::function<void(TLXCustomMView* sender, int& key, int modifiers)>;
using TLXMViewDragOverEvent = std::function<void(TLXCustomMView* sender, bool fromSelf, int x, int y, bool& accept)>;
using TLXMViewDragDropEvent = std::function<void(TLXCustomMView* sender, bool fromSelf, int x, int y)>;
// Loads frame `frame` of a file or stream into bmp/params; the view's single-image loader.
using TLXMViewLoader = std::function<bool(const std::string* fileName, TLXStream* stream, int frame,
                                          TIOFileType format, TLXBitmap& bmp, TIOParams& params)>;

// Size, creation and last-write time of a file (dates as days since 1899-12-30); false on failure.
bool LXGetFileDetails(const std::string& path, int64_t& size, double& createDate, double& editDate);
// The name shown for a file: the part after the last '/', '\' or ':', without a final ".lnk".
std::string LXDisplayName(const std::string& fileName, bool keepLnk = false);
// A file size as caption text ("1 KB", "15.5 MB").
std::string LXFileSizeText(int64_t size, char32_t decimalSep, char32_t thousandSep);
// Natural, case-insensitive comparison (digit runs as numbers): the fallback when a host has none.
int LXNaturalCompare(const std::string& a, const std::string& b, bool caseSensitive, bool natural);
// Caption kinds the in-place editor may change.
bool LXEditableTextKind(TLXLumivexMViewDefaultText kind);

// ---- Looks (types) ----
using TLXMViewGetButtonEvent = std::function<void(TLXCustomMView* sender, int thumbIndex, int buttonIndex, TLXBitmap& bitmap)>;
using TLXMViewButtonClickEvent = std::function<void(TLXCustomMView* sender, int thumbIndex, int buttonIndex)>;
struct TLXMButtonParams {
  int Count = 0;
  int Width = 16, Height = 16;
  TLXCheckboxPos Position = lxcpAutomatic;  // top-right, or centre-right in the wide styles
  bool VertAlignment = false;               // stacked in a column instead of a row
  int HorzMargin = 6, VertMargin = 6, Spacing = 4;
};
// ---- end of Looks (types) ----
// ---- On-demand loading (types) ----
enum TLXMLargeImageMethod { lxliDelayed, lxliThumbnail };
enum TLXMIOOptionEx : uint32_t { lxixLoadOnlyByFileExt = 1, lxixWantParams = 2, lxixRemoveCorrupted = 4 };
using TLXMIOOptionsEx = uint32_t;
using TLXMViewCreateParamsEvent = std::function<void(TLXCustomMView* sender, int idx, TIOParams& params)>;
using TLXMViewLoadFilenameEvent = std::function<void(TLXCustomMView* sender, int idx, std::string& fileName)>;
using TLXMViewWrongImageEvent = std::function<void(TLXCustomMView* sender, TLXBitmap& outBitmap, int idx, bool& handled)>;
// Folder filling (TLXFolderFileTypes and the filters: model/container/folder_listing.h).
using TLXMViewImageAddEvent = std::function<void(TLXCustomMView* sender, int idx, const std::string& fileName,
                                                 bool isFolder, bool isHidden, int64_t size, double createDate,
                                                 double editDate, bool& allow)>;
using TLXMViewPercentEvent = std::function<void(TLXCustomMView* sender, int percent)>;
class TLXLoadQueue;
struct TLXLoadResult;
struct TLXLoadRequest;
// ---- end of On-demand loading (types) ----

class TLXCustomMView : public TLXView, public TLXMultiBitmapOwner, public TLXMIOView {
public:
  explicit TLXCustomMView(ViewHost& host);
  ~TLXCustomMView() override;

  // ---- Entries and storage ----
  TLXMultiBitmap& LXMBitmap() const { return *fMBitmap; }
  void SetExternalMBitmap(TLXMultiBitmap* mbitmap);
  int ImageCount() const;
  int FilteredCount() const { return fFilteredCount; }
  TLXImageInfo* Entry(int idx) const;  // nullptr outside the list

  std::string ImageFileName(int idx) const;
  void SetImageFileName(int idx, const std::string& v);
  std::string ImageTopText(int idx) const;
  std::string ImageBottomText(int idx) const;
  std::string ImageInfoText(int idx) const;
  void SetImageTopText(int idx, const std::string& v) { SetCaption(idx, 0, v); }
  void SetImageBottomText(int idx, const std::string& v) { SetCaption(idx, 1, v); }
  void SetImageInfoText(int idx, const std::string& v) { SetCaption(idx, 2, v); }
  int ImageTag(int idx) const;
  void SetImageTag(int idx, int v);
  void* ImageUserPointer(int idx) const;
  void SetImageUserPointer(int idx, void* p);
  int ImageID(int idx) const;
  void SetImageID(int idx, int v);
  TColor ImageBackground(int idx) const;
  void SetImageBackground(int idx, TColor c);
  double ImageDelayTime(int idx) const;
  void SetImageDelayTime(int idx, double v);
  int ImageOriginalWidth(int idx) const;
  int ImageOriginalHeight(int idx) const;
  void SetImageOriginalWidth(int idx, int v);
  void SetImageOriginalHeight(int idx, int v);
  double ImageCreateDate(int idx) const;
  double ImageEditDate(int idx) const;
  void SetImageCreateDate(int idx, double v);
  void SetImageEditDate(int idx, double v);
  int64_t ImageFileSize(int idx) const;
  void SetImageFileSize(int idx, int64_t v);
  int ImageWidth(int idx) const;
  int ImageHeight(int idx) const;
  int ImageBitCount(int idx) const;
  TLXMImageType ImageType(int idx) const;
  int ImageX(int idx) const;
  int ImageY(int idx) const;
  int ImageRow(int idx) const;
  int ImageCol(int idx) const;
  bool ImageFiltered(int idx) const;
  bool Checked(int idx) const;
  void SetChecked(int idx, bool v);

  int InsertImage(int idx);
  int InsertImage(int idx, int width, int height, TLXPixelFormat pf);
  int InsertImage(int idx, TLXBitmap& bitmap);
  int InsertImage(int idx, const std::string& fileName);
  int InsertImage(int idx, const std::string& fileName, int frameIndex);
  int InsertImage(int idx, TLXStream& stream, TIOFileType fileFormat);
  int InsertImage(int idx, const std::string& fileName, bool loadOnDemand, TLXLumivexMViewDefaultText topText,
                  TLXLumivexMViewDefaultText infoText, TLXLumivexMViewDefaultText bottomText, bool selectIt);
  int AppendImage() { return InsertImage(ImageCount()); }
  int AppendImage(int width, int height, TLXPixelFormat pf) { return InsertImage(ImageCount(), width, height, pf); }
  int AppendImage(TLXBitmap& bitmap) { return InsertImage(ImageCount(), bitmap); }
  int AppendImageEx(TLXBitmap* bitmap) { return bitmap ? AppendImage(*bitmap) : AppendImage(); }
  int AppendImage(const std::string& fileName) { return InsertImage(ImageCount(), fileName); }
  int AppendImage(const std::string& fileName, int frameIndex) { return InsertImage(ImageCount(), fileName, frameIndex); }
  int AppendImage(TLXStream& stream, TIOFileType fileFormat) { return InsertImage(ImageCount(), stream, fileFormat); }
  int AppendImage(const std::string& fileName, bool loadOnDemand, TLXLumivexMViewDefaultText topText,
                  TLXLumivexMViewDefaultText infoText, TLXLumivexMViewDefaultText bottomText, bool selectIt) {
    return InsertImage(ImageCount(), fileName, loadOnDemand, topText, infoText, bottomText, selectIt);
  }
  int AppendSplit(TLXBitmap& sourceGrid, int cellWidth, int cellHeight, int maxCount = 0);
  int InsertImageEx(int idx, TLXMSelectMode mode);
  int InsertImageEx(int idx, bool selectIt);
  int InsertImageEx(int idx, const std::string& fileName, bool loadOnDemand, TLXLumivexMViewDefaultText topText,
                    TLXLumivexMViewDefaultText infoText, TLXLumivexMViewDefaultText bottomText, bool selectIt,
                    bool isFolder);

  void DeleteImage(int idx);
  void DeleteSelectedImages();
  void Clear();
  void MoveImage(int idx, int destination);
  void MoveSelectedImagesTo(int beforeImage, bool useDisplayOrder);
  // Deletes the images whose dominant colour covers at least 1 - tolerance of them, from the
  // first (leftToRight) or the last; without complete the walk stops at the first kept image.
  // Returns how many were deleted.
  int RemoveBlankPages(double tolerance, bool complete, bool leftToRight);
  void Sort(TLXLumivexMViewSortBy orderBy, TLXMSortOptions options = lxsNaturalSorting);
  void Sort(TLXLumivexMViewSortBy orderBy, bool ascending, bool caseSensitive);
  void Sort(const TLXMViewSortCompare& compare);
  TLXLumivexMViewSortBy SortOrder() const { return fSortBy; }

  void SetLXBitmapEx(int idx, TLXBitmap* src, TIOParams* params, bool paramsOnly, bool callOnImageLoaded);
  void SetImage(int idx, TLXBitmap& src);
  void SetImage(int idx, int width, int height, TLXPixelFormat pf);
  void SetImageRect(int idx, TLXBitmap& src, int x1, int y1, int x2, int y2);
  bool SetImageFromFile(int idx, const std::string& fileName, int sourceImageIndex = 0, TIOFileType fileFormat = 0);
  bool SetImageFromStream(int idx, TLXStream& stream, int sourceImageIndex = 0, TIOFileType fileFormat = 0);
  TLXBitmap* GetTLXBitmap(int idx, bool fullResolution = false);
  void ReleaseBitmap(int idx, bool saveChanges);
  void CopyToLXBitmap(int idx, TLXBitmap& bmp, bool fullResolution = false);
  // Saves the full-resolution image with the entry's parameters (format from the name or given).
  bool GetImageToFile(int idx, const std::string& fileName);
  bool GetImageToStream(int idx, TLXStream& stream, TIOFileType imageFormat);
  // The registry's description of the file's type ("" when unknown).
  std::string ImageFileType(int idx) const;
  void UpdateImage(int idx);
  void InvalidateImage(int idx);
  void ClearImageCache(int idx);
  void ClearAllDisplayThumbnails();
  bool PrepareSpaceFor(int width, int height, int bitCount, int imageCount);
  int FilenameToIndex(const std::string& fileName) const;
  void SetAllText(TLXLumivexMViewDefaultText top, TLXLumivexMViewDefaultText info, TLXLumivexMViewDefaultText bottom);

  TLXStoreType StoreType() const { return fStoreType; }
  void SetStoreType(TLXStoreType t);
  int ImageCacheSize() const { return fImageCacheSize; }
  void SetImageCacheSize(int n);
  bool ImageCacheUseDisk() const { return fImageCacheUseDisk; }
  void SetImageCacheUseDisk(bool v);
  bool EnableImageCaching() const { return fEnableImageCaching; }
  void SetEnableImageCaching(bool v);
  TLXVirtualImageList& CacheList() { return *fCacheList; }
  TLXCachedIconList& IconCache() { return fIconCache; }
  // The single-image loader (the codec table by default; the application can plug in its engine).
  TLXMViewLoader Loader;

  // ---- Selection and navigation ----
  int SelectedImage() const { return fSelectedImage; }
  // Program code's selection: no cell repaints, OnSelectionChanged afterwards.
  void SetSelectedImage(int idx) { ChangeSelection(idx, false, true); }
  // The common entry to the selection core (keyboard paths and Seek ask for repaints).
  void ChangeSelection(int idx, bool repaintCells, bool notify);
  bool EnableMultiSelect = false;
  // The setter re-lays out (keeping display thumbnails): the cells drawn selected change.
  void SetEnableMultiSelect(bool v);
  bool MultiSelecting = false;
  TLXMultiSelectionOptions MultiSelectionOptions = 0;
  bool MultiSelectedImagesAutoSort() const { return !(MultiSelectionOptions & lxmoDontSortMultiSelection); }
  void SetMultiSelectedImagesAutoSort(bool v);
  bool SelectedImageAlwaysVisible = true;
  void SetSelectedImageAlwaysVisible(bool v);
  // -1 deselects everything.
  void Deselect(int index = -1);
  void SelectImage(int idx);
  void UnselectImage(int idx) { if (idx >= 0) Deselect(idx); }
  void ToggleSelectImage(int idx);
  void SelectAll();
  // O(1); -1 counts as selected when nothing is current.
  bool IsSelected(int idx) const;
  void BeginSelectImages(bool addToSelection);
  void EndSelectImages();
  bool SelectingImages() const { return fSelectingImages; }
  // The index-th selected entry (the list is sorted on read unless the order is to be kept).
  int MultiSelectedImages(int index);
  int MultiSelectedImagesCount() const;
  std::vector<int> MultiSelectedImagesList();
  // The list as it stands, in selection order (no sorting on read).
  const std::vector<int>& MultiSelectedImages() const { return fMultiSelected.Items(); }
  void SetMultiSelectedImagesList(const std::vector<int>& list);
  void SetMultiSelectedImages(const std::vector<int>& list) { SetMultiSelectedImagesList(list); }
  void MultiSelectSortList();
  void CopySelection(TLXCustomMView& source);
  bool SelectSeek(TLXSeek pos);
  int Seek(TLXSeekDestination destination);
  // Selects the next entry whose name starts with the character; false when none does.
  bool SelectByLetter(char32_t c);
  std::string SelectedFilename() const;
  void SetSelectedFilename(const std::string& name);
  int SelectedFilenames(std::vector<std::string>& dest) const;
  int CheckedCount() const;
  void CheckAll();
  void UncheckAll();
  const std::string& Filter() const { return fFilter; }
  void SetFilter(const std::string& f);
  TLXLumivexMViewSortBy FilterField() const { return fFilterField; }
  void SetFilterField(TLXLumivexMViewSortBy f);
  // The filter's verdict for one entry, before OnFilter.
  bool MatchesFilter(int idx) const;
  // The count-th visible entry from start in direction dir (-1 or 1), or -1 with no entries.
  int NearestVisible(int start, int dir, int count, bool allowTurn) const;
  TLXMViewIndexEvent OnImageDeselect;
  TLXMViewAllowEvent OnSelectionChanging;  // idx -99 announces Select All
  // Told when the current entry's bitmap may have changed (an attached single-image view).
  TLXMViewNotifyEvent OnBitmapChange;
  int HoverImage() const { return fHoverImage; }
  void SetHoverImage(int idx);

private:
  void SelectCore(int idx, bool repaintCells);
  void DeselectAll(bool repaintCells);
  void EmptyList(bool repaintCells);
  void MakeCurrent(int idx);
  bool AllowSelection(int idx);
  void ReselectNearest();
  bool SelectSeekEx(TLXSeek pos, int anchor);
  void SeekScroll(TLXSeek pos);
  int fSelectedImage = -1;
  TLXSelectionList fMultiSelected;
  bool fMultiSelectedNeedSorting = false;
  bool fSelectInclusive = false;
  bool fSelectingImages = false;
  int fShiftStartIdx = 0;
  bool fChangedSel = false;
  mutable int fCheckedCount = -1;
  std::string fFilter, fFilterUpper;
  bool fReselecting = false;
  TLXLumivexMViewSortBy fFilterField = lxsbFilenameWithoutPath;
  int fHoverImage = -1;
  TLXPoint fHoverLastPos{-1, -1};

public:
  // ---- Mouse and keyboard ----
  // Input from the host: coordinates in client pixels, buttons TLXMouseButtonBit, modifiers TLXShiftBit.
  void MouseDown(int button, int modifiers, int x, int y);
  void MouseMove(int modifiers, int x, int y);
  void MouseUp(int button, int modifiers, int x, int y);
  // The host sends press, release, double click, release for a double click.
  void DoubleClick(int button, int modifiers, int x, int y);
  void MouseLeave();
  void FocusChanged();
  // Key codes TLXKey; true when the view used the key.
  bool KeyDown(int key, int modifiers);
  void KeyUp(int key, int modifiers);
  // Timer ids the view starts through its host (StartTimer) come back here.
  void TimerTick(int id);
  static constexpr int kTimerAutoScroll = 8034, kTimerCaptionEditor = 8035, kTimerDragScroll = 8037;
  // The adapter's drag has ended (dropped or cancelled).
  void DragEnded();
  static int KeyboardShortcut(TLXKeyboardShortcut s);
  static void SetKeyboardShortcut(TLXKeyboardShortcut s, int value);
  // A context-menu request at a client point; true when a menu was shown.
  bool ContextPopup(int x, int y);
  // Drag and drop: fromSelf = the dragged data came from this view.
  void DragOver(int x, int y, bool fromSelf, bool& accept);
  void DragLeave();
  void DragDrop(int x, int y, bool fromSelf);
  void LXBeginDrag(bool immediate, int threshold = -1);
  void LXEndDrag();
  bool Dragging() const { return fDragging; }
  bool DraggingActive() const { return fDraggingActive; }
  // The drop position to mark while a drag is over the view (-1 none).
  int DropMarkerIndex() const;
  // The rubber band to draw (client coordinates), empty when none.
  TLXRect SelectionRect() const { return fDrawMouseSelection ? fDrawMouseSelectionRect : TLXRect{}; }
  // Caption editor. A re-layout that clears caches or repositions the selection closes it;
  // other re-layouts move it with its entry, and close it when the entry is gone or hidden.
  bool ShowTextEditor(bool atCursor);
  void ShowTextEditor(int idx, TLXMTextPos position);
  void HideTextEditor(bool enactChanges);
  bool TextEditorOpen() const { return fEditorIndex >= 0; }
  int TextEditorIndex() const { return fEditorIndex; }
  TLXRect GetTextRect(int idx, TLXMTextPos position) const;
  // Thumbnail hint text of an entry (label: value lines joined by CR LF).
  std::string ThumbnailHint(int idx) const;
  static int NextZoomIn(double zoom);
  static int NextZoomOut(double zoom);
  bool CheckThumbBoundsOnSelect = false;
  bool ReadOnly = false;
  TLXMMouseInteract MouseInteract = mmiSelect;
  TLXMKeyInteract KeyInteract = mkiMoveSelected | mkiMiscellaneous;
  TLXMPopupModes PopupMenus = 0;
  bool ShowThumbnailHint() const { return fShowThumbnailHint; }
  void SetShowThumbnailHint(bool v);
  // The control's hint and whether hints show; the host shows Hint on a tooltip request.
  std::string Hint;
  bool ShowHint = false;
  TLXMViewCheckboxEvent OnCheckboxClick;
  TLXMViewGetHintEvent OnGetHint;
  TLXMViewShortcutEvent OnKeyboardShortcut;
  TLXMViewEditTextEvent OnEditText;
  TLXMViewMouseEvent OnMouseDown, OnMouseUp, OnMouseMove;
  TLXMViewKeyEvent OnKeyDown;
  TLXMViewNotifyEvent OnDblClick, OnEndDrag;
  TLXMViewDragOverEvent OnDragOver;
  TLXMViewDragDropEvent OnDragDrop;

private:
  void ClickAt(int x, int y, int modifiers);
  void RegionSelect(int x, int y, int modifiers);
  void PressLeft(int modifiers, int x, int y);
  void ReleaseLeft(int modifiers, int x, int y);
  void DragRange(int modifiers, int x, int y);
  void AutoScroll(int x, int y);
  void UpdateRubberBand();
  void TrackHover(int x, int y);
  void DragScrollTick();
  int HitEntry(int x, int y, bool checkBounds) const;
  bool CheckboxHit(int x, int y, int& idx) const;
  void CheckboxClick(int idx);
  bool ButtonHit(int x, int y, int& idx, int& button) const;
  bool ShortcutMatches(TLXKeyboardShortcut s, int key, int modifiers);
  bool NavigationKey(int key, int modifiers);
  bool ScrollKey(int key);
  TLXRect VirtualRubberBand(int x, int y) const;
  int fPrevSelectedImage = -1;
  bool fHaveMultiselected = false;
  bool fMDown = false;
  int fMButton = 0;
  int fHSX1 = 0, fHSY1 = 0, fHSVX1 = 0, fHSVY1 = 0;
  int fHSIdx = -1;
  bool fHSIdxSelected = false;
  int fSelectIdxOnMouseUp = -1;
  int fLHSIdx = -1, fLastRegionIdx = -1;
  bool fDrawMouseSelection = false;
  TLXRect fDrawMouseSelectionRect;
  int fLastMouseX = 0, fLastMouseY = 0;
  bool fDoubleClicking = false;
  bool fDragging = false, fDraggingActive = false;
  int fDragScrollInterval = 250, fDragScrollCount = 0;
  int fEditorIndex = -1;
  TLXMTextPos fEditorField = lxmtpBottom;
  bool fShowThumbnailHint = false;
  int fEventModifiers = 0;
  bool fAutoScrolling = false;
  bool fHoverLive = false;
  void BeforeViewMove() override { HideTextEditor(false); }
  void FollowTextEditor();
  TLXImageInfo* fEditorEntry = nullptr;
  TLXRect fEditorRect;

public:
  // ---- Attached single-image view ----
  // A single-image view that shows the current entry (the caller keeps it; nullptr: none). Its
  // refresh follows every selection change and re-layout after LXMViewSettings().ProcessingDelay.
  TLXMViewAttachedView* AttachedLumivexView() const { return fAttached.View; }
  void SetAttachedLumivexView(TLXMViewAttachedView* v);
  // The attached view's previous and next buttons; toEnd (the button's modifier) goes to the
  // first or last visible entry.
  void AttachedNavigate(bool next, bool toEnd);
  // Asks for a refresh after the processing delay (each request restarts the wait).
  void RefreshAttachedView();
  // Shows the current entry in the attached view now, unless it shows it already.
  void RefreshAttachedViewNow();
  static constexpr int kTimerAttachedRefresh = 8038;

private:
  void FireSelectionChanged();
  // Lets the attached view go when this view is destroyed (after every other member's use).
  struct AttachedLink {
    TLXMViewAttachedView* View = nullptr;
    ~AttachedLink() {
      if (View) View->AttachedTo(nullptr);
    }
  };
  AttachedLink fAttached;
  std::string fAttachedKey;
  bool fAttachedShown = false;
  // ---- end of attached single-image view ----

public:
  // ---- Layout ----
  int ThumbWidth() const { return fThumbWidth; }
  int ThumbHeight() const { return fThumbHeight; }
  void SetThumbWidth(int v);
  void SetThumbHeight(int v);
  void SetThumbnailSize(int width, int height, bool setImageSize = false);
  double Zoom() const { return fZoom; }
  void SetZoom(double v);
  int MaxZoom = 0;
  int HorizBorder() const { return fHorizBorder; }
  int VertBorder() const { return fVertBorder; }
  void SetHorizBorder(int v);
  void SetVertBorder(int v);
  int LeftGap() const { return fLeftGap; }
  int UpperGap() const { return fUpperGap; }
  int RightGap() const { return fRightGap; }
  int BottomGap() const { return fBottomGap; }
  void SetLeftGap(int v) { SetGap(fLeftGap, v); }
  void SetUpperGap(int v) { SetGap(fUpperGap, v); }
  void SetRightGap(int v) { SetGap(fRightGap, v); }
  void SetBottomGap(int v) { SetGap(fBottomGap, v); }
  int SideGap() const { return (fLeftGap + fRightGap) / 2; }
  void SetSideGap(int v);
  int TextMargin() const { return fTextMargin; }
  void SetTextMargin(int v);
  int TextBlockWidth() const { return fTextBlockWidth; }
  void SetTextBlockWidth(int v);
  int TextColumnWidth(int k) const { return fTextColumnWidths[k]; }
  void SetTextColumnWidth(int k, int v);
  int GridWidth() const { return fGridWidth; }
  void SetGridWidth(int v);
  int CurrentGridWidth() const { return fCurrentGridWidth; }
  TLXMDisplayMode DisplayMode() const { return fDisplayMode; }
  void SetDisplayMode(TLXMDisplayMode m);
  TLXMStyle Style() const { return fStyle; }
  void SetStyle(TLXMStyle s);
  bool AutoAdjustStyle = false;
  int OuterMargin() const { return fOuterMargin; }
  void SetOuterMargin(int v);
  TLXLumivexMViewDefaultText DefaultText(int pos) const { return fDefaultText[pos]; }
  void SetDefaultTopText(TLXLumivexMViewDefaultText t) { SetDefaultText(0, t); }
  void SetDefaultBottomText(TLXLumivexMViewDefaultText t) { SetDefaultText(1, t); }
  void SetDefaultInfoText(TLXLumivexMViewDefaultText t) { SetDefaultText(2, t); }
  TLXFont& CaptionFont(int pos) { return fFonts[pos]; }
  void SetCaptionFont(int pos, const TLXFont& f);
  TLXMThumbnailOptionsEx ThumbnailOptionsEx() const { return fOptions; }
  void SetThumbnailOptionsEx(TLXMThumbnailOptionsEx o);
  bool HasOption(TLXMThumbnailOptionEx o) const { return (fOptions & o) != 0; }
  int ThumbnailClipping() const { return fThumbnailClipping; }
  void SetThumbnailClipping(int c);
  int VisibleFrame() const { return fVisibleFrame; }
  void SetVisibleFrame(int idx);

  int VWidth() const { return fVWidth; }
  int VHeight() const { return fVHeight; }
  int MaximumViewX() const;
  int MaximumViewY() const;
  int ScrollLimitX() const override;
  int ScrollLimitY() const override;
  TLXPoint ThumbSizeInfo(TLXThumbSizeType data, bool checkSoftShadow = false) const;
  TLXRect GapRect() const;
  int CaptionRowHeight(int pos) const;
  int SideTextBlockWidth() const;
  int TextColumnWidthInForce(int k) const;
  int HeaderHeight() const;
  int EffectiveHorizBorder() const;
  TLXPoint GridOrigin() const;
  int CalcGridWidth() const;
  int CalcGridHeight() const;
  int ImageAtPos(int x, int y, bool checkBounds = true) const;
  int ImageAtGridPos(int row, int col) const;
  int InsertingPoint(int x, int y) const;
  bool IsVisible(int idx) const;
  bool IsVisibleInRect(int idx, const TLXRect& r) const;
  int GetImageVisibility(int idx) const;
  void CenterSelected();
  void CenterFrame();
  void DisplayImageAt(int idx, int x, int y);
  void ScrollSelectionIntoView();
  void UpdateEx(bool updateCache, bool repositionSelection) override;
  // Number of layout passes run (for tests and benchmarks).
  int LayoutPasses() const { return fLayoutPasses; }
  void Resize();
  // After a change of device density the re-layout waits on this timer (see Resize).
  static constexpr int kTimerDpiChange = 8036;
  bool DpiChangePending() const { return fDpiChangeStart >= 0; }
  void MouseWheel(int angleDelta, int modifiers, int x, int y);
  void SetStyleEx(TLXMStyle style, TLXLumivexMViewDefaultText top, TLXLumivexMViewDefaultText info,
                  TLXLumivexMViewDefaultText bottom, int thumbZoom, bool adjustSpacing, bool adjustStyle,
                  bool adjustFont, bool adjustGrid);
  void SetModernStyling(bool autoGridWidth, int thumbWidth, int thumbHeight, bool softShadow, bool darkColors);
  void StyleStep(int delta);

  // ---- Painting ----
  TColor Background = clWindow;
  TLXBackgroundStyle BackgroundStyle = lxbsSolid;
  TColor BackgroundColor2 = clNone;
  TColor GradientEndColor = clBtnShadow;
  TLXGradientDir GradientDir = gpgVertical;
  TColor ThumbnailsBackground = clNone;
  TColor ThumbnailsBackgroundSelected = 0xFCEADA;
  TColor ThumbnailsBackgroundHover = 0xFFF3E5;
  TLXBackgroundStyle ThumbnailsBackgroundStyle = lxbsSolid;
  bool FillThumbnail = true;
  int ThumbnailsBorderWidth = 1;
  TColor ThumbnailsBorderColor = clBtnFace;
  bool ThumbnailsBorderCurved = true;
  bool ThumbnailsInternalBorder = false;
  TColor ThumbnailsInternalBorderColor = clBlack;
  int SelectionWidth = 1;
  TColor SelectionColor = 0xCEA27D;
  bool HideSelectionOnDefocus = false;
  bool VisibleSelection = true;
  TColor SelectedFontColor = clNone;
  int ThumbsRounded = 0;
  TLXSoftShadow SoftShadow;
  bool ShowText = true;
  TLXBackgroundStyle TextBackgroundStyle = lxbsClear;
  TColor TextBackgroundColor = clBtnFace;
  TLXMTruncSide TextTruncSide = lxmtsLeft;
  bool EnableAlphaChannel = true;
  bool OptimizePainting = true;
  TColor HighlightColor = 0x3539E5;
  int ChessboardSize = 16;
  // The chessboard's second squares are painted with this brush; colours other than clNone
  // replace the style's first and second colours.
  TLXBrushStyle ChessboardBrushStyle = bsSolid;
  TColor ChessboardColor1 = clNone, ChessboardColor2 = clNone;
  void SetChessboardStyle(int size, TLXBrushStyle brush, TColor color1 = clNone, TColor color2 = clNone);
  TLXCheckboxes Checkboxes = lxcbNone;
  TLXCheckboxPos CheckboxPos = lxcpAutomatic;

  // Paints the part r of the client into the canvas.
  void Paint(Canvas& canvas, const TLXRect& r);
  void PaintToEx(Canvas& canvas, const TLXRect& r);
  // The caption text of row `position` (0 top, 1 bottom, 2 info) as shown.
  std::string CaptionText(int idx, int position, bool forDisplay = true) const;
  std::string ImageGetDisplayText(int idx, TLXLumivexMViewDefaultText field) const;
  std::string ImageGetDisplayText(int idx, const std::string& caption) const;
  // Shortens text to fit width with "..." on the TextTruncSide side.
  std::string TruncateText(const std::string& text, const TLXFont& font, int width, TLXMTruncSide side) const;
  // The rectangle of a caption row drawn last for entry idx, relative to its cell (for the editor).
  TLXRect CaptionRect(int pos) const { return fCaptionRects[pos]; }
  // Display thumbnails made so far (each entry's is made once until dropped).
  int DisplayThumbnailsMade() const { return fThumbsMade; }


  // ---- On-demand loading ----
  // Entries that name a file but hold no pixels are loaded when shown: by a pool of
  // ThreadPoolSize background workers (0 = synchronously while painting), visible cells first.
  int ThreadPoolSize() const { return fThreadPoolSize; }
  void SetThreadPoolSize(int n);
  int LookAhead = 0;
  int MaintainInvisibleImages = 15;  // -1 = keep every image, never prune requests
  bool EnableLoadEXIFThumbnails = false;
  bool EnableLoadExplorerThumbnails = false;  // the desktop's thumbnail cache
  bool EnableAdjustOrientation = false;
  bool WicFastLoading = false;  // kept for callers; there is no system codec to speed up here
  int64_t DeprioritizeLargeImages = 0;
  TLXMLargeImageMethod DeprioritizeLargeImageMethod = lxliDelayed;
  TLXMIOOptionsEx IOOptionsEx = 0;
  TLXMDiskCache& DiskCache() { return fDiskCache; }
  int JobsRunning() const;
  int JobsWaiting() const;
  TLXMViewCreateParamsEvent OnCreateParams;
  TLXMViewLoadFilenameEvent OnGetLoadFilename;
  TLXMViewWrongImageEvent OnWrongImage;
  // Supplies the picture of an entry that has an ID (>= 0) and no file name: the handler fills
  // bitmap; left empty, there is none. Such entries load while painting and may be forgotten.
  std::function<void(TLXCustomMView* sender, int idx, int id, TLXBitmap& bitmap)> OnImageIDRequestEx;
  // The background decode (the single-image engine by default; tests plug in a fake). It runs
  // on worker threads and may read only its request.
  std::function<bool(const TLXLoadRequest& r, const std::atomic<bool>& abort, TLXLoadResult& out)> BackgroundDecoder;
  // One on-demand entry per frame of the file ("file::n"); unless append, the view is cleared.
  void LoadFromFileOnDemand(const std::string& fileName, bool append = false);
  // Loads entry idx now on this thread (reduced unless fullResolution or lxtNormal).
  bool ObtainImageNow(int idx, bool fullResolution, bool paramsOnly);
  void EnsureImageLoaded(int idx, bool paramsOnly = false);
  // Drops the image of an entry that can be loaded again, so that the next paint reloads it.
  void ReloadImage(int idx);
  // Whether the entry's image can be obtained again (a file on demand, or by identifier).
  bool CanObtainAgain(int idx) const;
  // Cancels the entry's background load, or all of them (never waits).
  void CancelLoad(int idx);
  void CancelAllLoads();
  // Blocks until the background loads are done and hands their results over (tests, benchmarks).
  void WaitForLoads();
  // Background loads started and aborted so far (tests and benchmarks).
  int64_t LoadsStarted() const;
  int64_t LoadsAborted() const;

  // ---- Folder filling ----
  void FillFromDirectory(const std::string& directory, TLXFolderFileTypes fileTypes = lxfAllImages,
                         const std::string& filterMask = "", bool loadOnDemand = true,
                         TLXLumivexMViewDefaultText topText = lxdtNone, TLXLumivexMViewDefaultText infoText = lxdtNone,
                         TLXLumivexMViewDefaultText bottomText = lxdtFilename, bool showHiddenFiles = false,
                         bool showFolders = false);
  void FillFromDirectory(const std::string& directory, int limit, bool allowUnknownFormats,
                         const std::string& excludeExtensions, bool detectFileFormat, const std::string& filterMask,
                         bool includeVideoFiles, bool loadOnDemand, TLXLumivexMViewDefaultText topText,
                         TLXLumivexMViewDefaultText infoText, TLXLumivexMViewDefaultText bottomText,
                         bool showHiddenFiles, bool showFolders, const std::string& filenameFilter);
  void FillFromList(const std::vector<std::string>& files, const std::string& directory, bool loadOnDemand,
                    TLXLumivexMViewDefaultText topText, TLXLumivexMViewDefaultText infoText,
                    TLXLumivexMViewDefaultText bottomText, bool getFileInfo);
  bool FillWithDrives();
  TLXMViewImageAddEvent OnImageAdd;
  // Progress of a fill that loads now goes to OnProgress (declared with the snapshots).
  TLXMViewNotifyEvent OnFinishWork;
  // ---- end of folder filling ----

  // ---- Events ----
  TLXMViewNotifyEvent OnChanged, OnSelectionChanged, OnAllDisplayed, OnPaint;
  TLXMViewChangedExEvent OnChangedEx;
  TLXMViewIndexEvent OnImageAdded, OnCreateImage, OnDestroyImage, OnImageLoaded, OnImageSelect;
  TLXMViewGetTextEvent OnGetText;
  TLXMViewGetColorsEvent OnGetColors;
  TLXMViewDrawEvent OnBeforeImageDraw, OnImageDraw;
  TLXMViewDrawCanvasEvent OnDrawCanvas;
  TLXMViewFilterEvent OnFilter;
  TLXMViewImageAtPosEvent OnImageAtPos;
  TLXMViewAllowEvent OnShowCheckbox;
  TLXMViewProgressEvent OnDrawProgress;
  TLXMViewZoomEvent OnZoomIn, OnZoomOut;

  // ---- Looks ----
  // A picture over the background: at 0,0, stretched over the client or tiled (nullptr: none).
  void SetWallpaper(const TLXBitmap* picture);
  bool HasWallpaper() const { return !fWallpaper.empty(); }
  TLXWallpaperStyle WallpaperStyle = lxwoNormal;
  // Frame pictures: with both set, the one for the cell's state is stretched over the cell and
  // the cell's content goes inside ThumbnailFrameRect (empty: the whole cell).
  void SetThumbnailFrame(const TLXBitmap* picture);
  void SetThumbnailFrameSelected(const TLXBitmap* picture);
  void SetThumbnailFrameRect(const TLXRect& r);
  TLXRect ThumbnailFrameRect;
  // Check-box margins and custom pictures (nullptr pictures restore the system check boxes).
  void SetCheckboxParams(int horzMargin, int vertMargin, const TLXBitmap* checkedImage, const TLXBitmap* uncheckedImage);
  // Buttons drawn on every cell; OnGetButton gives each picture (a 24-bit bitmap of the button's
  // size in a key colour: what the handler leaves in that colour stays transparent).
  void AddThumbButtons(int count, int width, int height, TLXMViewGetButtonEvent getButton,
                       TLXMViewButtonClickEvent buttonClick, TLXCheckboxPos position = lxcpAutomatic,
                       bool alignVert = false, int hMargin = 6, int vMargin = 6, int spacing = 4);
  const TLXMButtonParams& ThumbButtons() const { return fButtons; }
  // The thumb button of entry idx at client point (x, y), -1 for none.
  int ThumbButtonAt(int idx, int x, int y) const;
  // The rubber band of a drag selection, in client coordinates (an empty rectangle hides it).
  void SetRubberBand(const TLXRect& r);
  TLXRect RubberBand() const { return fRubberBand; }
  // The drop marker at an inserting point (-1 hides it); drawn with lxtxShowInsertPointWhileDragging.
  void SetDropMarker(int insertingPoint);
  int DropMarker() const { return fDropMarker; }
  // Paints a background style over `area`, clipped to `paint` (the control's or a cell's).
  void PaintStyle(Canvas& canvas, const TLXRect& paint, const TLXRect& area, TLXBackgroundStyle style,
                  TColor first, TColor second);
  std::function<void(TLXCustomMView* sender, int idx, int left, int top, Canvas& dest, TLXRect& thumbRect)>
      OnBeforeImageDrawEx;
  std::function<void(TLXCustomMView* sender, int idx, TLXBitmap& outBitmap)> OnImageOut;
  std::function<void(TLXCustomMView* sender, int idx, int position, std::string& text, TLXFont& font,
                     TLXBackgroundStyle& backgroundStyle, TColor& backgroundColor, TLXMTruncSide& truncSide)>
      OnGetTextEx;
  std::function<void(TLXCustomMView* sender, int idx, int left, int top, const TLXRect& imageRect, Canvas& canvas)>
      OnImageDraw2;
  TLXMViewGetButtonEvent OnGetButton;
  TLXMViewButtonClickEvent OnButtonClick;
  // The filter that makes display thumbnails (the built-in area/bilinear one for rfFastLinear);
  // a change makes them again.
  TResampleFilter ThumbnailDisplayFilter() const { return fThumbnailDisplayFilter; }
  void SetThumbnailDisplayFilter(TResampleFilter f);
  // The filter of the reduced copies stored under lxtThumb (rfNone: the built-in reduction);
  // copies already stored keep the filter they were made with.
  TResampleFilter ThumbnailResampleFilter = rfNone;
  // How file icons are sized: 32 pixels, 64 when that fits, or as large as the box.
  TLXLumivexMViewIconSize IconSize = lxicStretchHD;
  // Draws each entry's annotation objects (its parameters' LumivexAnnot) over its thumbnail,
  // on a copy of the image before it is reduced; not with the lxtThumb store. A change makes
  // the display thumbnails again.
  bool AnnotationsVisible() const { return fAnnotationsVisible; }
  void SetAnnotationsVisible(bool v);
  // The title of text column k in the columns style's header (from the row's caption kind).
  std::string TextColumnTitle(int k) const;
  // Whether a column edge in the header is under the mouse (the split cursor shows).
  bool ResizingTextColumn() const { return fResizingTextColIdx >= 0; }
  // ---- end of Looks ----

  // ---- Snapshots ----
  // The whole view (geometry, filter, store type, entries with their pixels, optionally the
  // display thumbnails and parameters) in one stream. A load that fails returns false and
  // leaves the view as it was; SnapshotError() says why.
  using TLXProcessStreamEvent = std::function<void(TLXCustomMView* sender, TLXStream& s, int version)>;
  static constexpr int kSnapshotClassID = 100;
  virtual bool SaveSnapshot(TLXStream& s, bool saveCache = true, bool compressed = false, bool saveParams = false);
  virtual bool SaveSnapshot(const std::string& fileName, bool saveCache = true, bool compressed = false,
                            bool saveParams = false);
  virtual bool SaveSnapshotEx(TLXStream& s, int classID, bool saveCache, bool compressed, bool saveParams,
                              const TLXProcessStreamEvent& getExtraParams = nullptr);
  virtual bool LoadSnapshot(TLXStream& s);
  virtual bool LoadSnapshot(const std::string& fileName);
  virtual bool LoadSnapshotEx(TLXStream& s, int classID, const TLXProcessStreamEvent& setExtraParams = nullptr);
  const std::string& SnapshotError() const { return fSnapshotError; }
  // Copying of the main image store, in percent, both ways.
  std::function<void(TLXCustomMView* sender, int per)> OnProgress;
  // ---- end of Snapshots ----

  // ---- Frame playing ----
  // Shows the visible entries one at a time (mdSingle) on the host's timer, each for its
  // delay time divided by PlaySpeed; the selection is frozen meanwhile.
  bool Playing() const { return fPlaying; }
  void SetPlaying(bool v);
  bool PlayLoop = true;    // start again at the first entry after the last
  double PlaySpeed = 1.0;  // 0 plays (and reads back after the next step) as 1
  std::function<void(TLXCustomMView* sender, int idx, bool& showFrame)> OnPlayFrame;
  static constexpr int kPlayTimerId = 1;
  // The host's timer `id` fired.
  void TimerFired(int id);
  void PlayStep();
  // ---- end of Frame playing ----

  // TLXMultiBitmapOwner
  bool OwnerDestroying() const override { return fDestroying; }
  void ObtainImageNow(int idx) override;
  void ParamsListChanged(TLXUpdateParamsOp op, int idx, int paramEx, const std::vector<int>& group) override;

  // TLXMIOView: how the multi-image engine fills the view. Its inserts select nothing.
  TLXCustomMultiBitmap& MIOList() override { return *fMBitmap; }
  int MIOSelectedImage() override { return fSelectedImage; }
  std::vector<int> MIOMultiSelected() override { return fMultiSelected.Items(); }
  void MIOInsertEmpty(int idx) override { InsertImageEx(idx, imsNever); }
  void MIODelete(int idx) override { DeleteImage(idx); }
  void MIOStore(int idx, TLXBitmap& bmp) override { SetLXBitmapEx(idx, &bmp, nullptr, false, false); }
  bool MIOSetImageFromFile(int idx, const std::string& file, TIOFileType fmt, int frame) override {
    return SetImageFromFile(idx, file, frame, fmt);
  }
  void MIOImageLoaded(int idx) override { if (OnImageLoaded) OnImageLoaded(this, idx); }
  void MIOLockPaint() override { LockPaint(); }
  void MIOUnlockPaint() override { UnlockPaint(); }
  void MIOUpdate() override { Update(); }
  bool MIOLoadsWhenViewed() override { return true; }
  void MIOSetBottomText(int idx, const std::string& text) override { SetImageBottomText(idx, text); }

protected:
  void LockCountReachedZero() override;
  int LineStep(TLXScrollBarKind bar) const override;

private:
  friend struct TLXMViewLayoutAccess;
  bool Bulk() const { return fMBitmap->IsVirtual(); }
  void SetCaption(int idx, int pos, const std::string& v);
  void SetGap(int& gap, int v);
  void SetDefaultText(int pos, TLXLumivexMViewDefaultText t);
  void MeasureRow(int pos, bool clearIfNone) const;
  int ResolveGap(int g, bool horizontal) const;
  int EffectiveDesignWidth() const;
  int EffectiveDesignHeight() const;
  TLXPoint MarginPoint() const;
  bool FilterActive() const;
  bool LayoutPass();
  void FinishInsert(int idx, bool requestSelection);
  void NotifyChanged(bool selectionPart);
  void DeleteOne(int idx, bool bulk);
  void DropDisplayThumb(TLXImageInfo* e);
  void EnsureFileDetails(TLXImageInfo* e) const;
  TLXRect CellRect(int idx) const;  // in client coordinates
  bool LoadInto(int idx, const std::string* fileName, TLXStream* stream, int frame, TIOFileType format);
  void ApplyPermutation(const std::vector<int>& order);
  void DrawBackground(Canvas& canvas, const TLXRect& r);
  void DrawCell(Canvas& canvas, int idx, bool selected);
  bool MakeDisplayThumb(int idx, TLXImageInfo* e, int bw, int bh);
  void DrawPlaceholder(Canvas& canvas, const TLXRect& box, bool loading);
  void DrawCaptions(Canvas& canvas, int idx, int L, int T, int W, int H, int TB, const TLXRect& g, bool selected,
                    int checkOffset, int& widest);
  void RecreateCacheList();
  TColor Resolve(TColor c) const { return fHost.ResolveColor(c); }

  std::unique_ptr<TLXMultiBitmap> fOwnMBitmap;
  TLXMultiBitmap* fMBitmap = nullptr;
  std::unique_ptr<TLXVirtualImageList> fCacheList;
  TLXCachedIconList fIconCache;
  TLXStoreType fStoreType = lxtNormal;
  int fImageCacheSize = 100;
  bool fImageCacheUseDisk = true;
  bool fEnableImageCaching = true;
  TLXLumivexMViewSortBy fSortBy = lxsbNone;

  int fThumbWidth = 100, fThumbHeight = 100;
  double fZoom = 100.0;
  int fHorizBorder = 4, fVertBorder = 4;
  int fLeftGap = 0, fUpperGap = 0, fRightGap = -1, fBottomGap = 0;
  int fTextMargin = 0, fTextBlockWidth = -1;
  int fTextColumnWidths[3] = {-1, -1, -1};
  int fGridWidth = -1, fCurrentGridWidth = -1, fDisplayedColumns = 0;
  TLXMDisplayMode fDisplayMode = mdGrid;
  TLXMStyle fStyle = lxmsFlat;
  int fOuterMargin = 0;
  TLXLumivexMViewDefaultText fDefaultText[3] = {lxdtNone, lxdtNone, lxdtNone};
  TLXFont fFonts[3];
  mutable int fRowHeight[3] = {0, 0, 0};  // -13 = to be measured
  TLXMThumbnailOptionsEx fOptions = kDefaultThumbnailOptionsEx;
  int fThumbnailClipping = 0;
  int fVisibleFrame = 0;
  double fLastDpr = 1.0;
  int64_t fDpiChangeStart = -1;  // when the last resize at a new density came; -1 = none pending
  int DpiChangeWait() const;
  void DpiChangeTick();

  int fFilteredCount = 0;
  std::vector<int> fVisible;  // indexes of the entries shown, in display order
  int fVWidth = 0, fVHeight = 0;
  bool fInPass = false;
  bool fDestroying = false;
  int fLayoutPasses = 0;
  int fWheelRemainder = 0;
  bool fAllDisplayed = false;
  int fThumbsMade = 0;
  TLXRect fCaptionRects[3];

  // ---- Looks (state) ----
  TColor SecondColor(TColor first, TColor second) const;
  void DrawWallpaper(Canvas& canvas, const TLXRect& paint);
  bool DrawFramePicture(Canvas& canvas, bool selected, int& L, int& T, int& W, int& H, int TB);
  void PaintCellFill(Canvas& canvas, const TLXRect& r, TLXBackgroundStyle style, TColor fill);
  TLXPoint CheckboxSize() const;
  int CheckboxOffset(bool wide) const;
  void DrawCheckbox(Canvas& canvas, int idx, const TLXRect& cellRect, bool wide, bool hover);
  // Where the check box of a cell lies (client coordinates), for painting and hit tests alike.
  TLXRect CheckboxRect(const TLXRect& cellRect, bool wide) const;
  std::vector<TLXRect> ThumbButtonRects(const TLXRect& cellRect) const;
  void DrawThumbButtons(Canvas& canvas, int idx, const TLXRect& cellRect);
  void DrawRubberBand(Canvas& canvas);
  void DrawDropMarker(Canvas& canvas);
  int IconRequestSize(int bw, int bh) const;
  bool DrawFileIcon(Canvas& canvas, int idx, const TLXRect& box);
  TLXLooksPicture fWallpaper, fFramePicture, fFramePictureSelected, fCheckedPicture, fUncheckedPicture;
  int fCheckMarginH = 4, fCheckMarginV = 4;
  TLXMButtonParams fButtons;
  TLXRect fRubberBand;
  int fDropMarker = -1;
  TResampleFilter fThumbnailDisplayFilter = rfFastLinear;
  // Placeholders, shadows, the columns header and its resizing.
  void DrawQuestionMark(Canvas& canvas, const TLXRect& box, int cellHeight);
  int ShadowExtentFor(TLXSourceType source, int bh) const;
  TLXShadowLook ShadowLook(double dpr) const;
  TLXPlaceholderPicture fPlaceholders[2];  // loading, missing: fitted to the last box
  TLXRect fPaintClip;                      // the rectangle being painted
  int TextColumnsLeft() const;             // client x where the text columns start
  int TextColumnRight(int k) const;        // client x of column k's right edge
  void DrawColumnsHeader(Canvas& canvas, const TLXRect& paint);
  void DrawColumnCaptions(Canvas& canvas, int idx, int L, int T, int W, int H, int TB, const std::string (&texts)[3],
                          bool selected, int checkOff, int& widest);
  // Text-column resizing: a move over a header edge marks the column; a press there starts,
  // moves resize and the release ends it.
  bool ColumnResizePress(int x);
  void ColumnResizeMove(int x, int y);
  bool ColumnResizeRelease();
  int fResizingTextColIdx = -1, fResizingTextColClickX = -1, fResizingTextColWidth = 0;
  bool fSplitCursor = false;
  void AfterViewMove(int dx, int dy) override;
  // A copy of src with entry idx's annotation objects drawn on it; false when none are drawn.
  bool AnnotatedCopy(int idx, TLXBitmap& src, TLXBitmap& out);
  bool fAnnotationsVisible = false;
  // ---- end of Looks (state) ----

  // ---- Frame playing (state) ----
  int PlayInterval(int shown) const;
  bool fPlaying = false;
  bool fPlayTimer = false;        // the play timer is running
  bool fTimerInProgress = false;  // a play step is running (steps never nest)
  TLXMDisplayMode fSaveDM = mdGrid;
  int fSaveSel = -1;
  int fRefusedFrames = 0;         // frames refused by OnPlayFrame since the last one shown
  std::shared_ptr<int> fPlayToken = std::make_shared<int>(0);  // posted steps check the view is alive
  // ---- end of Frame playing (state) ----

  // ---- Snapshots (state) ----
  std::string fSnapshotError;
  // ---- end of Snapshots (state) ----

  // ---- On-demand loading (private) ----
  void LoadForPaint(int idx, int position, bool& restart);
  void PlanLoads();
  bool HoldLoads(bool hold);  // true when a hold was taken
  bool QueueLoad(int idx, int position, bool lowPriority);
  std::shared_ptr<TLXLoadRequest> MakeRequest(int idx, bool fullResolution, bool paramsOnly);
  void HandOver(TLXLoadResult& r, bool background);
  void WrongImage(int idx, TLXImageInfo* e);
  int IndexOfKey(uint64_t key, int hint) const;
  TLXLoadQueue& Queue();
  int fThreadPoolSize = 10;
  TLXMDiskCache fDiskCache;
  std::vector<uint64_t> fLookAheadKeys;
  std::shared_ptr<int> fAlive = std::make_shared<int>(0);  // posted hand-overs hold a weak_ptr
  std::unique_ptr<TLXLoadQueue> fQueue;  // the last member: its workers are joined first
};

class TLumivexMView : public TLXCustomMView {
public:
  explicit TLumivexMView(ViewHost& host) : TLXCustomMView(host) {}
  // The view's own multi-image engine, made on first use and attached to the view.
  TLumivexMIO& MIO() {
    if (!fMIO) {
      fMIO = std::make_unique<TLumivexMIO>();
      fMIO->SetAttachedMView(this);
    }
    return *fMIO;
  }

private:
  std::unique_ptr<TLumivexMIO> fMIO;
};
