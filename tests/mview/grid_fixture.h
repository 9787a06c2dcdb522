/*
 * Sets up a known starting state for interaction tests and turns entry indexes into mouse and key
 * events. The constructor fills the grid, clears the selection and scrolls to the top before it
 * attaches the handlers, so the recorded lists hold only what a test causes. The helpers find a
 * cell from the current layout and scroll position at each call, so they still work after
 * scrolling.
 */
#pragma once
// A view of n plain entries in a fixed grid on the fake host, with helpers that click cells,
// press keys and record the selection events.
#include "tests/mview/fake_host.h"
#include "tests/mview/recording_canvas.h"
#include <string>
#include <vector>

struct GridFixture {
  FakeHost host;
  TLumivexMView view{host};
  std::vector<int> selected, deselected;
  int changed = 0;

  explicit GridFixture(int n = 12, bool multi = true, int cols = 4) {
    host.width = 600;
    host.height = 400;
    view.EnableMultiSelect = multi;
    view.SetGridWidth(cols);
    // Under the lock the entries are appended and named without a layout for each one; the unlock
    // lays them out together.
    view.LockUpdate();
    for (int i = 0; i < n; ++i) {
      view.AppendImage(8, 8, lx24RGB);
      view.SetImageFileName(i, "/p/img" + std::to_string(i) + ".png");
    }
    view.UnlockUpdate();
    view.SetSelectedImage(-1);
    view.Deselect(-1);
    view.SetViewXY(0, 0);
    view.OnImageSelect = [this](TLXCustomMView*, int i) { selected.push_back(i); };
    view.OnImageDeselect = [this](TLXCustomMView*, int i) { deselected.push_back(i); };
    view.OnSelectionChanged = [this](TLXCustomMView*) { ++changed; };
  }
  // The middle of entry i's cell, in client coordinates.
  TLXPoint At(int i) const {
    const TLXPoint c = view.ThumbSizeInfo(itsCell);
    return {view.ImageX(i) - view.ViewX() + c.X / 2, view.ImageY(i) - view.ViewY() + c.Y / 2};
  }
  void Press(int i, int mods = 0, int button = lxmbLeft) {
    const TLXPoint p = At(i);
    // The host's button state is set before the event, so the view gets the same answer from the
    // event and from the host.
    host.buttons = button;
    view.MouseDown(button, mods, p.X, p.Y);
  }
  void Release(int i, int mods = 0, int button = lxmbLeft) {
    const TLXPoint p = At(i);
    host.buttons = 0;
    view.MouseUp(button, mods, p.X, p.Y);
  }
  void Click(int i, int mods = 0, int button = lxmbLeft) {
    Press(i, mods, button);
    Release(i, mods, button);
  }
  void Key(int key, int mods = 0) {
    view.KeyDown(key, mods);
    view.KeyUp(key, mods);
  }
  // The selected entries in ascending order.
  std::vector<int> Sel() {
    std::vector<int> v;
    for (int i = 0; i < view.ImageCount(); ++i)
      if (view.IsSelected(i)) v.push_back(i);
    return v;
  }
  void PaintAll() {
    // The drawing is thrown away; the call is made for what painting prepares in the view.
    RecordingCanvas c;
    view.Paint(c, LXRect(0, 0, host.ClientWidth(), host.ClientHeight()));
  }
};

// Both ends are included, and the result is empty when a is greater than b.
inline std::vector<int> Range(int a, int b) {
  std::vector<int> v;
  for (int i = a; i <= b; ++i) v.push_back(i);
  return v;
}
