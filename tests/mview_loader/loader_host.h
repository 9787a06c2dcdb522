#pragma once
// A FakeHost whose Post may be called from loader threads; the test thread runs what was
// posted with Drain, as a GUI event loop would. A fake decoder writes the request's entry key
// and the number in its file name into the pixels, so a test can tell whose picture an entry got.
#include "../mview/fake_host.h"
#include "mview/load_queue.h"
#include "../mview/recording_canvas.h"
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class ThreadedHost : public FakeHost {
public:
  void Post(std::function<void()> fn) override {
    std::lock_guard l(fLock);
    fQueue.push_back(std::move(fn));
  }
  // Runs everything posted so far (and what those closures post); returns how many ran.
  int Drain() {
    int n = 0;
    while (true) {
      std::deque<std::function<void()>> q;
      {
        std::lock_guard l(fLock);
        q.swap(fQueue);
      }
      if (q.empty()) return n;
      for (auto& f : q) f();
      n += (int)q.size();
    }
  }
  int Pending() {
    std::lock_guard l(fLock);
    return (int)fQueue.size();
  }

private:
  std::mutex fLock;
  std::deque<std::function<void()>> fQueue;
};

// The number in a name like "/tmp/f123.jpg" (0 when there is none).
inline uint64_t NumberInName(const std::string& s) {
  uint64_t v = 0;
  bool seen = false;
  for (char c : s) {
    if (c >= '0' && c <= '9') { v = v * 10 + uint64_t(c - '0'); seen = true; }
    else if (seen) break;
  }
  return v;
}

struct FakeDecoder {
  // Microseconds of work per load, in steps that each look at the abort flag (progress reports).
  std::atomic<int> workUs{200};
  // Names containing this fail to decode.
  std::string failIf = "bad";
  std::atomic<int> decodes{0};

  bool operator()(const TLXLoadRequest& r, const std::atomic<bool>& abort, TLXLoadResult& out) {
    ++decodes;
    for (int t = 0; t < workUs; t += 50) {
      if (abort.load(std::memory_order_relaxed)) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    if (!failIf.empty() && r.FileName.find(failIf) != std::string::npos) return false;
    out.Bitmap = std::make_unique<TLXBitmap>();
    out.Params = std::make_unique<TIOParams>();
    out.Bitmap->Allocate(8, 2, lx24RGB);
    const uint64_t vals[2] = {r.Key, NumberInName(r.FileName)};
    for (int y = 0; y < 2; ++y) {
      auto* row = static_cast<uint8_t*>(out.Bitmap->GetScanline(y));
      for (int x = 0; x < 8; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = uint8_t(vals[y] >> (8 * x));
    }
    return true;
  }
};

// What the fake decoder wrote into an entry's stored image: {key, number}; {0, 0} without one.
inline std::pair<uint64_t, uint64_t> DecodedMarks(TLXCustomMView& v, int idx) {
  TLXImageInfo* e = v.Entry(idx);
  if (!e || !e->image) return {0, 0};
  TLXBitmap* b = v.LXMBitmap().ImageList().GetBitmap(e->image);
  uint64_t vals[2] = {0, 0};
  if (b && b->Width() == 8 && b->Height() == 2)
    for (int y = 0; y < 2; ++y) {
      auto* row = static_cast<const uint8_t*>(b->GetScanline(y));
      for (int x = 0; x < 8; ++x) vals[y] |= uint64_t(row[3 * x]) << (8 * x);
    }
  if (b) v.LXMBitmap().ImageList().ReleaseBitmap(b, false);
  return {vals[0], vals[1]};
}
