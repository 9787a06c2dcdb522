// Frame playing: the view shows one entry at a time (mdSingle) and steps through the visible
// entries on the host's timer, each frame for its own delay time divided by PlaySpeed.
#include "mview/mview.h"
#include <algorithm>
#include <cmath>

namespace {
bool IsGifName(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return (char)std::tolower(c); });
  return ext == ".gif";
}
}  // namespace

void TLXCustomMView::SetPlaying(bool v) {
  if (v == fPlaying) return;
  if (v) {
    fSaveDM = fDisplayMode;
    fSaveSel = fSelectedImage;
    Deselect();
    fRefusedFrames = 0;
  }
  fPlaying = v;
  PlayStep();
  if (!v) {
    SetDisplayMode(fSaveDM);
    SetSelectedImage(fSaveSel);
  }
}

void TLXCustomMView::TimerFired(int id) {
  if (id == kPlayTimerId) PlayStep();
}

int TLXCustomMView::PlayInterval(int shown) const {
  // The delay of the frame just shown, so that every frame stays up for its own time.
  const double speed = PlaySpeed;
  const double delay = ImageDelayTime(shown);
  double ms = std::isfinite(delay) && std::isfinite(speed) && speed > 0 ? std::nearbyint(delay / speed) : -1;
  if (std::isnan(ms) || ms <= 0) return IsGifName(ImageFileName(shown)) ? 100 : 10;
  if (ms < 10) return 10;
  return ms > 2147483647.0 ? 2147483647 : (int)ms;
}

void TLXCustomMView::PlayStep() {
  if (fTimerInProgress || fDestroying) return;
  struct Mark {
    bool& f;
    explicit Mark(bool& x) : f(x) { f = true; }
    ~Mark() { f = false; }
  } mark(fTimerInProgress);
  bool show = true;
  if (fPlayTimer) {
    fHost.KillTimer(kPlayTimerId);
    fPlayTimer = false;
  }
  if (!fPlaying) return;
  if (fDisplayMode != mdSingle) {
    fDisplayMode = mdSingle;
    UpdateEx(true, false);
  }
  const int n = ImageCount();
  if (n <= 0 || fVisible.empty()) return;  // nothing to show: no timer until playing restarts
  fVisibleFrame = std::min(std::max(fVisibleFrame, 0), n - 1);
  // A filtered frame is never shown: the next visible one (or the first) stands in for it.
  auto next = std::lower_bound(fVisible.begin(), fVisible.end(), fVisibleFrame);
  fVisibleFrame = next != fVisible.end() ? *next : fVisible.front();
  const int shown = fVisibleFrame;
  if (OnPlayFrame) OnPlayFrame(this, shown, show);
  if (!fPlaying || fDestroying) return;  // the handler stopped playing
  if (show) {
    fHost.InvalidateAll();
    fHost.RepaintNow();
  }
  auto after = std::upper_bound(fVisible.begin(), fVisible.end(), shown);
  if (after != fVisible.end()) {
    fVisibleFrame = *after;
  } else {
    fVisibleFrame = fVisible.front();
    if (!PlayLoop) {
      fPlaying = false;  // the field only: display mode and selection stay as they are
      return;
    }
  }
  if (show) {
    fRefusedFrames = 0;
    if (PlaySpeed == 0) PlaySpeed = 1;
    fHost.StartTimer(kPlayTimerId, PlayInterval(shown));
    fPlayTimer = true;
  } else if (++fRefusedFrames >= (int)fVisible.size()) {
    // A whole round refused: wait before asking again instead of spinning.
    fHost.StartTimer(kPlayTimerId, 100);
    fPlayTimer = true;
  } else {
    std::weak_ptr<int> alive = fPlayToken;
    fHost.Post([this, alive] {
      if (!alive.expired()) PlayStep();
    });
  }
}
