// The attached single-image view: when it is refreshed (after the processing delay, once per
// change, never while locked), what it is given for each store type, its navigation buttons,
// and the link's lifetime on both sides.
#include "tests/mview/grid_fixture.h"
#include <gtest/gtest.h>
#include <memory>

namespace {
struct FakeAttached : TLXMViewAttachedView {
  std::vector<std::string> log;
  bool owns = true, loads = true;
  TLXCustomMView* attached = nullptr;
  bool prior = false, next = false;
  // As the toolkit's link does: going first, it detaches.
  ~FakeAttached() override {
    if (attached) attached->SetAttachedLumivexView(nullptr);
  }
  bool OwnsBitmap() const override { return owns; }
  void ShowCopy(const TLXBitmap& b, const std::string& name) override {
    log.push_back("copy " + name + " " + std::to_string(b.Width()));
  }
  bool LoadFile(const std::string& name) override {
    log.push_back("load " + name);
    return loads;
  }
  void Blank() override { log.push_back("blank"); }
  void SetNavigation(bool p, bool n) override {
    prior = p;
    next = n;
  }
  void AttachedTo(TLXCustomMView* v) override {
    attached = v;
    log.push_back(v ? "attached" : "detached");
  }
};

constexpr int kTimer = TLXCustomMView::kTimerAttachedRefresh;

struct Fixture : GridFixture {
  FakeAttached a;
  explicit Fixture(int n = 6) : GridFixture(n) {
    for (int i = 0; i < n; ++i) view.SetImage(i, 10 + i, 8, lx24RGB);  // widths tell the entries apart
  }
  // The refresh timer fires, when it runs.
  void Tick() {
    if (host.timers.count(kTimer)) view.TimerTick(kTimer);
  }
};
}  // namespace

TEST(AttachedView, RefreshFollowsTheSelectionAfterTheDelay) {
  Fixture f;
  f.view.SetAttachedLumivexView(&f.a);
  EXPECT_EQ(f.a.attached, &f.view);
  EXPECT_EQ(f.host.timers[kTimer], 100) << "attaching refreshes after the processing delay";
  f.Tick();
  EXPECT_EQ(f.a.log, (std::vector<std::string>{"attached", "blank"}));
  f.a.log.clear();
  f.view.SetSelectedImage(2);
  f.view.SetSelectedImage(3);  // the second request restarts the wait: one refresh
  EXPECT_TRUE(f.a.log.empty()) << "nothing before the timer";
  f.Tick();
  EXPECT_EQ(f.a.log, (std::vector<std::string>{"copy /p/img3.png 13"}));
  EXPECT_FALSE(f.host.timers.count(kTimer));
  f.view.Update();  // a re-layout asks again, but the same entry is not shown twice
  f.Tick();
  EXPECT_EQ(f.a.log.size(), 1u);
  f.Click(4);
  f.Tick();
  EXPECT_EQ(f.a.log.back(), "copy /p/img4.png 14");
}

TEST(AttachedView, WhatEachStoreTypeGives) {
  struct Case { TLXStoreType store; bool loads, owns; int select; std::vector<std::string> want; };
  const Case cases[] = {
      {lxtNormal, true, true, 1, {"copy /p/img1.png 11"}},
      {lxtNormal, true, true, -1, {"blank"}},
      {lxtThumb, true, true, 2, {"load /p/img2.png"}},
      {lxtThumb, false, true, 2, {"load /p/img2.png", "blank"}},
      {lxtThumb, true, true, -1, {"blank"}},
      {lxtNormal, true, false, 1, {}},  // a picture that is not the view's own stays
  };
  for (const Case& c : cases) {
    Fixture f;
    f.view.SetStoreType(c.store);
    f.a.loads = c.loads;
    f.a.owns = c.owns;
    f.view.SetSelectedImage(c.select);
    f.view.SetAttachedLumivexView(&f.a);
    f.a.log.clear();
    f.Tick();
    EXPECT_EQ(f.a.log, c.want) << c.store << c.loads << c.owns << c.select;
  }
}

TEST(AttachedView, NoRefreshWhileLockedAndAtOnceWithoutDelay) {
  Fixture f;
  f.view.SetAttachedLumivexView(&f.a);
  f.Tick();
  f.a.log.clear();
  f.view.LockUpdate();
  f.view.SetSelectedImage(1);
  EXPECT_FALSE(f.host.timers.count(kTimer));
  f.view.UnlockUpdate();  // the re-layout of the unlock asks for it
  f.Tick();
  EXPECT_EQ(f.a.log, (std::vector<std::string>{"copy /p/img1.png 11"}));
  LXMViewSettings().ProcessingDelay = 0;
  f.view.SetSelectedImage(5);
  LXMViewSettings().ProcessingDelay = 100;
  EXPECT_EQ(f.a.log.back(), "copy /p/img5.png 15");
  EXPECT_FALSE(f.host.timers.count(kTimer));
}

TEST(AttachedView, NavigationButtons) {
  Fixture f(6);
  f.view.SetFilter("#1-4");  // entries 0 and 5 hidden
  f.view.SetAttachedLumivexView(&f.a);
  struct Case { int select; bool prior, next; };
  for (const Case c : {Case{-1, false, true}, Case{1, false, true}, Case{2, true, true}, Case{4, true, false}}) {
    f.view.SetSelectedImage(c.select);
    f.Tick();
    EXPECT_EQ(f.a.prior, c.prior) << c.select;
    EXPECT_EQ(f.a.next, c.next) << c.select;
  }
  struct Step { bool next, toEnd; int want; };
  f.view.SetSelectedImage(2);
  for (const Step s : {Step{true, false, 3}, Step{false, false, 2}, Step{true, true, 4}, Step{false, true, 1}}) {
    f.view.AttachedNavigate(s.next, s.toEnd);
    EXPECT_EQ(f.view.SelectedImage(), s.want) << s.next << s.toEnd;
  }
  EXPECT_EQ(f.selected.back(), 1) << "a button press is the user's: OnImageSelect fires";
}

TEST(AttachedView, LifetimeOnBothSides) {
  FakeAttached first, second;
  {
    Fixture f;
    f.view.SetAttachedLumivexView(&first);
    f.view.SetAttachedLumivexView(&second);
    EXPECT_EQ(first.attached, nullptr) << "replacing lets the old one go";
    EXPECT_EQ(second.attached, &f.view);
    f.view.SetAttachedLumivexView(nullptr);
    EXPECT_EQ(second.attached, nullptr);
    EXPECT_FALSE(f.host.timers.count(kTimer)) << "no refresh is left pending";
    f.view.SetAttachedLumivexView(&second);
  }
  EXPECT_EQ(second.attached, nullptr) << "a view going away lets its attached view go";
  EXPECT_EQ(second.log.back(), "detached");
}
