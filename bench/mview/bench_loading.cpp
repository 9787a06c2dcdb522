// bench_loading: the thumbnail view's folder filling and background loaders on generated JPEGs.
//   bench_loading FOLDER10K FOLDER60 FOLDER60EXIF FOLDER200 [FOLDER10K_SMALL]
// G1  fill of FOLDER10K (on demand) through the first layout, and the memory it takes
// G2  first screenful (60 cells) of FOLDER60: decoded, from the disk cache, from EXIF thumbnails
// G3  sustained thumbnails per second over FOLDER200, and the one-core reduced-decode rate
// G4  a jump from the top to the middle of FOLDER10K: stale decodes that went on, first new picture
// G6  memory with every entry of FOLDER10K_SMALL (VGA JPEGs) loaded, screenful by screenful
// G9  CPU used by idle loaders, with nothing to do and with the pool full of waiting loads
// Times are wall-clock on a warm page cache; the peers are timed by run.sh.
#include "mview/load_queue.h"
#include "mview/mview.h"
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Reads the second field of statm, the resident pages, and scales it by the page size: 25600 pages
// of 4096 bytes give 100 MiB. Returns 0 if the file can't be opened or parsed.
double RssMiB() {
  long pages = 0, rss = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f) {
    if (std::fscanf(f, "%ld %ld", &pages, &rss) != 2) rss = 0;
    std::fclose(f);
  }
  return rss * (double)sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0);
}

// User plus system time of the whole process, so the work of the loader threads is included. 1 s
// and 250000 µs make 1250 ms.
double CpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// A host whose posted hand-overs the main thread runs, as an event loop would.
class BenchHost : public ViewHost {
public:
  int width = 1100, height = 760;
  bool HasWindow() const override { return true; }
  int ControlWidth() const override { return width; }
  int ControlHeight() const override { return height; }
  // A visible bars[1] takes its 17 pixels from the width and bars[0] from the height, so the
  // client area changes as soon as the view calls SetScrollBar: 1100 becomes 1083.
  int ClientWidth() const override { return width - (bars[1].Visible ? 17 : 0); }
  int ClientHeight() const override { return height - (bars[0].Visible ? 17 : 0); }
  int ScrollBarExtent() const override { return 17; }
  void SetScrollBar(TLXScrollBarKind k, const TLXScrollBarState& s) override { bars[k] = s; }
  void Invalidate(const TLXRect&) override { dirty = true; }
  void InvalidateAll() override { dirty = true; }
  // The clock stands still and timers never fire, so nothing in these runs depends on elapsed view
  // time.
  int64_t NowMs() const override { return 0; }
  void StartTimer(int, int) override {}
  void KillTimer(int) override {}
  void Post(std::function<void()> fn) override {
    {
      // Guards q against a Drain on another thread. The notify comes after the unlock, so a woken
      // Drain can take m at once.
      std::lock_guard l(m);
      q.push_back(std::move(fn));
    }
    cv.notify_all();
  }
  int Modifiers() const override { return 0; }
  int Buttons() const override { return 0; }
  bool HasFocus() const override { return true; }
  bool IsEnabled() const override { return true; }
  bool RightToLeft() const override { return false; }
  double DevicePixelRatio() const override { return 1.0; }
  // A fixed 7 pixels per byte keeps font work out of the timings.
  int TextWidth(const TLXFont&, const std::string& s) const override { return 7 * (int)s.size(); }
  int TextHeight(const TLXFont&) const override { return 13; }
  TLXFont DefaultFont() const override { return TLXFont{"", 12, false, clWindowText}; }
  TColor ResolveColor(TColor c) const override { return LXIsSystemColor(c) ? LXResolveColor(c) & 0xFFFFFF : c; }
  std::string FormatDate(double, bool) const override { return ""; }
  int Compare(const std::string& a, const std::string& b, bool cs, bool n) const override {
    return LXNaturalCompare(a, b, cs, n);
  }
  // Runs what was posted, waiting up to waitMs for the first closure.
  int Drain(int waitMs) {
    std::deque<std::function<void()>> run;
    {
      std::unique_lock l(m);
      // The predicate returns at once if closures are already queued and ignores spurious
      // wake-ups. On a timeout q is still empty, so nothing runs and Drain returns 0.
      cv.wait_for(l, std::chrono::milliseconds(waitMs), [&] { return !q.empty(); });
      // Takes the batch under the lock and runs it after the unlock, because a closure that calls
      // Post would otherwise deadlock on m. Closures posted meanwhile wait for the next Drain.
      run.swap(q);
    }
    for (auto& f : run) f();
    return (int)run.size();
  }
  TLXScrollBarState bars[2];
  bool dirty = false;

private:
  std::mutex m;
  std::condition_variable cv;
  std::deque<std::function<void()>> q;
};

