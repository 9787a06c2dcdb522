#pragma once
// The progress record every reader and writer receives.
#include <atomic>
#include <cmath>
#include <functional>
#include <string>

using TLXProgressEvent = std::function<void(void* sender, int per)>;

struct TProgressRec {
  TLXProgressEvent OnProgress;
  void* Sender = nullptr;
  int val = 0, tot = 0;
  double per1 = 0, per2 = 0;
  // The owner's abort flag; set from other threads and from the progress handler.
  std::atomic<bool>* Aborting = nullptr;
  int lastPer = -1;
  // Why the work failed (for the command line and callers that want a message).
  std::string* ErrorText = nullptr;

  bool IsAborting() const { return Aborting && Aborting->load(std::memory_order_relaxed); }
  void Abort() { if (Aborting) Aborting->store(true); }
  // Sets the abort flag and records a reason (first reason wins).
  void Fail(const std::string& why) {
    Abort();
    if (ErrorText && ErrorText->empty()) *ErrorText = why;
  }
  // Reports Trunc(per1 × done + per2) when it changed; false when the work should stop.
  bool Report(double done) {
    int per = (int)std::trunc(per1 * done + per2);
    if (per != lastPer) {
      lastPer = per;
      if (OnProgress) OnProgress(Sender, per);
    }
    return !IsAborting();
  }
};

// A progress record with its own abort flag, for calls made outside a component.
struct TLXLocalProgress {
  std::atomic<bool> aborting{false};
  std::string error;
  TProgressRec rec;
  TLXLocalProgress() { rec.Aborting = &aborting; rec.ErrorText = &error; }
};
