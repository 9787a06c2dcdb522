// The AnimationsTransitions menu of the property tour: frame delays, playing and transitions.
#include "app/cmd_tour_common.h"
#include "app/unit1.h"
#include "app/view_presenters.h"
#include "mview/qt/qt_mview.h"

namespace {
constexpr int kBar = 4;
constexpr const char* kMenu = "AnimationsTransitions";

void ImageDelayTime(TForm1& f) {
  TLumivexMView& v = f.MView();
  int ms = 500;
  // Cancel keeps the frame's own delay.
  if (f.QueryValue("Set Image Delay Time", "Enter a delay time", ms, 0, 3600000))
    v.SetImageDelayTime(v.SelectedImage(), ms);
}

void PlayingCmd(TForm1& f) {
  TLumivexMView& v = f.MView();
  v.SetPlaying(!v.Playing());
  if (!v.Playing()) v.SetDisplayMode(mdGrid);
  f.BlankPreview();
  f.Info("Select 'Stop Playing' again to turn playing off.", "Toggle Playing");
}

void StopPlaying(TForm1& f) {
  TLumivexMView& v = f.MView();
  v.SetPlaying(false);
  v.SetDisplayMode(mdGrid);
}

// Single-image display, a cross-dissolve of TourTransitionMs, and the next frame shown.
void Transition(TForm1& f) {
  TLumivexMView& v = f.MView();
  v.SetDisplayMode(mdSingle);
  TLXViewTransition& t = TLXViewTransition::Of(*f.ThumbView);
  t.TransitionEffect = lxttCrossDissolve;
  t.TransitionDuration = TourTransitionMs;
  t.Run([&v] { v.SetVisibleFrame(v.VisibleFrame() + 1); });
}

void TransitionRunning(TForm1& f) {
  TLumivexMView& v = f.MView();
  v.PlayLoop = false;
  Transition(f);
  // Waits on the end of the transition, never longer than it should take plus a margin.
  TLXViewTransition::Of(*f.ThumbView).WaitFinished(TourTransitionMs + 2000);
  f.Info("Transition done!");
  v.SetPlaying(false);
  v.SetDisplayMode(mdGrid);
}

void PlayLoopCmd(TForm1& f) {
  TLumivexMView& v = f.MView();
  f.BlankPreview();
  v.PlayLoop = !v.PlayLoop;
  v.SetPlaying(!v.Playing());
  f.Info("Select 'Stop Playing' to end loop.", "End Loop");
  if (!v.Playing()) v.SetDisplayMode(mdGrid);
}
}  // namespace

TLXCommandTable TourAnimationCommands() {
  return {
      {kBar, kMenu, "ImageDelayTime", ImageDelayTime, cfSel},
      {kBar, kMenu, "Playing", PlayingCmd},
      {kBar, kMenu, "Stop Playing", StopPlaying},
      {kBar, kMenu, "PlayLoop", PlayLoopCmd},
      {kBar, kMenu, "TransitionDuration", Transition},
      {kBar, kMenu, "TransitionEffect", Transition},
      {kBar, kMenu, "TransitionRunning", TransitionRunning},
  };
}
