#include "platform/save_temps.h"
#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>
#include <signal.h>
#include <unistd.h>

namespace {

constexpr int kSlots = 64;
constexpr size_t kPathMax = 4096;
// A slot is published by its flag after its path is written, so the handler reads only whole
// paths; the handler itself only calls unlink and re-raises (both async-signal-safe).
char gPaths[kSlots][kPathMax];
std::atomic<int> gUsed[kSlots];
std::mutex gClaim;

void onStop(int sig) {
  for (int i = 0; i < kSlots; ++i)
    if (gUsed[i].load(std::memory_order_acquire) == 1) ::unlink(gPaths[i]);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void LXInstallSaveTempCleanup() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction old {};
      if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO)) continue;
      struct sigaction sa {};
      sa.sa_handler = onStop;
      sigemptyset(&sa.sa_mask);
      sa.sa_flags = SA_RESETHAND;
      ::sigaction(sig, &sa, nullptr);
    }
  });
}

int LXRegisterSaveTemp(const char* path) {
  if (std::strlen(path) >= kPathMax) return -1;
  std::lock_guard<std::mutex> lock(gClaim);
  for (int i = 0; i < kSlots; ++i) {
    if (gUsed[i].load(std::memory_order_relaxed) != 0) continue;
    std::strcpy(gPaths[i], path);
    gUsed[i].store(1, std::memory_order_release);
    return i;
  }
  return -1;
}

void LXUnregisterSaveTemp(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  std::lock_guard<std::mutex> lock(gClaim);
  gUsed[slot].store(0, std::memory_order_release);
}
