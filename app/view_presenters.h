#pragma once
// Presenters drawn over the thumbnail view by the application: a cross-dissolve that shows a
// change of the view (the transition effect), and a horizontal flow that shows the selected
// image large between smaller neighbours (the animation). Both only read the view through its
// public members and paint on a child of its viewport.
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>

class QVariantAnimation;
class TLXQtMView;

enum TLXTransitionEffect { lxttNone = 0, lxttCrossDissolve = 1 };

class TLXViewTransition : public QWidget {
  Q_OBJECT
public:
  // The view's transition (made on first use, freed with the view).
  static TLXViewTransition& Of(TLXQtMView& view);

  TLXTransitionEffect TransitionEffect = lxttNone;
  int TransitionDuration = 1000;  // milliseconds
  // Makes the change and, with an effect set, dissolves from the picture before it to the one
  // after it over TransitionDuration. A duration of 0 (or no effect) shows the change at once.
  void Run(const std::function<void()>& change);
  bool TransitionRunning() const { return fRunning; }
  // Processes events until the transition has finished or timeoutMs have passed; true when finished.
  bool WaitFinished(int timeoutMs);
  // The picture shown at progress t (0: before, 1: after).
  static QImage Blend(const QImage& from, const QImage& to, double t);

signals:
  void Finished();

protected:
  void paintEvent(QPaintEvent*) override;
  void moveEvent(QMoveEvent*) override;

private:
  explicit TLXViewTransition(TLXQtMView& view);
  void Finish();
  TLXQtMView& fView;
  QImage fFrom, fTo;
  double fT = 0;
  bool fRunning = false;
  QVariantAnimation* fAnim = nullptr;
};

class TLXHorizontalFlow : public QWidget {
  Q_OBJECT
public:
  // Shows the flow over the view (replacing an earlier one); Remove takes it away.
  static TLXHorizontalFlow& Attach(TLXQtMView& view);
  static void Remove(TLXQtMView& view);
  static TLXHorizontalFlow* Find(TLXQtMView& view);
  // The image index the flow centres on (the view's selection, eased while it changes).
  double Position() const { return fPos; }
  // Re-reads the selection; starts the easing toward it when it changed.
  void Follow();
  int FlowDuration = 250;  // milliseconds of the easing

protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void timerEvent(QTimerEvent*) override;
  void moveEvent(QMoveEvent*) override;

private:
  explicit TLXHorizontalFlow(TLXQtMView& view);
  QImage Picture(int idx);
  TLXQtMView& fView;
  double fPos = 0, fTarget = 0;
  QVariantAnimation* fAnim = nullptr;
  int fPoll = 0;
};
