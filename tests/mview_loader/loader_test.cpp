// On-demand loading: the worker pool, hand-over by key, ordering, cancelling, synchronous
// loads, failures. A fake decoder marks each picture with its request's key and file number.
#include "loader_host.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <set>

namespace {

// Members are destroyed in reverse order, so the view goes first while the host, canvas and
// decoder it works with still exist. Keep the view as the last member.
struct Fixture {
  ThreadedHost host;
  RecordingCanvas canvas;
  std::shared_ptr<FakeDecoder> dec = std::make_shared<FakeDecoder>();
  std::unique_ptr<TLumivexMView> view;

  // A pool of 0 starts no workers, so loads then happen inside Paint. The default 700 x 500 window
  // shows just the first entries of the long lists that the tests add.
  explicit Fixture(int pool = 4, int w = 700, int h = 500) {
    host.width = w;
    host.height = h;
    view = std::make_unique<TLumivexMView>(host);
    view->SetThreadPoolSize(pool);
    // The callback holds its own share of the decoder instead of capturing this, so the decoder
    // lives as long as any copy of the callback. Tests change its settings through dec while the
    // view is running.
    auto d = dec;
    view->BackgroundDecoder = [d](const TLXLoadRequest& r, const std::atomic<bool>& a, TLXLoadResult& o) {
      return (*d)(r, a, o);
    };
  }
  // Appends n entries that have just a file name and the OnDemand mark, numbered from first:
  // Add(80, 1000) makes f1000 to f1079. A test that adds twice must pass a fresh first, because
  // ExpectEveryPictureOwn tells pictures apart by that number.
  void Add(int n, int first = 0) {
    view->LockPaint();
    for (int i = 0; i < n; ++i) {
      const int idx = view->InsertImageEx(view->ImageCount(), imsNever);
      view->Entry(idx)->Filename = "/nowhere/f" + std::to_string(first + i) + ".jpg";
      view->Entry(idx)->OnDemand = true;
    }
    view->UnlockPaint();
    view->Update();
  }
  void Paint() { view->Paint(canvas, LXRect(0, 0, host.ClientWidth(), host.ClientHeight())); }
  // Paints, waits for the workers and hands results over until nothing is left to do.
  void Settle() {
    // One wait is not enough, since handing results over can change what the next paint asks for.
    // The loop ends when a round delivers nothing and no job is waiting or running; 200 rounds
    // bound it, so a view that keeps requesting fails instead of hanging.
    for (int round = 0; round < 200; ++round) {
      Paint();
      view->WaitForLoads();
      if (host.Drain() == 0 && view->JobsWaiting() == 0 && view->JobsRunning() == 0) return;
    }
    // FAIL leaves this function but not the calling test, whose later checks still run.
    FAIL() << "loads did not settle";
  }
  std::vector<int> VisibleIndexes() {
    std::vector<int> v;
    for (int i = 0; i < view->ImageCount(); ++i)
      if (view->IsVisible(i)) v.push_back(i);
    return v;
  }
  // Every entry that has a picture has its own: its key and its file's number.
  void ExpectEveryPictureOwn() {
    // Entries without a picture are skipped, so this passes on a view that loaded nothing. Tests
    // that need pictures to be there check for them separately.
    for (int i = 0; i < view->ImageCount(); ++i) {
      TLXImageInfo* e = view->Entry(i);
      if (!e->image) continue;
      auto [key, num] = DecodedMarks(*view, i);
      EXPECT_EQ(key, e->Key) << "entry " << i << " " << e->Filename;
      EXPECT_EQ(num, NumberInName(e->Filename)) << "entry " << i;
    }
  }
};

TEST(Loader, VisibleEntriesLoadInTheBackgroundAndLandOnTheirOwnEntries) {
  Fixture f;
  f.Add(200);
  f.Paint();
  // Nothing was decoded on this thread: the paint only queued.
  EXPECT_GT(f.view->JobsWaiting() + f.view->JobsRunning(), 0);
  f.Settle();
  // The visible set is read after settling and must not be empty, or the loop below would check
  // nothing.
  const auto vis = f.VisibleIndexes();
  ASSERT_FALSE(vis.empty());
  for (int i : vis) EXPECT_NE(f.view->Entry(i)->image, nullptr) << i;
  // Nothing far below the screen was loaded.
  EXPECT_EQ(f.view->Entry(199)->image, nullptr);
  f.ExpectEveryPictureOwn();
  // Loaded entries stay on demand, so they can be forgotten and loaded again.
  EXPECT_TRUE(f.view->Entry(vis[0])->OnDemand);
}

TEST(Loader, StructuralChangesDuringLoadingNeverMisplaceAPicture) {
  // Inserts, deletes, moves, sorts and clears while loads are queued and running: each result
  // finds its entry by key, and results of deleted entries are dropped.
  for (int pool : {1, 4}) {
    Fixture f(pool);
    // 300 microseconds of work per decode keeps loads in flight while the steps below change the
    // list.
    f.dec->workUs = 300;
    f.view->MaintainInvisibleImages = -1;
    f.Add(120);
    // Fixed seeds, 7919 for pool 1 and 31676 for pool 4, repeat the same random numbers on each
    // run. Thread timing still varies.
    std::mt19937 rng(pool * 7919);
    // New files are numbered from 1000, clear of the first 0 to 119, so a picture on the wrong
    // entry shows a number that does not match.
    int next = 1000;
    for (int step = 0; step < 300; ++step) {
      f.Paint();
      const int n = f.view->ImageCount();
      // Values 6 and 7 both reach the default case, so about a quarter of the steps hand results
      // over. The rest change the list or the scroll position while results pile up.
      switch (rng() % 8) {
        case 0: {
          // Deletes can empty the list; index 0 is then the one place to insert, and rng() % 0 is
          // avoided.
          const int idx = n ? (int)(rng() % n) : 0;
          f.view->InsertImageEx(idx, imsNever);
          f.view->Entry(idx)->Filename = "/nowhere/f" + std::to_string(next++) + ".jpg";
          f.view->Entry(idx)->OnDemand = true;
          f.view->Update();
          break;
        }
        case 1: if (n) f.view->DeleteImage((int)(rng() % n)); break;
        case 2: if (n > 1) f.view->MoveImage((int)(rng() % n), (int)(rng() % n)); break;
        case 3: f.view->Sort(lxsbFilename, rng() % 2 ? lxsNaturalSorting : lxsDescending); break;
        case 4: f.view->SetViewY((int)(rng() % 2000)); break;
        // Acts just when 5 is drawn at step 59, 119, 179, 239 or 299, so the list usually has time
        // to change between clears.
        case 5: if (step % 60 == 59) { f.view->Clear(); f.Add(80, next); next += 80; } break;
        default: f.host.Drain(); break;
      }
      // About one step in three pauses, which lets workers finish some loads between two changes.
      if (rng() % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    f.Settle();
    f.ExpectEveryPictureOwn();
    // Dropping results must not leave gaps: after settling, what is on screen has a picture again,
    // whatever was deleted or moved on the way.
    for (int i : f.VisibleIndexes()) EXPECT_NE(f.view->Entry(i)->image, nullptr) << "pool " << pool << " entry " << i;
  }
}

TEST(Loader, DestroyingOrClearingTheViewWithLoadsInFlightIsSafe) {
  std::mt19937 rng(42);
  for (int round = 0; round < 200; ++round) {
    ThreadedHost host;
    host.width = 900;
    host.height = 700;
    RecordingCanvas canvas;
    auto dec = std::make_shared<FakeDecoder>();
    // Decodes take 100 to 499 microseconds and the pause below 0 to 2999, so the view is destroyed
    // at many different stages of loading.
    dec->workUs = 100 + (int)(rng() % 400);
    {
      // The inner scope destroys the view while the host lives on, so the Drain after it runs
      // hand-overs whose view is gone.
      TLumivexMView view(host);
      view.SetThreadPoolSize(1 + round % 4);
      view.BackgroundDecoder = [dec](const TLXLoadRequest& r, const std::atomic<bool>& a, TLXLoadResult& o) {
        return (*dec)(r, a, o);
      };
      view.LockPaint();
      for (int i = 0; i < 300; ++i) {
        const int idx = view.InsertImageEx(i, imsNever);
        view.Entry(idx)->Filename = "/nowhere/f" + std::to_string(i) + ".jpg";
        view.Entry(idx)->OnDemand = true;
      }
      view.UnlockPaint();
      view.Update();
      view.Paint(canvas, LXRect(0, 0, host.ClientWidth(), host.ClientHeight()));
      std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
      // Rounds 1, 4, 7 and so on clear the view before destroying it, and rounds 2, 7, 12 also
      // drain. Round 7 does both, the others with neither go straight to the destructor.
      if (round % 3 == 1) {
        view.Clear();
        // Clear has to empty the queue before it returns. Running jobs are not checked, as a
        // decoder may still be winding down.
        EXPECT_EQ(view.JobsWaiting(), 0);
        host.Drain();  // results of the cleared entries find nothing
      }
      if (round % 5 == 2) host.Drain();
    }
    // Hand-overs posted before the view went away do nothing now.
    host.Drain();
  }
}

TEST(Loader, LoadsFollowScreenOrderAndScrolledAwayLoadsAreAborted) {
  // A single worker makes the order of decoder calls the order in which the queue hands out
  // requests.
  Fixture f(1);
  std::mutex m;
  std::vector<int> order;
  auto dec = f.dec;
  dec->workUs = 20000;  // long enough to be caught running
  f.view->BackgroundDecoder = [&, dec](const TLXLoadRequest& r, const std::atomic<bool>& a, TLXLoadResult& o) {
    {
      // The worker appends while the test thread polls order, so both take the lock. It is
      // released before the decode, or the 20 ms of work would hold up the poll.
      std::lock_guard l(m);
      order.push_back(r.IndexHint);
    }
    return (*dec)(r, a, o);
  };
  f.Add(400);
  f.Paint();
  const auto vis = f.VisibleIndexes();
  ASSERT_GE(vis.size(), 4u);
  // No load can have finished after one paint, as a decode takes 20 ms, so waiting and running
  // together make one job per visible entry.
  EXPECT_EQ(f.view->JobsWaiting() + f.view->JobsRunning(), (int)vis.size());
  // Once the first load runs, jump far away: the waiting requests go, the running one is
  // told to abort.
  while (true) {
    // The lock is taken anew in each pass, which lets the worker in to record its first load.
    std::lock_guard l(m);
    if (!order.empty()) break;
  }
  f.view->SetViewY(f.view->MaximumViewY());
  f.Paint();
  dec->workUs = 0;
  f.view->WaitForLoads();
  EXPECT_GE(f.view->LoadsAborted(), 1);
  f.host.Drain();
  // Neither the aborted load nor the requests dropped from the queue may leave a picture behind.
  for (int i : vis) EXPECT_EQ(f.view->Entry(i)->image, nullptr) << i;
  f.Settle();
  std::lock_guard l(m);
  ASSERT_GE(order.size(), 3u);
  // The first load was the top-left cell; the ones after the jump went in screen order.
  EXPECT_EQ(order[0], vis[0]);
  // The check starts at the second load because the first came from the top of the list, before
  // the jump.
  EXPECT_TRUE(std::is_sorted(order.begin() + 1, order.end()));
  // An index past the old screen proves that no request from before the jump was started after it.
  EXPECT_GT(order[1], vis.back());
}

TEST(Loader, LargeFilesAndLookAheadComeAfterTheVisibleOnes) {
  Fixture f(1);
  std::mutex m;
  std::vector<std::string> order;
  auto dec = f.dec;
  f.view->BackgroundDecoder = [&, dec](const TLXLoadRequest& r, const std::atomic<bool>& a, TLXLoadResult& o) {
    {
      std::lock_guard l(m);
      order.push_back(r.FileName);
    }
    return (*dec)(r, a, o);
  };
  // No paint may happen before the pool is set to 1: with a pool of 0 it would decode at once,
  // before the size and look-ahead settings are in place.
  f.view->SetThreadPoolSize(0);  // nothing starts while the queue is filled
  f.Add(60);
  const auto vis = f.VisibleIndexes();
  ASSERT_GE(vis.size(), 3u);
  f.view->DeprioritizeLargeImages = 5'000'000;
  // 10,000,000 bytes is above the limit of 5,000,000, so the first cell, normally loaded first,
  // has to wait.
  f.view->Entry(vis[0])->FileSize = 10'000'000;
  f.view->LookAhead = 3;
  f.view->SetThreadPoolSize(1);
  f.Settle();
  std::lock_guard l(m);
  const size_t nv = vis.size();
  ASSERT_GE(order.size(), nv + 3);
  // The large file waited for every smaller visible file, then came the look-ahead.
  EXPECT_EQ(std::find(order.begin(), order.end(), f.view->Entry(vis[0])->Filename) - order.begin(), (long)nv - 1);
  // Look-ahead goes on in index order from the entry after the last visible one.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(NumberInName(order[nv + k]), NumberInName(f.view->Entry(vis.back() + 1 + k)->Filename));
}

TEST(Loader, WithoutAPoolOrForTheSelectedEntryLoadsHappenWhilePainting) {
  {
    Fixture f(0);
    f.Add(50);
    f.Paint();
    // Nothing is pending for the host and no job exists: the paint itself decoded and stored the
    // pictures.
    EXPECT_EQ(f.host.Pending(), 0);
    EXPECT_EQ(f.view->JobsRunning() + f.view->JobsWaiting(), 0);
    for (int i : f.VisibleIndexes()) EXPECT_NE(f.view->Entry(i)->image, nullptr) << i;
    f.ExpectEveryPictureOwn();
  }
  {
    Fixture f(4);
    f.Add(50);
    f.view->SetSelectedImage(2);
    f.Paint();
    EXPECT_NE(f.view->Entry(2)->image, nullptr);  // now, not later
    // Entry 1 may already be decoded by a worker, but its result reaches the entry only through
    // Drain, which has not run yet.
    EXPECT_EQ(f.view->Entry(1)->image, nullptr);
    f.Settle();
    f.ExpectEveryPictureOwn();
  }
}

TEST(Loader, FailedLoadsShowAnIconOnceOrAreRemoved) {
  for (bool remove : {false, true}) {
    Fixture f(2);
    f.Add(6);
    // Renamed before the first paint, so the request already carries the name that the decoder
    // refuses.
    f.view->Entry(3)->Filename = "/nowhere/bad3.jpg";
    if (remove) f.view->IOOptionsEx = lxixRemoveCorrupted;
    f.Settle();
    if (remove) {
      ASSERT_EQ(f.view->ImageCount(), 5);
      for (int i = 0; i < 5; ++i) EXPECT_EQ(f.view->ImageFileName(i).find("bad"), std::string::npos);
    } else {
      ASSERT_EQ(f.view->ImageCount(), 6);
      EXPECT_EQ(f.view->Entry(3)->SourceType, lxstFileIcon);
      // A failed entry is not tried again on every paint.
      const int before = f.dec->decodes;
      // Two more rounds of painting must leave the decode count as it was, although the entry is
      // visible and its file never loaded.
      f.Settle();
      f.Settle();
      EXPECT_EQ(f.dec->decodes, before);
      // ReloadImage tries again.
      f.dec->failIf = "none";
      f.view->ReloadImage(3);
      f.Settle();
      EXPECT_EQ(f.view->Entry(3)->SourceType, lxstDefault);
      EXPECT_NE(f.view->Entry(3)->image, nullptr);
    }
    f.ExpectEveryPictureOwn();
  }
}

TEST(Loader, FarImagesAreForgottenAndComeBack) {
  // A small window and 300 entries put the last screen far beyond the two-image margin set below.
  Fixture f(2, 340, 300);
  f.view->MaintainInvisibleImages = 2;
  f.Add(300);
  f.Settle();
  const auto top = f.VisibleIndexes();
  ASSERT_FALSE(top.empty());
  f.view->SetViewY(f.view->MaximumViewY());
  f.Settle();
  for (int i : top) EXPECT_EQ(f.view->Entry(i)->image, nullptr) << i;
  f.view->SetViewY(0);
  f.Settle();
  // A picture that came back may be held in either place, so both count as loaded.
  for (int i : top) EXPECT_TRUE(f.view->Entry(i)->image || f.view->Entry(i)->cacheImage) << i;
  f.ExpectEveryPictureOwn();
}

TEST(Loader, EnsureImageLoadedAndReloadImage) {
  Fixture f(2);
  f.Add(300);
  // The picture must be there on return: no paint, wait or Drain comes before the check.
  f.view->EnsureImageLoaded(250);
  EXPECT_NE(f.view->Entry(250)->image, nullptr);
  const int before = f.dec->decodes;
  f.view->EnsureImageLoaded(250);  // already there
  EXPECT_EQ(f.dec->decodes, before);
  f.view->ReloadImage(250);
  // ReloadImage drops the picture and returns without having put a new one in its place.
  EXPECT_EQ(f.view->Entry(250)->image, nullptr);
  f.ExpectEveryPictureOwn();
}

TEST(LoadQueue, AnIdlePoolSleepsAndTheDestructorJoinsRunningLoads) {
  // Declared outside the block, so it can be read after the queue's destructor has run.
  std::atomic<int> delivered{0};
  {
    TLXLoadQueue q(
        [&](const TLXLoadRequest&, const std::atomic<bool>& abort, TLXLoadResult&) {
          while (!abort.load()) std::this_thread::sleep_for(std::chrono::microseconds(100));
          // Returns success even when aborted, so it is up to the queue to hold the result back.
          // The count of 0 at the end rests on that.
          return true;
        },
        [&](std::shared_ptr<TLXLoadResult>) { ++delivered; });
    q.SetPoolSize(2);
    for (uint64_t k = 1; k <= 10; ++k) {
      auto r = std::make_shared<TLXLoadRequest>();
      r->Key = k;
      q.Request(r, -1);
    }
    while (q.Running() < 2) std::this_thread::yield();
    // The two running decoders do not return until aborted, so 10 requests less 2 leave 8 waiting,
    // and the number is stable.
    EXPECT_EQ(q.Waiting(), 8);
    EXPECT_TRUE(q.Has(1));
    q.Cancel(1);
    // Has must stop reporting the key as soon as Cancel returns, with no wait in between.
    EXPECT_FALSE(q.Has(1));
  }
  // Aborted by the destructor, never delivered.
  EXPECT_EQ(delivered, 0);
}

}  // namespace

namespace {
// Supplies a plain square as the icon and notes each name it is asked for, so tests can count the
// requests.
class IconHost : public ThreadedHost {
public:
  std::vector<std::string> asked;
  bool FileIcon(const std::string& displayName, const std::string&, bool, int size, TLXBitmap& out) override {
    asked.push_back(displayName);
    return out.Allocate(size, size, lx24RGB, 0x00C000);
  }
};
}  // namespace

TEST(Loader, AFileThatCannotBeShownGetsTheHostsIcon) {
  IconHost host;
  RecordingCanvas canvas;
  TLumivexMView v(host);
  // Without workers, a single paint does the whole chain: load, failure, asking the host and
  // storing the icon.
  v.SetThreadPoolSize(0);
  auto dec = std::make_shared<FakeDecoder>();
  v.BackgroundDecoder = [dec](const TLXLoadRequest& r, const std::atomic<bool>& a, TLXLoadResult& o) { return (*dec)(r, a, o); };
  const int idx = v.InsertImageEx(0, imsNever);
  v.Entry(idx)->Filename = "/nowhere/bad.xyz";
  v.Entry(idx)->OnDemand = true;
  v.Update();
  v.Paint(canvas, LXRect(0, 0, host.ClientWidth(), host.ClientHeight()));
  // The host was asked once, and with the name stripped of its folder.
  ASSERT_EQ(host.asked, std::vector<std::string>{"bad.xyz"});
  EXPECT_EQ(v.Entry(0)->SourceType, lxstFileIcon);
  ASSERT_NE(v.Entry(0)->image, nullptr);
  // The icon is drawn as the cell's picture.
  canvas.ops.clear();
  v.Paint(canvas, LXRect(0, 0, host.ClientWidth(), host.ClientHeight()));
  EXPECT_FALSE(canvas.Of("image").empty());
  EXPECT_EQ(host.asked.size(), 1u);
}

TEST(Loader, AFullSizeImageLentOutIsGivenBackWhenFarFromView) {
  // The selected entry's full image (a preview, say) must not stay in the store for ever.
  Fixture f(2, 340, 300);
  f.view->MaintainInvisibleImages = 2;
  f.view->SetStoreType(lxtThumb);
  int loads = 0;
  // Full-size loads come through Loader and background loads through BackgroundDecoder, so the
  // count and the widths, 800 against 80, tell which path filled the entry.
  f.view->Loader = [&](const std::string* name, TLXStream*, int, TIOFileType, TLXBitmap& bmp, TIOParams& params) {
    ++loads;
    params.Filename = *name;
    return bmp.Allocate(800, 600, lx24RGB, 0x808080);
  };
  // Background loads give the reduced picture of an 800 x 600 original.
  f.view->BackgroundDecoder = [](const TLXLoadRequest&, const std::atomic<bool>&, TLXLoadResult& o) {
    o.Bitmap = std::make_unique<TLXBitmap>();
    o.Params = std::make_unique<TIOParams>();
    o.Params->OriginalWidth = 800;
    o.Params->OriginalHeight = 600;
    return o.Bitmap->Allocate(80, 60, lx24RGB, 0x404040);
  };
  f.Add(300);
  f.Settle();
  ASSERT_NE(f.view->Entry(0)->image, nullptr);
  EXPECT_LT(f.view->ImageWidth(0), 800);  // the thumbnail
  TLXBitmap* full = f.view->GetTLXBitmap(0, true);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->Width(), 800);
  f.view->ReleaseBitmap(0, false);
  EXPECT_EQ(loads, 1);
  // Still on demand after the full image was lent out; an entry that lost this mark could not be
  // loaded again after being forgotten.
  EXPECT_TRUE(f.view->Entry(0)->OnDemand);
  f.view->SetViewY(f.view->MaximumViewY());
  f.Settle();
  EXPECT_EQ(f.view->Entry(0)->image, nullptr);
}

TEST(Loader, PicturesByIdentifierComeFromTheHandlerAndAreForgottenFarAway) {
  Fixture f(2, 340, 300);
  f.view->MaintainInvisibleImages = 1;
  std::vector<int> asked;
  f.view->OnImageIDRequestEx = [&](TLXCustomMView*, int, int id, TLXBitmap& b) {
    asked.push_back(id);
    if (id != 7) b.Allocate(30, 20, lx24RGB, 0x102030);  // 7 has no picture
  };
  f.view->LockPaint();
  // Identifiers equal indexes, so the checks below can use one for the other.
  for (int i = 0; i < 200; ++i) f.view->SetImageID(f.view->InsertImageEx(i, imsNever), i);
  f.view->UnlockPaint();
  f.view->Update();
  f.Paint();
  const auto vis = f.VisibleIndexes();
  // More than 8 visible entries make sure that index 7, the one without a picture, is among them.
  ASSERT_GT(vis.size(), 8u);
  for (int i : vis) EXPECT_EQ(f.view->Entry(i)->image != nullptr, i != 7) << i;
  EXPECT_EQ(f.host.Pending(), 0);  // nothing went to the workers
  f.view->SetViewY(f.view->MaximumViewY());
  f.Paint();
  EXPECT_EQ(f.view->Entry(0)->image, nullptr);
  EXPECT_TRUE(f.view->CanObtainAgain(0));
}