// Drawing calls do nothing, so a paint costs only the view's own work.
class NullCanvas : public Canvas {
public:
  void FillRect(const TLXRect&, TColor) override {}
  void FillRoundRect(const TLXRect&, int, TColor) override {}
  void Frame(const TLXRect&, TColor) override {}
  void RoundFrame(const TLXRect&, int, TColor, int) override {}
  void Hatch(const TLXRect&, TLXBackgroundStyle, TColor, TColor) override {}
  void Gradient(const TLXRect&, TColor, TColor, TLXGradientDir) override {}
  void Line(int, int, int, int, TColor) override {}
  void AlphaFill(const TLXRect&, TColor, int) override {}
  void DrawImage(const TLXImageRef&, const TLXRect&, bool) override {}
  void DrawText(int, int, const std::string&, const TLXFont&, TColor) override {}
  void CheckBox(const TLXRect&, bool, bool) override {}
  void FocusRect(const TLXRect&) override {}
  void SetClip(const TLXRect&) override {}
  void ClearClip() override {}
};

void Paint(TLumivexMView& v, BenchHost& h) {
  NullCanvas c;
  // Cleared before painting: an invalidation raised during the paint then stays set and leads to
  // another one.
  h.dirty = false;
  v.Paint(c, LXRect(0, 0, h.ClientWidth(), h.ClientHeight()));
}

// Paints and hands results over until every visible entry has its picture.
double LoadScreenful(TLumivexMView& v, BenchHost& h) {
  const auto t0 = Clock::now();
  Paint(v, h);
  // Both conditions are needed. A hand-over can leave the view dirty with no job left, and a
  // repaint can ask for further loads. Drain sleeps for up to 5 ms instead of spinning.
  while (v.JobsRunning() + v.JobsWaiting() > 0 || h.dirty) {
    h.Drain(5);
    if (h.dirty) Paint(v, h);
  }
  return Ms(t0, Clock::now());
}

// Called before each FillFromDirectory, so the fill and its first loads already run with these
// settings.
void Setup(TLumivexMView& v, int pool) {
  v.SetStoreType(lxtThumb);
  v.SetThreadPoolSize(pool);
  v.SetDefaultBottomText(lxdtFilename);
}

