#pragma once
// A ViewHost for tests: fixed sizes, a manual clock, 7-pixel characters 13 pixels high, and a
// record of invalidations and scroll-bar changes.
#include "mview/mview.h"
#include <cstdio>
#include <deque>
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

  bool HasWindow() const override { return window; }
  int ControlWidth() const override { return width; }
  int ControlHeight() const override { return height; }
  int ClientWidth() const override { return width - (bars[sbVertical].Visible ? barExtent : 0); }
  int ClientHeight() const override { return height - (bars[sbHorizontal].Visible ? barExtent : 0); }
  int ScrollBarExtent() const override { return barExtent; }
  void SetScrollBar(TLXScrollBarKind k, const TLXScrollBarState& s) override { bars[k] = s; }
  void Invalidate(const TLXRect& r) override { invalidated.push_back(r); }
  void InvalidateAll() override { ++invalidateAll; }
  int64_t NowMs() const override { return now; }
  void StartTimer(int, int) override {}
  void KillTimer(int) override {}
  void Post(std::function<void()> fn) override { posted.push_back(std::move(fn)); }
  int Modifiers() const override { return 0; }
  int Buttons() const override { return 0; }
  bool HasFocus() const override { return focus; }
  bool IsEnabled() const override { return enabled; }
  bool RightToLeft() const override { return rtl; }
  double DevicePixelRatio() const override { return dpr; }
  int TextWidth(const TLXFont&, const std::string& s) const override {
    int n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return 7 * n;
  }
  int TextHeight(const TLXFont&) const override { return 13; }
  TLXFont DefaultFont() const override { return TLXFont{"", 12, false, clWindowText}; }
  TColor ResolveColor(TColor c) const override { return LXIsSystemColor(c) ? LXResolveColor(c) & 0xFFFFFF : c; }
  std::string FormatDate(double days, bool withTime) const override {
    char b[32];
    std::snprintf(b, sizeof b, withTime ? "D%.3f" : "D%.0f", days);
    return b;
  }
  int Compare(const std::string& a, const std::string& b, bool cs, bool natural) const override {
    return LXNaturalCompare(a, b, cs, natural);
  }
};
