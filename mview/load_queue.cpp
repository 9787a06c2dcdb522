// The worker pool of the on-demand loaders. One mutex guards the waiting list and the running
// jobs; it is never held while decoding, delivering or calling anything outside this file.
#include "mview/load_queue.h"
#include <algorithm>

TLXLoadQueue::TLXLoadQueue(TLXDecodeFn decode, TLXDeliverFn deliver)
    : fDecode(std::move(decode)), fDeliver(std::move(deliver)) {}

TLXLoadQueue::~TLXLoadQueue() {
  {
    std::lock_guard l(fLock);
    // Makes CanStartLocked false, so a worker woken by request_stop gets false from its wait and
    // leaves its loop.
    fStopping = true;
    fWaiting.clear();
    for (auto& j : fRunning) CancelJobLocked(*j);
  }
  // All workers are told to stop before the first join, so they wind down together. The lock is
  // released by now because a worker needs it to finish its job.
  for (auto& w : fWorkers) w.request_stop();
  fWake.notify_all();
  fWorkers.clear();  // joins
}

void TLXLoadQueue::SetPoolSize(int n) {
  std::lock_guard l(fLock);
  // Lowering the size ends no thread: surplus workers stay asleep because CanStartLocked compares
  // the running jobs with the new size.
  fPoolSize = std::max(0, n);
  EnsureWorkersLocked();
  fWake.notify_all();
}

int TLXLoadQueue::PoolSize() const {
  std::lock_guard l(fLock);
  return fPoolSize;
}

void TLXLoadQueue::SetDeprioritize(bool v) {
  std::lock_guard l(fLock);
  fDeprioritize = v;
}

void TLXLoadQueue::EnsureWorkersLocked() {
  // Workers are started as work arrives, never more than the pool size ever was.
  const size_t want = std::min<size_t>((size_t)fPoolSize, fWaiting.size() + fRunning.size());
  // With 3 requests waiting, 1 running and a pool of 10, want is 4, so threads are added only up
  // to 4.
  while (!fStopping && fWorkers.size() < want)
    fWorkers.emplace_back([this](std::stop_token st) { WorkerLoop(st); });
}

bool TLXLoadQueue::Request(std::shared_ptr<const TLXLoadRequest> r, int position) {
  if (!r) return false;
  std::lock_guard l(fLock);
  if (fStopping) return false;
  // A cancelled run does not block its key: the same entry can be queued again while the aborted
  // decode is still returning.
  for (auto& j : fRunning)
    if (!j->Cancelled && j->Request->Key == r->Key) return false;
  // A result that is posted but not yet taken also refuses the request, otherwise the same image
  // would be decoded twice.
  if (std::find(fDelivered.begin(), fDelivered.end(), r->Key) != fDelivered.end()) return false;
  auto it = std::find_if(fWaiting.begin(), fWaiting.end(), [&](auto& w) { return w->Key == r->Key; });
  if (it != fWaiting.end()) fWaiting.erase(it);
  // The position counts after the old request is removed: moving A to 2 in A, B, C leaves B, C,
  // and 2 is then the end, giving B, C, A.
  if (position < 0 || position >= (int)fWaiting.size()) fWaiting.push_back(std::move(r));
  else fWaiting.insert(fWaiting.begin() + position, std::move(r));
  EnsureWorkersLocked();
  fWake.notify_one();
  return true;
}

bool TLXLoadQueue::Reposition(uint64_t key, int position, bool lowPriority) {
  std::lock_guard l(fLock);
  for (auto& j : fRunning)
    if (!j->Cancelled && j->Request->Key == key) return true;
  if (std::find(fDelivered.begin(), fDelivered.end(), key) != fDelivered.end()) return true;
  auto it = std::find_if(fWaiting.begin(), fWaiting.end(), [&](auto& w) { return w->Key == key; });
  if (it == fWaiting.end()) return false;
  std::shared_ptr<const TLXLoadRequest> r = *it;
  if (r->LowPriority != lowPriority) {
    // Queued requests are shared and immutable, so the mark is changed on a copy that replaces the
    // original in the list.
    auto c = std::make_shared<TLXLoadRequest>(*r);
    c->LowPriority = lowPriority;
    r = std::move(c);
  }
  const int from = (int)(it - fWaiting.begin());
  // A negative position keeps the request where it is, while Request appends for it.
  if (position < 0 || position == from) {
    *it = std::move(r);
    return true;
  }
  fWaiting.erase(it);
  if (position >= (int)fWaiting.size()) fWaiting.push_back(std::move(r));
  else fWaiting.insert(fWaiting.begin() + position, std::move(r));
  return true;
}

void TLXLoadQueue::HandedOverLocked(uint64_t key) {
  auto it = std::find(fDelivered.begin(), fDelivered.end(), key);
  // A key without a mark is ignored, since Cancel or CancelAll may have removed it before the
  // hand-over arrives.
  if (it != fDelivered.end()) fDelivered.erase(it);
}

void TLXLoadQueue::HandedOver(uint64_t key) {
  std::lock_guard l(fLock);
  HandedOverLocked(key);
  fIdle.notify_all();
}

bool TLXLoadQueue::Has(uint64_t key) const {
  std::lock_guard l(fLock);
  if (std::find(fDelivered.begin(), fDelivered.end(), key) != fDelivered.end()) return true;
  for (auto& j : fRunning)
    if (!j->Cancelled && j->Request->Key == key) return true;
  return std::any_of(fWaiting.begin(), fWaiting.end(), [&](auto& w) { return w->Key == key; });
}

