/*
 * Draws two overlays on child widgets of a thumbnail view's viewport: a cross-dissolve between two
 * grabbed pictures of the view, and a flow showing the selected image among smaller neighbours.
 * Static functions find an overlay again by object name among the viewport's direct children, so
 * the viewport owns it. In both, a QVariantAnimation moves one number (fT or fPos) and asks for a
 * repaint, and paintEvent works out the picture from that number. The flow learns of selection
 * changes by polling, and its clicks go through the view's selection rather than moving the flow
 * directly.
 */
#include "app/view_presenters.h"

#include "mview/qt/qt_mview.h"
#include "pack/qimage_convert.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <cmath>

namespace {
constexpr const char* kTransitionName = "LumivexViewTransition";
constexpr const char* kFlowName = "LumivexHorizontalFlow";
}  // namespace

// ---- cross-dissolve ----

TLXViewTransition& TLXViewTransition::Of(TLXQtMView& view) {
  if (auto* t = view.viewport()->findChild<TLXViewTransition*>(kTransitionName, Qt::FindDirectChildrenOnly)) return *t;
  return *new TLXViewTransition(view);
}

TLXViewTransition::TLXViewTransition(TLXQtMView& view) : QWidget(view.viewport()), fView(view) {
  setObjectName(kTransitionName);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  hide();
}

// Lays down from with Source, which replaces pixels including alpha, then paints to over it with
// opacity t. For opaque pixels 100 and 200 at t = 0.25 the result is 100 * 0.75 + 200 * 0.25 =
// 125. The result has the size of to.
QImage TLXViewTransition::Blend(const QImage& from, const QImage& to, double t) {
  QImage out = to.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter p(&out);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(0, 0, from.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.setOpacity(std::clamp(t, 0.0, 1.0));
  p.drawImage(0, 0, to);
  return out;
}

void TLXViewTransition::Run(const std::function<void()>& change) {
  // Ending the earlier dissolve emits its Finished and hides the overlay before the view is
  // grabbed again.
  if (fRunning) Finish();
  if (TransitionEffect == lxttNone || TransitionDuration <= 0) {
    change();
    emit Finished();
    return;
  }
  fFrom = fView.Grab();
  change();
  fTo = fView.Grab();
  fT = 0;
  fRunning = true;
  setGeometry(fView.viewport()->rect());
  show();
  raise();
  // The animation is created once and reused; connecting on each run would call Finish several
  // times per dissolve.
  if (!fAnim) {
    fAnim = new QVariantAnimation(this);
    connect(fAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      fT = v.toDouble();
      update();
    });
    connect(fAnim, &QVariantAnimation::finished, this, [this] { Finish(); });
  }
  fAnim->stop();
  fAnim->setStartValue(0.0);
  fAnim->setEndValue(1.0);
  fAnim->setDuration(TransitionDuration);
  fAnim->start();
}

void TLXViewTransition::Finish() {
  if (!fRunning) return;
  // Cleared before the signal goes out, so a listener sees the transition as ended and may call
  // Run again. It also makes a second Finish a no-op.
  fRunning = false;
  if (fAnim) fAnim->stop();
  hide();
  fFrom = fTo = QImage();
  emit Finished();
}

bool TLXViewTransition::WaitFinished(int timeoutMs) {
  if (!fRunning) return true;
  QEventLoop loop;
  QTimer timeout;
  timeout.setSingleShot(true);
  connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
  connect(this, &TLXViewTransition::Finished, &loop, &QEventLoop::quit);
  timeout.start(std::max(0, timeoutMs));
  // A nested event loop keeps the animation running while user input is held back. Either signal
  // ends it, and the result comes from fRunning, not from which signal arrived.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  return !fRunning;
}

// Scrolling the viewport moves its children along: the presenters stay where the client is.
void TLXViewTransition::moveEvent(QMoveEvent*) {
  // The move triggers another moveEvent, which finds the position at 0,0 and stops there.
  if (pos() != QPoint(0, 0)) move(0, 0);
}

void TLXHorizontalFlow::moveEvent(QMoveEvent*) {
  if (pos() != QPoint(0, 0)) move(0, 0);
}

void TLXViewTransition::paintEvent(QPaintEvent*) {
  if (!fRunning || fFrom.isNull() || fTo.isNull()) return;
  QPainter p(this);
  p.drawImage(0, 0, Blend(fFrom, fTo, fT));
}

// ---- horizontal flow ----

TLXHorizontalFlow* TLXHorizontalFlow::Find(TLXQtMView& view) {
  return view.viewport()->findChild<TLXHorizontalFlow*>(kFlowName, Qt::FindDirectChildrenOnly);
}

