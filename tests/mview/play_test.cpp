// Frame playing on a fake clock: intervals, looping, filtered and refused frames, and what
// playing leaves behind when it stops.
#include "tests/mview/fake_host.h"
#include <cmath>
#include <gtest/gtest.h>
#include <map>

namespace {

// Records the play timer and fires it on request, advancing the clock.
struct TimerHost : FakeHost {
  // Pending timers by id, with their interval. An entry exists from StartTimer until KillTimer or
  // until Tick fires it, so an empty map means that nothing is scheduled.
  std::map<int, int> timers;
  std::vector<int> started;  // every interval asked for, in order
  int repaints = 0;
  void StartTimer(int id, int ms) override {
    timers[id] = ms;
    // Timer 1 is the play timer. Other ids stay out of the log so that they cannot disturb the
    // expected interval lists.
    if (id == 1) started.push_back(ms);
  }
  void KillTimer(int id) override { timers.erase(id); }
  void RepaintNow() override { ++repaints; }
};

// A view with one 4 by 4 picture per delay, plus a log of the frames that were played. The host is
// declared before the view because the view is built on a reference to it and must be destroyed
// first.
struct Player {
  TimerHost host;
  TLumivexMView view{host};
  std::vector<int> shown;  // frames OnPlayFrame allowed, in order
  std::function<bool(int)> allow = [](int) { return true; };

  explicit Player(std::vector<double> delays, const std::string& ext = ".png") {
    for (size_t i = 0; i < delays.size(); ++i) {
      view.AppendImage(4, 4, lx24RGB);
      view.SetImageFileName((int)i, "frame" + std::to_string(i) + ext);
      view.SetImageDelayTime((int)i, delays[i]);
    }
    // The handler reads allow at call time, so a test may replace it after construction. It
    // captures this, so a Player has to stay where it was built.
    view.OnPlayFrame = [this](TLXCustomMView*, int idx, bool& show) {
      show = allow(idx);
      if (show) shown.push_back(idx);
    };
  }
  // Fires the pending play timer, or runs the posted steps; false when nothing is pending.
  bool Tick() {
    // Posted steps run before the timer, one per call. The step is taken off the queue before it
    // runs, because it may post the next one itself.
    if (!host.posted.empty()) {
      auto fn = std::move(host.posted.front());
      host.posted.pop_front();
      fn();
      return true;
    }
    auto it = host.timers.find(1);
    if (it == host.timers.end()) return false;
    // The clock moves by exactly the interval asked for. The timer is erased before TimerFired so
    // that one started during the step survives and a step that starts none leaves nothing
    // pending.
    host.now += it->second;
    host.timers.erase(it);
    view.TimerFired(1);
    return true;
  }
};

}  // namespace

// The zero delay becomes 10 ms for .png and 100 ms for .GIF, and neither fallback is divided by
// the speed. SetPlaying shows frame 0 itself, so four ticks give five frames, five timers and five
// repaints.
TEST(Play, EachFrameStaysForItsOwnDelay) {
  struct Case { const char* ext; std::vector<int> want; };
  // Delays 100, 0 and 50 ms at speed 2: 50 ms, then the zero delay's fallback, then 25 ms.
  const Case cases[] = {{".png", {50, 10, 25, 50, 10}}, {".GIF", {50, 100, 25, 50, 100}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ext);
    Player p({100, 0, 50}, c.ext);
    p.view.PlaySpeed = 2.0;
    p.view.SetPlaying(true);
    EXPECT_EQ(p.view.DisplayMode(), mdSingle);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(p.Tick());
    EXPECT_EQ(p.host.started, c.want);
    EXPECT_EQ(p.shown, (std::vector<int>{0, 1, 2, 0, 1}));
    EXPECT_EQ(p.host.repaints, 5);
  }
}

// The interval is delay divided by speed, rounded, and kept between 10 and the largest int. For
// example 50 / -2 = -25 and 50 / infinity = 0 both become 10, and 1e300 is cut to 2147483647.
TEST(Play, OddOrBadDelaysGiveSaneIntervals) {
  struct Case { double delay, speed; int want; };
  const Case cases[] = {
      {100, 0, 100},          // speed 0 plays as 1
      {15, 1, 15},   {7, 1, 10},  {9.5, 1, 10},  {20.5, 1, 20},  {21.5, 1, 22},  // half to even
      {-40, 1, 10},  {std::nan(""), 1, 10},      {1e300, 1, 2147483647},
      {50, -2, 10},  {50, std::nan(""), 10},     {50, INFINITY, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.delay << " ms at speed " << c.speed);
    Player p({c.delay, 10});
    p.view.PlaySpeed = c.speed;
    p.view.SetPlaying(true);
    ASSERT_EQ(p.host.started.size(), 1u);
    EXPECT_EQ(p.host.started[0], c.want);
    // A speed of 0 is also written back to the property as 1, not merely treated as 1 in the
    // division.
    if (c.speed == 0) EXPECT_EQ(p.view.PlaySpeed, 1.0);
  }
}

// Playing starts at frame 0 although entry 2 was selected. The loop ends by itself because the
// step after frame 2 leaves neither a timer nor a posted step.
TEST(Play, WithoutLoopItStopsAfterTheLastFrame) {
  Player p({10, 10, 10});
  p.view.SetSelectedImage(2);
  p.view.PlayLoop = false;
  p.view.SetPlaying(true);
  while (p.Tick()) {}
  EXPECT_EQ(p.shown, (std::vector<int>{0, 1, 2}));
  EXPECT_FALSE(p.view.Playing());
  EXPECT_EQ(p.view.DisplayMode(), mdSingle);  // the end of the film restores nothing
  EXPECT_EQ(p.view.VisibleFrame(), 0);
  EXPECT_TRUE(p.host.timers.empty());
}

