#include "mview/qt/qt_mview.h"
#include "mview/qt/qt_canvas.h"
#include <QDateTime>
#include <QFileInfo>
#include <QIcon>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLocale>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <chrono>

TLXQtMView::TLXQtMView(QWidget* parent) : QAbstractScrollArea(parent) {
  // The core decides which bars show; Qt never does.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  fCollator.setNumericMode(true);
  fCore = std::make_unique<TLumivexMView>(*this);
}

TLXQtMView::~TLXQtMView() {
  for (auto& [id, qt] : fTimers) killTimer(qt);
  fCore.reset();
}

int TLXQtMView::ClientWidth() const {
  return std::max(0, width() - 2 * frameWidth() - (fBarShown[sbVertical] ? ScrollBarExtent() : 0));
}

int TLXQtMView::ClientHeight() const {
  return std::max(0, height() - 2 * frameWidth() - (fBarShown[sbHorizontal] ? ScrollBarExtent() : 0));
}

int TLXQtMView::ScrollBarExtent() const { return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this); }

void TLXQtMView::SetScrollBar(TLXScrollBarKind kind, const TLXScrollBarState& s) {
  QScrollBar* bar = kind == sbHorizontal ? horizontalScrollBar() : verticalScrollBar();
  fSyncingBars = true;
  if (fBarShown[kind] != s.Visible) {
    fBarShown[kind] = s.Visible;
    if (kind == sbHorizontal) setHorizontalScrollBarPolicy(s.Visible ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    else setVerticalScrollBarPolicy(s.Visible ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  }
  bar->setRange(0, s.Max);
  bar->setPageStep(s.Page);
  bar->setSingleStep(std::max(1, kind == sbHorizontal ? fCore ? fCore->ThumbSizeInfo(itsOuter).X : 20
                                                      : fCore ? fCore->ThumbSizeInfo(itsOuter).Y : 20));
  bar->setValue(s.Position);
  bar->setEnabled(s.Enabled);
  fSyncingBars = false;
}

void TLXQtMView::Invalidate(const TLXRect& r) { viewport()->update(QRect(r.Left, r.Top, r.Width(), r.Height())); }
void TLXQtMView::InvalidateAll() { viewport()->update(); }
void TLXQtMView::ScrollPixels(int dx, int dy) { viewport()->scroll(dx, dy); }
void TLXQtMView::RepaintNow() { viewport()->repaint(); }

int64_t TLXQtMView::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void TLXQtMView::StartTimer(int id, int intervalMs) {
  KillTimer(id);
  fTimers[id] = startTimer(std::max(1, intervalMs));
}

void TLXQtMView::KillTimer(int id) {
  auto it = fTimers.find(id);
  if (it == fTimers.end()) return;
  killTimer(it->second);
  fTimers.erase(it);
}

void TLXQtMView::timerEvent(QTimerEvent* e) {
  for (auto& [id, qt] : fTimers)
    if (qt == e->timerId()) {
      fCore->TimerFired(id);
      if (OnTimer) OnTimer(id);
      return;
    }
  QAbstractScrollArea::timerEvent(e);
}

// Callable from the core's loader threads: the event is queued for this widget and dropped by
// Qt if the widget is gone first; the core's own liveness token guards the closure as well.
// The core joins its loaders before the widget's QObject part is destroyed.
void TLXQtMView::Post(std::function<void()> fn) { QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection); }

int TLXQtMView::Modifiers() const {
  const Qt::KeyboardModifiers m = QGuiApplication::keyboardModifiers();
  return (m & Qt::ShiftModifier ? lxssShift : 0) | (m & Qt::ControlModifier ? lxssCtrl : 0) |
         (m & Qt::AltModifier ? lxssAlt : 0);
}

int TLXQtMView::Buttons() const {
  const Qt::MouseButtons b = QGuiApplication::mouseButtons();
  return (b & Qt::LeftButton ? lxmbLeft : 0) | (b & Qt::RightButton ? lxmbRight : 0) |
         (b & Qt::MiddleButton ? lxmbMiddle : 0);
}

int TLXQtMView::TextWidth(const TLXFont& f, const std::string& s) const {
  return QFontMetrics(LXToQFont(f, font())).horizontalAdvance(QString::fromUtf8(s.data(), (qsizetype)s.size()));
}

int TLXQtMView::TextHeight(const TLXFont& f) const { return QFontMetrics(LXToQFont(f, font())).height(); }

TLXFont TLXQtMView::DefaultFont() const {
  TLXFont f;
  f.Height = QFontInfo(font()).pixelSize();
  f.Color = clWindowText;
  return f;
}

TColor TLXQtMView::ResolveColor(TColor c) const {
  if (!LXIsSystemColor(c)) return c & 0xFFFFFF;
  const QPalette& p = palette();
  QColor q;
  switch (c & 0xFF) {
    case 0x05: q = p.color(QPalette::Base); break;
    case 0x08: q = p.color(QPalette::Text); break;
    case 0x0D: q = p.color(QPalette::Highlight); break;
    case 0x0F: q = p.color(QPalette::Button); break;
    case 0x10: q = p.color(QPalette::Mid); break;
    case 0x11: q = p.color(QPalette::Disabled, QPalette::Text); break;
    case 0x14: case 0x16: q = p.color(QPalette::Light); break;
    default: return LXResolveColor(c) & 0xFFFFFF;
  }
  return TColor(q.red()) | (TColor(q.green()) << 8) | (TColor(q.blue()) << 16);
}

char32_t TLXQtMView::DecimalSeparator() const { return QLocale().decimalPoint().at(0).unicode(); }
char32_t TLXQtMView::ThousandSeparator() const { return QLocale().groupSeparator().at(0).unicode(); }

std::string TLXQtMView::FormatDate(double days, bool withTime) const {
  const qint64 ms = qint64((days - 25569.0) * 86400000.0);
  const QDateTime dt = QDateTime::fromMSecsSinceEpoch(ms);
  const QLocale l;
  return (withTime ? l.toString(dt, QLocale::ShortFormat) : l.toString(dt.date(), QLocale::ShortFormat)).toStdString();
}

int TLXQtMView::Compare(const std::string& a, const std::string& b, bool caseSensitive, bool natural) const {
  fCollator.setCaseSensitivity(caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
  fCollator.setNumericMode(natural);
  const int r = fCollator.compare(QString::fromStdString(a), QString::fromStdString(b));
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

QImage TLXQtMView::Grab() {
  const qreal dpr = devicePixelRatioF();
  QImage img(QSize(ClientWidth(), ClientHeight()) * dpr, QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(dpr);
  img.fill(Qt::white);
  QPainter p(&img);
  QtCanvas c(p, this, font());
  fCore->Paint(c, LXRect(0, 0, ClientWidth(), ClientHeight()));
  p.end();
  return img;
}

void TLXQtMView::paintEvent(QPaintEvent* e) {
  QPainter p(viewport());
  QtCanvas c(p, this, font());
  const QRect r = e->rect();
  fCore->Paint(c, LXRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1));
}

void TLXQtMView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  fCore->Resize();
}

void TLXQtMView::scrollContentsBy(int, int) {
  if (fSyncingBars) return;
  const int h = horizontalScrollBar()->value(), v = verticalScrollBar()->value();
  if (h != fCore->ViewX()) fCore->ScrollCommand(sbHorizontal, scThumbPosition, h);
  if (v != fCore->ViewY()) fCore->ScrollCommand(sbVertical, scThumbPosition, v);
}

namespace {
int ButtonBit(Qt::MouseButton b) {
  return b == Qt::LeftButton ? lxmbLeft : b == Qt::RightButton ? lxmbRight : b == Qt::MiddleButton ? lxmbMiddle : 0;
}
}  // namespace

void TLXQtMView::mousePressEvent(QMouseEvent* e) {
  setFocus(Qt::MouseFocusReason);
  const QPoint p = e->position().toPoint();
  fCore->MouseDown(ButtonBit(e->button()), Modifiers(), p.x(), p.y());
}

void TLXQtMView::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  fCore->MouseMove(Modifiers(), p.x(), p.y());
}

void TLXQtMView::leaveEvent(QEvent*) { fCore->MouseLeave(); }

void TLXQtMView::wheelEvent(QWheelEvent* e) {
  const QPoint p = e->position().toPoint();
  fCore->MouseWheel(e->angleDelta().y(), Modifiers(), p.x(), p.y());
  e->accept();
}

void TLXQtMView::focusInEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusInEvent(e);
  fCore->FocusChanged();
}

