#pragma once
// The progress record every reader and writer receives.
#include <atomic>
#include <cstdint>
#include <cmath>
#include <functional>
#include <string>

// What kind of failure the message beside it describes, for callers that act on it (retry,
// keep the partial image, tell "damaged" from "cut short" from "not handled").
enum class TLXResult : uint8_t {
  Ok,
  Incomplete,   // the data end early; the rows read so far are kept
  Invalid,      // the structure is damaged or not of this format
  Unsupported,  // well formed, but uses a feature we do not handle
  NoMemory,     // an allocation or a load limit was refused
  Aborted       // the user or the owner stopped the work
};

inline const char* LXResultName(TLXResult r) {
  switch (r) {
    case TLXResult::Ok: return "ok";
    case TLXResult::Incomplete: return "incomplete";
    case TLXResult::Invalid: return "invalid";
    case TLXResult::Unsupported: return "unsupported";
    case TLXResult::NoMemory: return "no memory";
    case TLXResult::Aborted: return "aborted";
  }
  return "invalid";
}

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
  // The kind of that failure; set together with the first reason.
  TLXResult* Result = nullptr;

  bool IsAborting() const { return Aborting && Aborting->load(std::memory_order_relaxed); }
  void Abort() { if (Aborting) Aborting->store(true); }
  // Sets the abort flag and records a reason and its kind (first reason wins).
  void Fail(const std::string& why, TLXResult code = TLXResult::Invalid) {
    // Stopped from outside before any reason was given: the work was aborted, whatever the
    // reader says about the state it was left in.
    const bool stopped = IsAborting();
    Abort();
    const bool first = ErrorText ? ErrorText->empty() : (Result && *Result == TLXResult::Ok);
    if (!first) return;
    if (ErrorText) *ErrorText = why;
    if (Result) *Result = stopped ? TLXResult::Aborted : code == TLXResult::Ok ? TLXResult::Invalid : code;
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
  TLXResult result = TLXResult::Ok;
  TProgressRec rec;
  TLXLocalProgress() { rec.Aborting = &aborting; rec.ErrorText = &error; rec.Result = &result; }
};