// Entries 0 and 2 are hidden, so playing has to begin at 1, and the wrap after 3 has to pass over
// 0 as well.
TEST(Play, FilteredFramesAreSkippedAlsoOnWrap) {
  Player p({10, 10, 10, 10});
  p.view.OnFilter = [](TLXCustomMView*, int idx, const std::string&, bool& show) { show = idx != 0 && idx != 2; };
  p.view.Update();
  p.view.SetPlaying(true);
  for (int i = 0; i < 4; ++i) p.Tick();
  EXPECT_EQ(p.shown, (std::vector<int>{1, 3, 1, 3, 1}));
}

TEST(Play, RefusedFramesAreSkippedWithoutSpinning) {
  {
    Player p({30, 40, 50, 60});
    p.allow = [](int idx) { return idx % 2 == 0; };
    p.view.SetPlaying(true);
    // Frame 0 starts its timer. The tick that fires it meets refused frame 1 and posts a step, and
    // the next tick shows frame 2. Two ticks per shown frame make three more frames after the
    // first.
    for (int i = 0; i < 6; ++i) p.Tick();
    EXPECT_EQ(p.shown, (std::vector<int>{0, 2, 0, 2}));
    // Only shown frames start the timer, each with its own delay.
    EXPECT_EQ(p.host.started, (std::vector<int>{30, 50, 30, 50}));
  }
  {
    Player p({30, 40});
    p.allow = [](int) { return false; };
    p.view.SetPlaying(true);
    int posted = 0;
    // The bound of 20 keeps the test finite if the view went on posting steps without ever
    // starting a timer.
    for (int i = 0; i < 20 && p.host.timers.empty(); ++i) posted += p.Tick();
    // One round of immediate steps, then the view waits 100 ms between refused frames.
    EXPECT_LE(posted, 2);
    // The count is checked first because operator[] on the next line would insert a missing timer.
    ASSERT_EQ(p.host.timers.count(1), 1u);
    EXPECT_EQ(p.host.timers[1], 100);
    EXPECT_TRUE(p.shown.empty());
  }
}

// Playing sets the selection aside and shows single mode. Stopping brings back the selection from
// before the start, entry 1, and the mode last asked for meanwhile.
TEST(Play, StoppingRestoresModeAndSelection) {
  Player p({10, 10, 10});
  p.view.SetSelectedImage(1);
  p.view.SetPlaying(true);
  EXPECT_EQ(p.view.SelectedImage(), -1);
  p.view.SetSelectedImage(2);  // the selection is frozen while playing
  EXPECT_EQ(p.view.SelectedImage(), -1);
  p.view.SetDisplayMode(mdGrid);  // only remembered
  EXPECT_EQ(p.view.DisplayMode(), mdSingle);
  p.Tick();
  p.view.SetPlaying(false);
  EXPECT_FALSE(p.view.Playing());
  EXPECT_EQ(p.view.DisplayMode(), mdGrid);
  EXPECT_EQ(p.view.SelectedImage(), 1);
  EXPECT_TRUE(p.host.timers.empty());
}

// With no entries the view counts as playing but schedules nothing, so no later event would show a
// picture added afterwards. Stopping and starting again shows frame 0 at once, without a tick.
TEST(Play, AnEmptyViewWaitsAndPlaysOnceRestarted) {
  Player p({});
  p.view.SetPlaying(true);
  EXPECT_TRUE(p.view.Playing());
  EXPECT_TRUE(p.host.timers.empty());
  EXPECT_TRUE(p.host.posted.empty());
  p.view.SetPlaying(false);
  EXPECT_EQ(p.view.DisplayMode(), mdGrid);
  p.view.AppendImage(4, 4, lx24RGB);
  p.view.SetImageDelayTime(0, 40);
  p.view.SetPlaying(true);
  EXPECT_EQ(p.shown, (std::vector<int>{0}));
  EXPECT_EQ(p.host.started, (std::vector<int>{40}));
}

// These changes shift or remove the indexes that playing steps through. Playing therefore ends at
// once, with its timer killed and the grid mode restored. Each change gets its own Player because
// it alters the entries.
TEST(Play, StructuralChangesStopPlaying) {
  const std::vector<std::pair<const char*, std::function<void(TLumivexMView&)>>> changes = {
      {"insert", [](TLumivexMView& v) { v.AppendImage(4, 4, lx24RGB); }},
      {"delete", [](TLumivexMView& v) { v.DeleteImage(0); }},
      {"move", [](TLumivexMView& v) { v.MoveImage(0, 2); }},
      {"sort", [](TLumivexMView& v) { v.Sort(lxsbFilename); }},
      {"clear", [](TLumivexMView& v) { v.Clear(); }},
  };
  for (auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    Player p({10, 10, 10});
    p.view.SetPlaying(true);
    change(p.view);
    EXPECT_FALSE(p.view.Playing());
    EXPECT_TRUE(p.host.timers.empty());
    EXPECT_EQ(p.view.DisplayMode(), mdGrid);
  }
}

// The handler stops playing from inside the first step, while SetPlaying(true) is still running.
// The step has to notice this after the call and start no timer, or playing would go on after the
// stop.
TEST(Play, AHandlerThatStopsPlayingEndsTheStep) {
  Player p({10, 10});
  p.view.OnPlayFrame = [&](TLXCustomMView* v, int, bool&) { static_cast<TLumivexMView*>(v)->SetPlaying(false); };
  p.view.SetPlaying(true);
  EXPECT_FALSE(p.view.Playing());
  EXPECT_TRUE(p.host.timers.empty());
  EXPECT_EQ(p.view.DisplayMode(), mdGrid);
}
