/*
 * Answers the view's questions about its surroundings with constants, so that a run depends only
 * on its input. The control is 320 x 240, the clock stands at 0, and requests to draw, scroll or
 * start a timer do nothing.
 */
#pragma once
// A window-less host for the snapshot fuzz target and its seed writer: fixed metrics, no timers.
#include "mview/mview.h"

class LXFuzzHost : public ViewHost {
public:
  bool HasWindow() const override { return true; }
  int ControlWidth() const override { return 320; }
  int ControlHeight() const override { return 240; }
  int ClientWidth() const override { return 320; }
  int ClientHeight() const override { return 240; }
  int ScrollBarExtent() const override { return 16; }
  void SetScrollBar(TLXScrollBarKind, const TLXScrollBarState&) override {}
  void Invalidate(const TLXRect&) override {}
  void InvalidateAll() override {}
  int64_t NowMs() const override { return 0; }
  void StartTimer(int, int) override {}
  void KillTimer(int) override {}
  // Posted work is dropped, not queued, so nothing that relies on it runs under this host.
  void Post(std::function<void()>) override {}
  int Modifiers() const override { return 0; }
  int Buttons() const override { return 0; }
  bool HasFocus() const override { return true; }
  bool IsEnabled() const override { return true; }
  bool RightToLeft() const override { return false; }
  double DevicePixelRatio() const override { return 1.0; }
  // Counts bytes, not characters: "t0" is 14 wide.
  int TextWidth(const TLXFont&, const std::string& s) const override { return 7 * (int)s.size(); }
  int TextHeight(const TLXFont&) const override { return 13; }
  TLXFont DefaultFont() const override { return TLXFont{}; }
  // Keeps the low 24 bits only, so 0xFF000010 becomes 0x10.
  TColor ResolveColor(TColor c) const override { return c & 0xFFFFFF; }
  std::string FormatDate(double, bool) const override { return "d"; }
  int Compare(const std::string& a, const std::string& b, bool, bool) const override { return a.compare(b); }
};
