/*
 * The signal handler writes the signal number as one byte into a pipe; the notifier wakes the
 * event loop, where Drain reads it and runs the callback as ordinary code.
 */
#include "app/signal_exit.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int gPipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void OnSignal(int sig) {
  const int saved = errno;
  const unsigned char b = (unsigned char)sig;
  // Only async-signal-safe work here; a full pipe already holds a wake-up.
  [[maybe_unused]] ssize_t n = ::write(gPipe[1], &b, 1);
  errno = saved;
}

}  // namespace

TLXSignalExit::TLXSignalExit(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), fOnSignal(std::move(onSignal)) {
  // A further instance stays without a notifier, so its destructor leaves the first one's handlers
  // and pipe alone.
  if (gPipe[0] >= 0) return;
  // Non-blocking at both ends: the handler cannot hang on a full pipe, and Drain's loop ends once
  // the pipe is empty.
  if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    gPipe[0] = gPipe[1] = -1;
    return;
  }
  fNotifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
  connect(fNotifier, &QSocketNotifier::activated, this, &TLXSignalExit::Drain);
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int s : kSignals) ::sigaction(s, &sa, nullptr);
}

TLXSignalExit::~TLXSignalExit() {
  if (!fNotifier) return;
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  // Default handling returns before the pipe is closed, so that OnSignal does not write to a
  // closed descriptor.
  for (int s : kSignals) ::sigaction(s, &sa, nullptr);
  delete fNotifier;
  fNotifier = nullptr;
  ::close(gPipe[0]);
  ::close(gPipe[1]);
  gPipe[0] = gPipe[1] = -1;
}

void TLXSignalExit::Drain() {
  unsigned char buf[64];
  ssize_t n;
  // Signals waiting together lead to one call, with the last number read.
  int last = 0;
  while ((n = ::read(gPipe[0], buf, sizeof buf)) > 0) last = buf[n - 1];
  if (last && fOnSignal) fOnSignal(last);
}
