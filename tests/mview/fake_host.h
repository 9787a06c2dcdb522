/*
 * Lets a view run without a window system. Tests set plain fields such as sizes, modifiers and the
 * cursor, which the getters hand to the view, and read other fields in which the view's requests
 * are kept. Nothing happens by itself: the clock stands still, timers are only noted and posted
 * functions are only queued. A test therefore calls the view's TimerTick itself. Scroll bars feed
 * back, since a visible bar reduces the client size that the view sees next.
 */
#pragma once
// A ViewHost for tests: fixed sizes, a manual clock, 7-pixel characters 13 pixels high, and a
// record of invalidations and scroll-bar changes.
#include "mview/mview.h"
#include <cstdio>
#include <deque>
#include <map>
#include <vector>

class FakeHost : public ViewHost {
public:
  int width = 340, height = 300, barExtent = 17;
  bool window = true, focus = true, enabled = true, rtl = false;
  double dpr = 1.0;
  int64_t now = 0;
  TLXScrollBarState bars[2];
  std::vector<TLXRect> invalidated;
  int invalidateAll = 0;
  std::deque<std::function<void()>> posted;
  // Interaction: input state the tests set, and what the view asked for.
  int mods = 0, buttons = 0;
  // This lies outside the client area, so the pointer is over no entry until a test places it.
  TLXPoint cursor{-1, -1};
  std::map<int, int> timers;  // running timers: id -> interval
  int beeps[2] = {0, 0};
  int hintsCancelled = 0;
  bool editorOpen = false;
  TLXTextEditorRequest editor;
  std::string editorText;
  int dragsStarted = 0;
  std::vector<std::pair<TLXMPopupMode, int>> popups;
  TLXMViewMenuItems menu;  // the items of the last menu shown
  int editorMoves = 0;

  bool HasWindow() const override { return window; }
  int ControlWidth() const override { return width; }
  int ControlHeight() const override { return height; }
  // The vertical bar takes width and the horizontal one height: with the default sizes, a visible
  // vertical bar leaves 340 - 17 = 323.
  int ClientWidth() const override { return width - (bars[sbVertical].Visible ? barExtent : 0); }
  int ClientHeight() const override { return height - (bars[sbHorizontal].Visible ? barExtent : 0); }
  int ScrollBarExtent() const override { return barExtent; }
  void SetScrollBar(TLXScrollBarKind k, const TLXScrollBarState& s) override { bars[k] = s; }
  void Invalidate(const TLXRect& r) override { invalidated.push_back(r); }
  void InvalidateAll() override { ++invalidateAll; }
  int64_t NowMs() const override { return now; }
  // There is one slot per id, so starting a running timer again replaces its interval, and tests
  // can watch the interval change.
  void StartTimer(int id, int ms) override { timers[id] = ms; }
  void KillTimer(int id) override { timers.erase(id); }
  void Post(std::function<void()> fn) override { posted.push_back(std::move(fn)); }
  int Modifiers() const override { return mods; }
  int Buttons() const override { return buttons; }
  TLXPoint CursorPos() const override { return cursor; }
  TLXCursorKind cursorKind = lxcrDefault;  // the mouse cursor the view asked for last
  void SetCursor(TLXCursorKind k) override { cursorKind = k; }
  void CancelHint() override { ++hintsCancelled; }
  void Beep(TLXBeepKind k) override { ++beeps[k]; }
  void ShowTextEditor(const TLXTextEditorRequest& r) override {
    editorOpen = true;
    editor = r;
    // The text is kept apart from the request. A test types by changing editorText, while
    // editor.Text still shows what the view offered.
    editorText = r.Text;
  }
  std::string TextEditorText() const override { return editorText; }
  // Only the flag changes, so the last request and text can still be read after closing.
  void HideTextEditor() override { editorOpen = false; }
  // Returns at once instead of running a drag loop, so the test makes the DragOver and DragEnded
  // calls itself.
  bool BeginDrag() override { ++dragsStarted; return true; }
  bool PopupMenu(TLXMPopupMode kind, int idx, const TLXMViewMenuItems& items, int, int) override {
    popups.push_back({kind, idx});
    menu = items;
    return true;
  }
  void MoveTextEditor(const TLXRect& r) override {
    editor.Rect = r;
    ++editorMoves;
  }
  bool HasFocus() const override { return focus; }
  bool IsEnabled() const override { return enabled; }
  bool RightToLeft() const override { return rtl; }
  double DevicePixelRatio() const override { return dpr; }
  int TextWidth(const TLXFont&, const std::string& s) const override {
    int n = 0;
    // Counts characters and not bytes by skipping UTF-8 continuation bytes, which have the form
    // 10xxxxxx. An "é" is C3 A9: C3 counts, A9 does not, and the width is 7.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return 7 * n;
  }
  int TextHeight(const TLXFont&) const override { return 13; }
  TLXFont DefaultFont() const override { return TLXFont{"", 12, false, clWindowText}; }
  TColor ResolveColor(TColor c) const override { return LXIsSystemColor(c) ? LXResolveColor(c) & 0xFFFFFF : c; }
  std::string FormatDate(double days, bool withTime) const override {
    char b[32];
    // The output does not depend on the user's date settings: 1.25 gives "D1.250" with the time
    // and "D1" without.
    std::snprintf(b, sizeof b, withTime ? "D%.3f" : "D%.0f", days);
    return b;
  }
  int Compare(const std::string& a, const std::string& b, bool cs, bool natural) const override {
    return LXNaturalCompare(a, b, cs, natural);
  }
};
