/*
 * Runs jobs one at a time on a single thread, in the order pushed. Push queues under fLock and
 * wakes Run, which executes the job outside the lock, so a job may itself push more. WaitIdle
 * sleeps until the queue is empty and fRunning is zero.
 */
#include "io/io_worker.h"

TLXIOWorker::TLXIOWorker() {
  fThread = std::jthread([this](std::stop_token st) { Run(st); });
  std::unique_lock l(fLock);
  // OnWorkerThread reads fThreadId without the lock, so the id must be set before the constructor
  // returns.
  fIdle.wait(l, [&] { return fThreadId != std::thread::id(); });
}

TLXIOWorker::~TLXIOWorker() {
  WaitIdle();
  fThread.request_stop();
  fWake.notify_all();
}

void TLXIOWorker::Push(std::function<void()> fn) {
  {
    std::lock_guard l(fLock);
    fQueue.push_back(std::move(fn));
  }
  fWake.notify_one();
}

void TLXIOWorker::WaitIdle() {
  if (OnWorkerThread()) return;  // waiting for oneself would never end
  std::unique_lock l(fLock);
  fIdle.wait(l, [&] { return fQueue.empty() && fRunning == 0; });
}

int TLXIOWorker::DropPending() {
  std::lock_guard l(fLock);
  const int n = (int)fQueue.size();
  fQueue.clear();
  return n;
}

int TLXIOWorker::Pending() const {
  std::lock_guard l(fLock);
  return (int)fQueue.size() + fRunning;
}

void TLXIOWorker::Run(std::stop_token st) {
  {
    std::lock_guard l(fLock);
    fThreadId = std::this_thread::get_id();
  }
  fIdle.notify_all();
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock l(fLock);
      fWake.wait(l, st, [&] { return !fQueue.empty(); });
      if (fQueue.empty()) return;  // stop requested and nothing left
      job = std::move(fQueue.front());
      fQueue.pop_front();
      // Counted in the same locked section as the pop, so WaitIdle cannot mistake a taken job for
      // a finished one.
      ++fRunning;
    }
    try {
      job();
    } catch (...) {
      // Requests turn their own failures into Aborting; nothing may end the worker.
    }
    {
      std::lock_guard l(fLock);
      --fRunning;
    }
    fIdle.notify_all();
  }
}