TLXHorizontalFlow& TLXHorizontalFlow::Attach(TLXQtMView& view) {
  // Only one flow may carry the name, or Find could return the old one.
  Remove(view);
  auto* f = new TLXHorizontalFlow(view);
  f->show();
  return *f;
}

void TLXHorizontalFlow::Remove(TLXQtMView& view) { delete Find(view); }

TLXHorizontalFlow::TLXHorizontalFlow(TLXQtMView& view) : QWidget(view.viewport()), fView(view) {
  setObjectName(kFlowName);
  setAutoFillBackground(true);
  setGeometry(view.viewport()->rect());
  view.viewport()->installEventFilter(this);
  fPos = fTarget = std::max(0, view.MView().SelectedImage());
  fAnim = new QVariantAnimation(this);
  connect(fAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    fPos = v.toDouble();
    update();
  });
  // The view has no selection signal of its own to spare: the flow looks a few times a second.
  fPoll = startTimer(100);
}

void TLXHorizontalFlow::timerEvent(QTimerEvent*) { Follow(); }

void TLXHorizontalFlow::Follow() {
  const int sel = fView.MView().SelectedImage();
  // With no selection the flow stays where it is. fTarget holds whole numbers only, so the cast
  // loses nothing.
  if (sel < 0 || sel == int(fTarget)) return;
  fTarget = sel;
  fAnim->stop();
  // Starting from fPos keeps an interrupted easing continuous: at 3.4 on the way to 4, a new
  // selection of 7 runs from 3.4 to 7.
  fAnim->setStartValue(fPos);
  fAnim->setEndValue(fTarget);
  fAnim->setDuration(std::max(0, FlowDuration));
  fAnim->setEasingCurve(QEasingCurve::OutCubic);
  if (FlowDuration <= 0) {
    fPos = fTarget;
    update();
  } else {
    fAnim->start();
  }
}

bool TLXHorizontalFlow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == fView.viewport() && event->type() == QEvent::Resize) setGeometry(fView.viewport()->rect());
  return QWidget::eventFilter(watched, event);
}

QImage TLXHorizontalFlow::Picture(int idx) {
  TLumivexMView& v = fView.MView();
  TLXBitmap* b = v.GetTLXBitmap(idx, false);
  if (!b) return {};
  QImage img = LXBitmapToQImage(*b);
  // Must match the GetTLXBitmap call above; the conversion happens while the bitmap is still held.
  v.ReleaseBitmap(idx, false);
  return img;
}

void TLXHorizontalFlow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(32, 32, 32));
  TLumivexMView& v = fView.MView();
  const int n = v.ImageCount();
  if (n == 0) return;
  const double cx = width() / 2.0, cy = height() / 2.0;
  // Edge of the centre image's box. In a 1000 x 500 widget it is min(600, 400) = 400; a neighbour
  // at off = 1 gets scale 1 / 1.6, a 250 box, a shift of 220 pixels and opacity 0.75.
  const double big = std::min(width() * 0.6, height() * 0.8);
  // Farther neighbours first, so the centre image is painted last, on top.
  for (int d = 3; d >= 0; --d) {
    for (int side : {-1, 1}) {
      // At distance 0 both sides name the same image, so it is painted once.
      if (d == 0 && side > 0) continue;
      const int idx = int(std::lround(fPos)) + side * d;
      if (idx < 0 || idx >= n) continue;
      const double off = idx - fPos;  // signed distance from the centre, in images
      const double scale = 1.0 / (1.0 + 0.6 * std::abs(off));
      const QImage img = Picture(idx);
      if (img.isNull()) continue;
      const double box = big * scale;
      QSizeF s = QSizeF(img.size()).scaled(box, box, Qt::KeepAspectRatio);
      const QRectF r(cx + off * big * 0.55 - s.width() / 2, cy - s.height() / 2, s.width(), s.height());
      p.setOpacity(std::clamp(1.0 - 0.25 * std::abs(off), 0.2, 1.0));
      p.drawImage(r, img);
    }
  }
}

void TLXHorizontalFlow::mousePressEvent(QMouseEvent* e) {
  // A click left or right of the centre steps the selection that way.
  TLumivexMView& v = fView.MView();
  // No selection counts as image 0, so a click on the right then selects image 1.
  const int sel = std::max(0, v.SelectedImage());
  const int next = e->position().x() < width() / 2.0 ? sel - 1 : sel + 1;
  if (next >= 0 && next < v.ImageCount()) v.SetSelectedImage(next);
  // Starts the easing at once instead of at the next poll.
  Follow();
}
