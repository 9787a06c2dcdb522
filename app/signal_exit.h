#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into a call on the GUI thread, so that a signal ends the
// program the same orderly way as closing the window (self-pipe and QSocketNotifier).
#include <QObject>
#include <functional>

class QSocketNotifier;

class TLXSignalExit : public QObject {
  Q_OBJECT
public:
  // onSignal runs in the event loop with the signal number. Only one instance may exist.
  explicit TLXSignalExit(std::function<void(int)> onSignal, QObject* parent = nullptr);
  ~TLXSignalExit() override;
  bool Installed() const { return fNotifier != nullptr; }

private:
  void Drain();
  std::function<void(int)> fOnSignal;
  QSocketNotifier* fNotifier = nullptr;
};
