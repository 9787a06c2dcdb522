#pragma once
// TLXView: the scrolling base of the thumbnail view: view position, scroll bars, mouse wheel
// parameters, the two lock counters. Toolkit-independent; the window is reached through ViewHost.
#include "mview/view_host.h"
#include <functional>

class TLXView;
enum TLXAfterEvent { lxaeScroll, lxaePaint, lxaeMouseDown, lxaeMouseUp, lxaeKeyDown, lxaeKeyUp };
using TLXViewChangingEvent = std::function<void(TLXView* sender, int change, double newValue)>;
using TLXViewChangeEvent = std::function<void(TLXView* sender, int change)>;
using TLXAfterEventEvent = std::function<void(TLXView* sender, TLXAfterEvent ev)>;

// Scroll-bar parameters: -1 = one outer cell (line) or one client extent (page).
struct TLXScrollBarParams {
  int LineStep = -1;
  int PageStep = -1;
  bool Tracking = true;
};

enum TLXScrollCommand { scLineUp, scLineDown, scPageUp, scPageDown, scTop, scBottom, scThumbPosition, scThumbTrack, scEndScroll };

class TLXView {
public:
  explicit TLXView(ViewHost& host) : fHost(host) {}
  virtual ~TLXView() = default;
  TLXView(const TLXView&) = delete;
  TLXView& operator=(const TLXView&) = delete;

  ViewHost& Host() const { return fHost; }

  int ViewX() const { return fViewX; }
  int ViewY() const { return fViewY; }
  void SetViewX(int v) { SetViewXY(v, kKeepViewAxis); }
  void SetViewY(int v) { SetViewXY(kKeepViewAxis, v); }
  // kKeepViewAxis for an axis keeps it.
  virtual void SetViewXY(int x, int y);

  // The largest view positions the scroll bars reach.
  virtual int ScrollLimitX() const = 0;
  virtual int ScrollLimitY() const = 0;

  TLXScrollStyle ScrollBars() const { return fScrollBars; }
  void SetScrollBars(TLXScrollStyle s);
  bool ScrollBarsAlwaysVisible() const { return fScrollBarsAlwaysVisible; }
  void SetScrollBarsAlwaysVisible(bool v);
  TLXScrollBarParams HorizScrollBarParams, VertScrollBarParams;
  TLXMouseWheelParams MouseWheelParams;
  TLXMouseWheelParams MouseWheelParamsAlt{lxmwZoom};

  // Lock counters never drop below 0; the unlock that reaches 0 re-lays out. Both return the new count.
  void LockUpdate() { ++fLockUpdate; }
  int UnlockUpdate();
  int UnlockUpdateEx() { return UnlockUpdate(); }
  int LockUpdateCount() const { return fLockUpdate; }
  void LockPaint() { ++fLockPaint; }
  int UnlockPaint();
  int LockPaintCount() const { return fLockPaint; }

  // A scroll-bar command from the host (position = the bar's position for thumb commands).
  void ScrollCommand(TLXScrollBarKind bar, TLXScrollCommand cmd, int position = 0);

  TLXViewChangingEvent OnViewChanging;
  TLXViewChangeEvent OnViewChange;
  TLXAfterEventEvent OnAfterEvent;

  virtual void UpdateEx(bool updateCache, bool repositionSelection) = 0;
  void Update() { UpdateEx(false, false); }

protected:
  virtual void LockCountReachedZero() = 0;
  virtual int LineStep(TLXScrollBarKind bar) const = 0;
  virtual void BeforeViewMove() {}  // closes a caption editor, for instance
  // After the shown pixels moved by (dx, dy): parts fixed to the client (a header) are redrawn.
  virtual void AfterViewMove(int dx, int dy) {}
  // Applies the bar states chosen by the layout; true when the visible set changed.
  bool ApplyScrollBars(bool hasEntries);
  void SyncScrollBarPositions();

  ViewHost& fHost;
  int fViewX = 0, fViewY = 0;
  int fLockUpdate = 0, fLockPaint = 0;
  TLXScrollStyle fScrollBars = ssBoth;
  bool fScrollBarsAlwaysVisible = false;
  TLXScrollBarState fBarState[2];
  bool fUserAction = false;
};
