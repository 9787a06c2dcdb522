#pragma once
// TLXLoadQueue: the background loaders of the thumbnail view. The GUI thread queues immutable
// requests in screen order; a fixed pool of workers takes them one at a time, decodes them
// through a pure decode function and hands each result to a delivery function (the view posts
// it to the GUI thread). Workers never see the view or its entries: only the request, which is
// keyed by the entry's stable key, never by its index.
#include "model/bitmap.h"
#include "model/ioparams.h"
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct TLXLoadRequest;
struct TLXLoadResult;
// Decodes one request into out (Bitmap and Params are allocated); returns whether it succeeded.
// Runs on worker threads: it may read only the request. abort is set when the load was cancelled.
using TLXDecodeFn = std::function<bool(const TLXLoadRequest& r, const std::atomic<bool>& abort, TLXLoadResult& out)>;

// Everything a worker needs, decided on the GUI thread when the request is made.
struct TLXLoadRequest {
  uint64_t Key = 0;          // the entry's stable key
  int IndexHint = -1;        // where the entry was when queued; only a lookup shortcut
  std::string EntryName;     // the entry's file name when queued (a renamed entry drops the result)
  std::string FileName;      // after OnGetLoadFilename, without the "::frame" part
  int Frame = 0;
  bool HasFrame = false;     // the entry named "file::n"
  bool ByExtension = false;  // choose the format by the extension, not by content
  bool Large = false;        // loaded after the others (DeprioritizeLargeImages)
  bool LowPriority = false;  // look-ahead
  bool ParamsOnly = false;
  // Reduced loading: the size hint for the decoder (0 = full size) and embedded thumbnails.
  int LoadToWidth = 0, LoadToHeight = 0;
  bool AllowEmbeddedThumbnail = false;
  bool WantMetadata = true;
  bool AdjustOrientation = false;
  bool TryDesktopThumbnail = false;  // the freedesktop thumbnail cache first
  // The stored copy under lxtThumb, made by the worker (0 = keep what the decoder gives).
  int ReduceWidth = 0, ReduceHeight = 0, Clipping = 0;
  bool Stretch = false;
  TResampleFilter ReduceFilter = rfNone;  // the view's ThumbnailResampleFilter
  TColor Background = clWhite;
  // Parameters made by OnCreateParams (null: defaults plus the fields above).
  std::shared_ptr<const TIOParams> Params;
  // Disk cache: its folder (empty = not used), the view's part of the key, the format, and
  // the smallest source written (width >= CacheMinWidth and height > CacheMinHeight).
  std::string CacheFolder, CacheKeyTail;
  int CacheFormat = 3;
  int CacheMinWidth = 0, CacheMinHeight = 0;
  // The decode to use (null = LXDecodeLoadRequest); a copy, so that workers never read the view.
  std::shared_ptr<const TLXDecodeFn> Decoder;
};

struct TLXLoadResult {
  std::shared_ptr<const TLXLoadRequest> Request;
  std::unique_ptr<TLXBitmap> Bitmap;
  std::unique_ptr<TIOParams> Params;
  bool Ok = false;
  bool FromCache = false;  // served by the disk cache or the desktop's thumbnail cache
};

// Receives each finished, not cancelled load, on the worker thread that made it.
using TLXDeliverFn = std::function<void(std::shared_ptr<TLXLoadResult> result)>;

// The default decode: the disk cache, the desktop's thumbnail cache, then the single-image
// engine with the request's size hint (JPEG DCT scaling), the reduced copy, and the cache write.
bool LXDecodeLoadRequest(const TLXLoadRequest& r, const std::atomic<bool>& abort, TLXLoadResult& out);

class TLXLoadQueue {
public:
  TLXLoadQueue(TLXDecodeFn decode, TLXDeliverFn deliver);
  // Stops taking work, aborts every running load and joins the workers (decoders return at
  // their next progress report). Nothing is delivered afterwards.
  ~TLXLoadQueue();
  TLXLoadQueue(const TLXLoadQueue&) = delete;
  TLXLoadQueue& operator=(const TLXLoadQueue&) = delete;

  // At most n loads run at once; workers are started when work arrives.
  void SetPoolSize(int n);
  int PoolSize() const;
  // With true, requests marked Large (or LowPriority) wait until no other request waits.
  void SetDeprioritize(bool v);

  // Queues a request, or moves the key's waiting request to `position` (clamped; -1 appends).
  // A key that is running already is left alone. Returns false when the key is running.
  bool Request(std::shared_ptr<const TLXLoadRequest> r, int position);
  // Moves the key's waiting request to position and sets its priority mark; true when the key
  // waits or runs (then nothing needs to be queued).
  bool Reposition(uint64_t key, int position, bool lowPriority);
  // Between BeginBatch and EndBatch nothing starts, so that requests made together (one
  // paint's) are ordered together before the first is taken. Batches nest.
  void BeginBatch();
  void EndBatch();
  // Whether the key waits or runs (a cancelled run does not count).
  bool Has(uint64_t key) const;
  // Removes waiting requests whose key is not kept and aborts running loads likewise.
  void Retain(const std::function<bool(uint64_t key)>& keep, bool pruneWaiting);
  void Cancel(uint64_t key);
  void CancelAll();
  int Running() const;
  int Waiting() const;
  // Loads started so far and loads aborted while running (for tests and benchmarks).
  int64_t Started() const { return fStarted.load(); }
  int64_t AbortedWhileRunning() const { return fAbortedRunning.load(); }
  // The GUI has taken the delivered result of key (it no longer counts as running).
  void HandedOver(uint64_t key);
  // Blocks until nothing waits or runs (tests and benchmarks); WaitDelivered also until every
  // delivered result was handed over.
  void WaitIdle() const;
  void WaitDelivered() const;

private:
  struct Job {
    std::shared_ptr<const TLXLoadRequest> Request;
    std::atomic<bool> Abort{false};
    bool Cancelled = false;  // guarded by fLock
  };
  void WorkerLoop(std::stop_token st);
  bool CanStartLocked() const;
  void EnsureWorkersLocked();
  void CancelJobLocked(Job& j);
  void HandedOverLocked(uint64_t key);

  TLXDecodeFn fDecode;
  TLXDeliverFn fDeliver;
  mutable std::mutex fLock;
  std::condition_variable_any fWake;
  mutable std::condition_variable_any fIdle;
  std::deque<std::shared_ptr<const TLXLoadRequest>> fWaiting;
  std::list<std::shared_ptr<Job>> fRunning;
  std::vector<uint64_t> fDelivered;  // finished, posted, not yet handed over
  int fPoolSize = 10;
  bool fDeprioritize = false;
  bool fStopping = false;
  int fBatch = 0;
  std::atomic<int64_t> fStarted{0}, fAbortedRunning{0};
  std::vector<std::jthread> fWorkers;  // last: joined before the rest goes
};
