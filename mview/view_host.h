#pragma once
// ViewHost: what the view core asks of the window that shows it (a toolkit adapter, or a fake
// in tests): size, scroll bars, invalidation, time, timers, posting, input state, text metrics.
#include "mview/mview_settings.h"
#include "mview/mview_types.h"
#include <cstdint>
#include <functional>
#include <string>

class TLXBitmap;
class Canvas;

enum TLXScrollBarKind { sbHorizontal = 0, sbVertical = 1 };

struct TLXScrollBarState {
  bool Visible = false;
  bool Enabled = false;
  int Max = 0;       // range 0 .. Max
  int Page = 0;
  int Position = 0;
  bool operator==(const TLXScrollBarState&) const = default;
};

enum TLXShiftBit { lxssShift = 1, lxssCtrl = 2, lxssAlt = 4 };
enum TLXMouseButtonBit { lxmbLeft = 1, lxmbRight = 2, lxmbMiddle = 4 };
enum TLXCursorKind { lxcrDefault, lxcrHSplit, lxcrHand };
enum TLXBeepKind { lxbkError, lxbkWarning };

// What the caption editor shows: where, in which font, the text and its selected part, and
// whether file-name characters are refused.
struct TLXTextEditorRequest {
  TLXRect Rect;
  TLXFont Font;
  std::string Text;
  int SelStart = 0, SelLength = 0;  // in characters
  bool FileNameOnly = false;
};
// The characters a file name cannot hold; the editor refuses them.
bool LXIsFileNameCharRefused(char32_t c);

class ViewHost {
public:
  virtual ~ViewHost() = default;
  // Whether the view has a window (and a parent) yet; without one nothing is laid out.
  virtual bool HasWindow() const = 0;
  // The control's whole size and its client area (the size less visible scroll bars).
  virtual int ControlWidth() const = 0;
  virtual int ControlHeight() const = 0;
  virtual int ClientWidth() const = 0;
  virtual int ClientHeight() const = 0;
  virtual int ScrollBarExtent() const = 0;
  // Shows or hides a scroll bar; the client size may change at once.
  virtual void SetScrollBar(TLXScrollBarKind kind, const TLXScrollBarState& state) = 0;
  virtual void Invalidate(const TLXRect& r) = 0;
  virtual void InvalidateAll() = 0;
  // Moves the shown pixels by (dx, dy) and invalidates the exposed strip.
  virtual void ScrollPixels(int dx, int dy) { InvalidateAll(); }
  // The icon of a file (or folder) as the desktop shows it, at most `size` pixels square; false
  // when the host has none. GUI thread only.
  virtual bool FileIcon(const std::string& fileName, bool isFolder, int size, TLXBitmap& out) const { return false; }
  // Runs draw on a canvas over bmp, an lx24RGB bitmap whose pixels change in place (annotations
  // on a copy of an image); false when the host cannot draw on bitmaps.
  virtual bool DrawOnBitmap(TLXBitmap& bmp, const std::function<void(Canvas&)>& draw) { return false; }
  // Paints the invalid part now rather than at the next turn of the event loop (frame playing).
  virtual void RepaintNow() { InvalidateAll(); }

  virtual int64_t NowMs() const = 0;
  virtual void StartTimer(int id, int intervalMs) = 0;
  virtual void KillTimer(int id) = 0;
  // Runs fn later on the GUI thread (callable from any thread).
  virtual void Post(std::function<void()> fn) = 0;

  virtual int Modifiers() const = 0;  // TLXShiftBit set
  virtual int Buttons() const = 0;    // TLXMouseButtonBit set
  virtual bool HasFocus() const = 0;
  virtual bool IsEnabled() const = 0;
  virtual bool RightToLeft() const = 0;
  // Device pixels per logical pixel; display thumbnails are made at this density.
  virtual double DevicePixelRatio() const = 0;

  virtual int TextWidth(const TLXFont& font, const std::string& utf8) const = 0;
  virtual int TextHeight(const TLXFont& font) const = 0;  // of "Xy"
  // The font captions start with.
  virtual TLXFont DefaultFont() const = 0;
  // System colours (0xFF0000nn) to plain 0x00BBGGRR.
  virtual TColor ResolveColor(TColor c) const = 0;

  // The desktop's icon for a file type (or a folder) of about size x size pixels, for entries
  // that have no picture of their own; false when there is none. GUI thread only.
  virtual bool FileIcon(const std::string& displayName, const std::string& path, bool isFolder, int size,
                        TLXBitmap& out) {
    return false;
  }

  // Locale: separators and date texts (days since 1899-12-30).
  virtual char32_t DecimalSeparator() const { return '.'; }
  virtual char32_t ThousandSeparator() const { return ','; }
  virtual std::string FormatDate(double days, bool withTime) const = 0;
  // Locale-aware text comparison; natural = runs of digits compare as numbers.
  virtual int Compare(const std::string& a, const std::string& b, bool caseSensitive, bool natural) const = 0;

  // ---- Interaction: hints, cursor, sounds, caption editor, drag, pop-up menus ----
  // Upper-case form for case-blind comparisons (the default folds ASCII only).
  virtual std::string UpperCase(const std::string& s) const;
  // A date in the locale's short format as days since 1899-12-30; false when it is not one.
  virtual bool ParseShortDate(const std::string& s, double& days) const;
  // The cursor in client coordinates.
  virtual TLXPoint CursorPos() const { return {-1, -1}; }
  virtual int DoubleClickInterval() const { return 400; }
  // Removes a hint on screen (the next one shows the view's new hint text).
  virtual void CancelHint() {}
  virtual void SetCursor(TLXCursorKind) {}
  virtual void Beep(TLXBeepKind) {}
  virtual void TakeFocus() {}
  // An in-place single-line editor over r; the view closes it with HideTextEditor.
  virtual void ShowTextEditor(const TLXTextEditorRequest&) {}
  virtual std::string TextEditorText() const { return {}; }
  virtual void HideTextEditor() {}
  // Starts dragging the selection (the drop comes back through the view's drag entry points).
  virtual bool BeginDrag() { return false; }
  virtual void EndDrag() {}
  // Shows the items of a context menu of the given kind (entry idx, -1 for the background) at a
  // client point; false when none was shown. The menu may outlive the call (copy the items), but
  // its actions act on the view: run them only while it exists.
  virtual bool PopupMenu(TLXMPopupMode kind, int idx, const TLXMViewMenuItems& items, int x, int y) { return false; }
  // Moves an open caption editor (the entry's caption moved with a re-layout).
  virtual void MoveTextEditor(const TLXRect& r) {}
};
