#pragma once
// The worker of a TLumivexIO in asynchronous mode: one thread that runs queued requests in
// order, so that requests on one component never interleave.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class TLXIOWorker {
public:
  TLXIOWorker();
  ~TLXIOWorker();  // runs what is queued, then stops
  void Push(std::function<void()> fn);
  // Blocks until nothing is queued or running.
  void WaitIdle();
  // Drops the requests not started yet; returns how many.
  int DropPending();
  int Pending() const;
  bool OnWorkerThread() const { return std::this_thread::get_id() == fThreadId; }

private:
  void Run(std::stop_token st);
  mutable std::mutex fLock;
  std::condition_variable_any fWake;
  std::condition_variable fIdle;
  std::deque<std::function<void()>> fQueue;
  int fRunning = 0;
  std::thread::id fThreadId;
  std::jthread fThread;
};