void TLXQtMView::focusOutEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusOutEvent(e);
  fCore->FocusChanged();
}

bool TLXQtMView::FileIcon(const std::string& fileName, bool isFolder, int size, TLXBitmap& out) const {
  const QFileInfo fi(QString::fromStdString(fileName));
  QIcon icon;
  if (fi.exists()) icon = fIconProvider.icon(fi);
  if (icon.isNull()) icon = QIcon::fromTheme(isFolder ? "folder" : "text-x-generic");
  // The offscreen platform may have no icon theme: the style's own icons always exist.
  if (icon.isNull()) icon = style()->standardIcon(isFolder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
  if (icon.isNull() || size < 1) return false;
  const QImage img = icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
  if (img.isNull() || img.width() < 1 || img.height() < 1) return false;
  if (!out.Allocate(img.width(), img.height(), lx24RGB)) return false;
  TLXBitmap* alpha = out.AlphaChannel();
  for (int y = 0; y < img.height(); ++y) {
    const QRgb* src = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    auto* dst = static_cast<uint8_t*>(out.GetScanline(y));
    auto* a = alpha ? static_cast<uint8_t*>(alpha->GetScanline(y)) : nullptr;
    for (int x = 0; x < img.width(); ++x) {
      dst[x * 3] = (uint8_t)qBlue(src[x]);
      dst[x * 3 + 1] = (uint8_t)qGreen(src[x]);
      dst[x * 3 + 2] = (uint8_t)qRed(src[x]);
      if (a) a[x] = (uint8_t)qAlpha(src[x]);
    }
  }
  return true;
}