int VisibleCount(TLumivexMView& v) {
  int n = 0;
  for (int i = 0; i < v.ImageCount(); ++i) n += v.IsVisible(i);
  return n;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: bench_loading FOLDER10K FOLDER60 FOLDER60EXIF FOLDER200\n");
    return 2;
  }
  const std::string big = argv[1], sixty = argv[2], exif = argv[3], two = argv[4];
  // The cores this process may run on (run.sh pins it to two).
  cpu_set_t set;
  CPU_ZERO(&set);
  // Counts the cores in the affinity mask, which can be fewer than the machine has;
  // hardware_concurrency is only the fallback when the call fails.
  const int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : (int)std::thread::hardware_concurrency();
  // Keeps the pool between 1 and 10: two cores give 2 workers, sixteen give 10. The unclamped core
  // count is still used in the G3 percentage.
  const int pool = std::max(1, std::min(cores, 10));
  std::printf("cores: %d, ThreadPoolSize %d (one worker per core)\n", cores, pool);

  {  // G1
    BenchHost h;
    // Taken before the view exists, so the growth covers the view itself as well as its entries.
    const double rss0 = RssMiB();
    const auto t0 = Clock::now();
    TLumivexMView v(h);
    Setup(v, pool);
    v.FillFromDirectory(big);
    const double ms = Ms(t0, Clock::now());
    const double rss = RssMiB() - rss0;
    // Converts MiB back to bytes per entry: 5 MiB over 10000 entries is 524. The max avoids
    // dividing by zero for an empty folder.
    std::printf("G1 fill %d entries on demand through the first layout: %.1f ms, RSS +%.1f MiB (%.0f bytes/entry)\n",
                v.ImageCount(), ms, rss, rss * 1048576.0 / std::max(1, v.ImageCount()));
  }
  // The process id gives each run its own folder, so runs side by side don't share cached
  // thumbnails.
  const std::string cacheDir = "/tmp/bench_loading_cache_" + std::to_string(getpid());
  {  // G2
    // Each call builds a new host and view, so no picture in memory carries over from the call
    // before. Only the disk cache folder is shared between calls.
    auto screenful = [&](const std::string& folder, bool cache, bool exifThumbs) {
      BenchHost h;
      TLumivexMView v(h);
      Setup(v, pool);
      v.DiskCache().Enabled = cache;
      v.DiskCache().Folder = cacheDir;
      v.EnableLoadEXIFThumbnails = exifThumbs;
      v.FillFromDirectory(folder);
      const double ms = LoadScreenful(v, h);
      return std::pair<double, int>(ms, VisibleCount(v));
    };
    auto [cold, n1] = screenful(sixty, true, false);  // decodes, and writes the cache
    // The arguments are the same as in the first call, and the order matters: this call is fast
    // only because the first one filled the cache.
    auto [cached, n2] = screenful(sixty, true, false);
    // The disk cache is off here, so the time can't come from stored thumbnails.
    auto [ex, n3] = screenful(exif, false, true);
    std::printf("G2 first screenful (%d cells): decoded %.0f ms, from our cache %.0f ms (%d cells), "
                "from EXIF thumbnails %.0f ms (%d cells)\n", n1, cold, cached, n2, ex, n3);
    std::filesystem::remove_all(cacheDir);
  }
  {  // G3
    BenchHost h;
    // The larger window brings more cells into one screenful, which makes the rate a sustained
    // one.
    h.width = 2200;
    h.height = 1500;
    TLumivexMView v(h);
    Setup(v, pool);
    v.FillFromDirectory(two);
    const int n = VisibleCount(v);
    const double ms = LoadScreenful(v, h);
    // The one-core rate of the reduced decode itself.
    std::vector<std::string> files;
    for (auto& e : std::filesystem::directory_iterator(two)) files.push_back(e.path().string());
    // Directory order is unspecified, so sorting makes the sample the same files on every run. The
    // min keeps resize from adding empty names to a short list.
    std::sort(files.begin(), files.end());
    files.resize(std::min<size_t>(files.size(), 20));
    // The view's own image box, so the direct decodes below aim at a thumbnail size the view uses.
    const TLXPoint box = v.ThumbSizeInfo(itsImage, true);
    const auto t0 = Clock::now();
    for (auto& f : files) {
      TLXLoadRequest r;
      r.FileName = f;
      r.LoadToWidth = box.X;
      r.LoadToHeight = box.Y;
      r.ReduceWidth = box.X;
      r.ReduceHeight = box.Y;
      // Never set, so each direct decode runs to its end.
      std::atomic<bool> abort{false};
      TLXLoadResult out;
      LXDecodeLoadRequest(r, abort, out);
    }
    // Files per second on this thread alone: 20 files in 400 ms are 50 per second. If the view
    // then reaches 90 per second on two cores, the line below prints 90%.
    const double one = files.size() * 1000.0 / Ms(t0, Clock::now());
    const double rate = n * 1000.0 / ms;
    std::printf("G3 sustained: %.1f thumbnails/s over %d files with %d workers; one core %.1f/s; "
                "%.0f%% of %d cores x the one-core rate\n", rate, n, pool, one, 100.0 * rate / (one * cores), cores);
  }
  {  // G4
    BenchHost h;
    TLumivexMView v(h);
    Setup(v, pool);
    std::mutex m;
    std::vector<std::pair<int, bool>> finished;  // index hint, aborted
    std::atomic<int64_t> firstNewUs{-1};
    std::atomic<bool> jumped{false};
    const auto t0 = Clock::now();
    Clock::time_point tj;
    int middle = 0;
    // Wraps the normal decoder to log each finished load. The flag is read after the decode, so a
    // load aborted midway is marked as such. Worker threads append here, hence the lock. It is set
    // before the fill so that the first loads go through it too.
    v.BackgroundDecoder = [&](const TLXLoadRequest& r, const std::atomic<bool>& a, TLXLoadResult& o) {
      const bool ok = LXDecodeLoadRequest(r, a, o);
      std::lock_guard l(m);
      finished.push_back({r.IndexHint, a.load()});
      return ok;
    };
    v.FillFromDirectory(big);
    middle = v.ImageCount() / 2;
    Paint(v, h);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // loads of the top are running
    // LoadsAborted is a running total, so the value before the jump is subtracted when printing.
    const int64_t abortedBefore = v.LoadsAborted();
    {
      std::lock_guard l(m);
      // Drops the decodes that ended before the jump, as those were not stale yet.
      finished.clear();
    }
    tj = Clock::now();
    jumped = true;
    v.SetViewY(v.ImageY(middle));
    Paint(v, h);
    double firstMs = -1;
    while (v.JobsRunning() + v.JobsWaiting() > 0 || h.dirty) {
      h.Drain(2);
      // Looks after each Drain for a picture in the ten entries from the middle on. The time is
      // thus only as fine as the drain steps, and stays -1 if no picture appears. The break leaves
      // only this for loop.
      if (firstMs < 0)
        for (int i = middle; i < middle + 10 && i < v.ImageCount(); ++i)
          if (v.Entry(i)->image || v.Entry(i)->cacheImage) { firstMs = Ms(tj, Clock::now()); break; }
      if (h.dirty) Paint(v, h);
    }
    int staleCompleted = 0;
    {
      std::lock_guard l(m);
      // Counts only entries well above the target: of 10000, the middle is 5000 and indexes below
      // 2500 are stale. Loads close to the new screen are left out.
      for (auto& [idx, aborted] : finished)
        if (idx < middle / 2 && !aborted) ++staleCompleted;
    }
    std::printf("G4 jump to the middle of %d: %lld running loads aborted, %d stale decodes completed "
                "(ThreadPoolSize %d), first new thumbnail after %.0f ms\n", v.ImageCount(),
                (long long)(v.LoadsAborted() - abortedBefore), staleCompleted, pool, firstMs);
    (void)t0;
    (void)firstNewUs;
    (void)jumped;
  }
  if (argc > 5) {  // G6
    BenchHost h;
    const double rss0 = RssMiB();
    TLumivexMView v(h);
    Setup(v, pool);
    v.FillFromDirectory(argv[5]);
    const auto t0 = Clock::now();
    // The view position is clamped but y is not, so the last screen is loaded before the loop
    // ends. With a client height of 760 and a maximum of 2000, the views start at 0, 760, 1520 and
    // 2000.
    for (int y = 0;; y += h.ClientHeight()) {
      v.SetViewY(std::min(y, v.MaximumViewY()));
      LoadScreenful(v, h);
      if (y >= v.MaximumViewY()) break;
    }
    int shown = 0;
    // Counted after the whole scroll, so an entry must still hold its cacheImage at the end to be
    // included.
    for (int i = 0; i < v.ImageCount(); ++i) shown += v.Entry(i)->cacheImage != nullptr;
    std::printf("G6 %d of %d entries shown once (lxtThumb, far images forgotten): RSS +%.1f MiB, %.1f s\n", shown,
                v.ImageCount(), RssMiB() - rss0, Ms(t0, Clock::now()) / 1000.0);
  }
  {  // G9
    TLXLoadQueue idle([](const TLXLoadRequest&, const std::atomic<bool>&, TLXLoadResult&) { return true; },
                      [](std::shared_ptr<TLXLoadResult>) {});
    idle.SetPoolSize(pool);
    auto r = std::make_shared<TLXLoadRequest>();
    r->Key = 1;
    // One request runs through first, so the second measured below is that of a queue that has
    // worked and gone idle, not of one never used.
    idle.Request(r, -1);
    idle.WaitIdle();
    double c0 = CpuMs();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double idleCpu = CpuMs() - c0;
    // The pool full of loads that wait (no CPU) with more requests queued behind them.
    std::atomic<bool> release{false};
    // release is declared before the queue and so outlives it, which the decoder's reference
    // needs. Each decoder sleeps in 20 ms steps until it is released or aborted.
    TLXLoadQueue full(
        [&](const TLXLoadRequest&, const std::atomic<bool>& a, TLXLoadResult&) {
          while (!release && !a) std::this_thread::sleep_for(std::chrono::milliseconds(20));
          return true;
        },
        [](std::shared_ptr<TLXLoadResult>) {});
    full.SetPoolSize(2);
    // Every request gets its own key. Two occupy the workers and the other 98 stay queued.
    for (uint64_t k = 1; k <= 100; ++k) {
      auto q = std::make_shared<TLXLoadRequest>();
      q->Key = k;
      full.Request(q, -1);
    }
    // Gives both workers time to enter their waiting loop, so their start is not in the measured
    // second.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    c0 = CpuMs();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double fullCpu = CpuMs() - c0;
    // Set before CancelAll, so the sleeping decoders leave their loop at the next wake-up and the
    // queue can be torn down.
    release = true;
    full.CancelAll();
    // Over one second, 10 ms of CPU is 1% of one core, hence the division by 10.
    std::printf("G9 idle loaders: %.2f%% CPU with nothing to do, %.2f%% with the pool full and 98 waiting "
                "(the waiting decoders poll every 20 ms)\n", idleCpu / 10.0, fullCpu / 10.0);
  }
  return 0;
}