void TLXLoadQueue::CancelJobLocked(Job& j) {
  // Counts a run once however often it is cancelled. Cancelled decides whether the result is
  // delivered; Abort only lets the decoder stop early.
  if (j.Cancelled) return;
  j.Cancelled = true;
  j.Abort.store(true, std::memory_order_relaxed);
  fAbortedRunning.fetch_add(1);
}

// keep is called with fLock held, so it must not call back into this queue. Marks of delivered
// results are left alone.
void TLXLoadQueue::Retain(const std::function<bool(uint64_t)>& keep, bool pruneWaiting) {
  std::lock_guard l(fLock);
  if (pruneWaiting)
    fWaiting.erase(std::remove_if(fWaiting.begin(), fWaiting.end(), [&](auto& w) { return !keep(w->Key); }),
                   fWaiting.end());
  for (auto& j : fRunning)
    if (!j->Cancelled && !keep(j->Request->Key)) CancelJobLocked(*j);
  fIdle.notify_all();
}

void TLXLoadQueue::Cancel(uint64_t key) {
  std::lock_guard l(fLock);
  fWaiting.erase(std::remove_if(fWaiting.begin(), fWaiting.end(), [&](auto& w) { return w->Key == key; }),
                 fWaiting.end());
  for (auto& j : fRunning)
    if (j->Request->Key == key) CancelJobLocked(*j);
  // Dropping the mark lets the key be requested again at once, even if its result is still on the
  // way to the GUI.
  HandedOverLocked(key);
  fIdle.notify_all();
}

void TLXLoadQueue::CancelAll() {
  std::lock_guard l(fLock);
  fWaiting.clear();
  fDelivered.clear();
  for (auto& j : fRunning) CancelJobLocked(*j);
  fIdle.notify_all();
}

int TLXLoadQueue::Running() const {
  std::lock_guard l(fLock);
  return (int)(fRunning.size() + fDelivered.size());
}

int TLXLoadQueue::Waiting() const {
  std::lock_guard l(fLock);
  return (int)fWaiting.size();
}

void TLXLoadQueue::WaitIdle() const {
  std::unique_lock l(fLock);
  // Waiting requests are ignored when the pool size is 0 or a batch is open, because nothing could
  // start them and the wait would not end.
  fIdle.wait(l, [&] { return fRunning.empty() && (fWaiting.empty() || fPoolSize == 0 || fBatch > 0); });
}

void TLXLoadQueue::WaitDelivered() const {
  std::unique_lock l(fLock);
  // An open batch is no exception here: with requests waiting, this blocks until EndBatch lets
  // them run. HandedOver has to come from another thread.
  fIdle.wait(l, [&] { return fRunning.empty() && fDelivered.empty() && (fWaiting.empty() || fPoolSize == 0); });
}

bool TLXLoadQueue::CanStartLocked() const {
  // An aborted job keeps its slot until its decoder returns, so the number of decodes at work
  // stays within the pool size.
  return !fStopping && fBatch == 0 && !fWaiting.empty() && (int)fRunning.size() < fPoolSize;
}

void TLXLoadQueue::BeginBatch() {
  std::lock_guard l(fLock);
  ++fBatch;
}

void TLXLoadQueue::EndBatch() {
  {
    std::lock_guard l(fLock);
    // An EndBatch without a matching BeginBatch changes nothing.
    if (fBatch > 0) --fBatch;
  }
  fWake.notify_all();
}

void TLXLoadQueue::WorkerLoop(std::stop_token st) {
  while (true) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock l(fLock);
      // Sleeps whenever nothing can start: with the pool full as much as with nothing to do.
      if (!fWake.wait(l, st, [&] { return CanStartLocked(); })) return;
      auto it = fWaiting.begin();
      if (fDeprioritize) {
        // Takes the first request that is neither Large nor LowPriority, or the front one if there
        // is none: large A, plain B, plain C run as B, C, A.
        auto plain = std::find_if(fWaiting.begin(), fWaiting.end(), [](auto& w) { return !w->Large && !w->LowPriority; });
        if (plain != fWaiting.end()) it = plain;
      }
      job = std::make_shared<Job>();
      job->Request = *it;
      fWaiting.erase(it);
      // Leaves the waiting list and joins the running one under a single lock, so Has and the idle
      // waits never miss the key in between.
      fRunning.push_back(job);
      fStarted.fetch_add(1);
    }
    auto result = std::make_shared<TLXLoadResult>();
    result->Request = job->Request;
    try {
      result->Ok = fDecode && fDecode(*job->Request, job->Abort, *result);
    } catch (...) {
      result->Ok = false;  // a throwing decoder fails only this load
    }
    bool cancelled;
    {
      std::lock_guard l(fLock);
      // The decision is final here: a cancel that comes after this block no longer stops the
      // delivery.
      cancelled = job->Cancelled;
      // A delivered result stays counted until the GUI has taken it (HandedOver); it is
      // marked before it is posted, so that the hand-over always finds the mark.
      if (!cancelled && fDeliver) fDelivered.push_back(job->Request->Key);
    }
    // Delivered while the job still counts as running: whoever waits for idleness also sees
    // every delivery made.
    if (!cancelled && fDeliver) fDeliver(std::move(result));
    {
      std::lock_guard l(fLock);
      fRunning.remove(job);
      fIdle.notify_all();
    }
    // The finished job freed a slot, which a worker that slept on a full pool can use.
    fWake.notify_one();
  }
}
