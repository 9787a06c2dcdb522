/*
 * Connects the core to a Qt scroll area in both directions. Qt events are translated into the
 * core's key codes, button bits and viewport coordinates, and the core calls back for scroll bars,
 * timers, text measuring, colours, the caption editor, menus and drags. The core holds the scroll
 * position and the Qt bars mirror it, with fSyncingBars keeping an update from echoing back.
 * Painting goes from the viewport's paint event through a QtCanvas into the core. Work that must
 * not run under a core handler, such as a drag, is deferred to the event loop.
 */
#include "mview/qt/qt_mview.h"
#include "mview/qt/qt_canvas.h"
#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QIcon>
#include <QDrag>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QToolTip>
#include <QValidator>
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
  // Without tracking, moves would arrive only while a button is held, and the core would see no
  // hovering.
  viewport()->setMouseTracking(true);
  // Qt does not clear the viewport before a paint event, so the core has to cover the whole area
  // it is asked to paint.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAcceptDrops(true);
  setAcceptDrops(true);
  setFocusPolicy(Qt::StrongFocus);
  fCollator.setNumericMode(true);
  // Made last because it receives *this and can call back while being built. SetScrollBar allows
  // for fCore still being null then.
  fCore = std::make_unique<TLumivexMView>(*this);
}

TLXQtMView::~TLXQtMView() {
  for (auto& [id, qt] : fTimers) killTimer(qt);
  // Ends the core while this object is still complete; it holds a reference to the view, whose
  // fields would otherwise already be going away.
  fCore.reset();
}

int TLXQtMView::ClientWidth() const {
  // Worked out from the outer size and the bars the core asked for, so it does not depend on when
  // Qt lays out the viewport. A width of 300 with a frame of 1 and a 16-pixel bar gives 282.
  return std::max(0, width() - 2 * frameWidth() - (fBarShown[sbVertical] ? ScrollBarExtent() : 0));
}

int TLXQtMView::ClientHeight() const {
  return std::max(0, height() - 2 * frameWidth() - (fBarShown[sbHorizontal] ? ScrollBarExtent() : 0));
}

int TLXQtMView::ScrollBarExtent() const { return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this); }

void TLXQtMView::SetScrollBar(TLXScrollBarKind kind, const TLXScrollBarState& s) {
  QScrollBar* bar = kind == sbHorizontal ? horizontalScrollBar() : verticalScrollBar();
  // Range and value changes end up in scrollContentsBy; the flag makes it ignore them, or the
  // core's own scrolling would return as a user command.
  fSyncingBars = true;
  if (fBarShown[kind] != s.Visible) {
    // Recorded before the policy changes, because the new policy can resize the viewport at once
    // and ClientWidth and ClientHeight must already count the bar.
    fBarShown[kind] = s.Visible;
    if (kind == sbHorizontal) setHorizontalScrollBarPolicy(s.Visible ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    else setVerticalScrollBarPolicy(s.Visible ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  }
  bar->setRange(0, s.Max);
  bar->setPageStep(s.Page);
  // An arrow click moves by one outer thumbnail size, or by 20 pixels while the core does not
  // exist yet.
  bar->setSingleStep(std::max(1, kind == sbHorizontal ? fCore ? fCore->ThumbSizeInfo(itsOuter).X : 20
                                                      : fCore ? fCore->ThumbSizeInfo(itsOuter).Y : 20));
  // Has to follow setRange, since the bar clamps its value to the current range.
  bar->setValue(s.Position);
  bar->setEnabled(s.Enabled);
  fSyncingBars = false;
}

void TLXQtMView::Invalidate(const TLXRect& r) { viewport()->update(QRect(r.Left, r.Top, r.Width(), r.Height())); }
void TLXQtMView::InvalidateAll() { viewport()->update(); }
// Shifts the pixels already drawn, so only the uncovered strip needs painting.
void TLXQtMView::ScrollPixels(int dx, int dy) { viewport()->scroll(dx, dy); }
void TLXQtMView::RepaintNow() { viewport()->repaint(); }

// The steady clock is unaffected by changes to the system time; only differences between two
// results mean anything.
int64_t TLXQtMView::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Starting a running timer restarts it with the new interval. fTimers maps the core's id to the
// one Qt handed out.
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
      const int core = id;  // a tick may stop the timer
      try {
        fCore->TimerFired(core);
        fCore->TimerTick(core);
      } catch (const std::exception&) {
      }
      if (OnTimer) OnTimer(core);
      // Leaves the loop at once, because the handlers may have erased the map entry it stands on.
      return;
    }
  QAbstractScrollArea::timerEvent(e);
}

// Callable from the core's loader threads: the event is queued for this widget and dropped by
// Qt if the widget is gone first; the core's own liveness token guards the closure as well.
// The core joins its loaders before the widget's QObject part is destroyed.
void TLXQtMView::Post(std::function<void()> fn) { QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection); }

// Reads the keyboard state at the time of the call, unlike ModBits, which takes the state stored
// in an event.
int TLXQtMView::Modifiers() const {
  const Qt::KeyboardModifiers m = QGuiApplication::keyboardModifiers();
  return (m & Qt::ShiftModifier ? lxssShift : 0) | (m & Qt::ControlModifier ? lxssCtrl : 0) |
         (m & Qt::AltModifier ? lxssAlt : 0);
}

int TLXQtMView::Buttons() const {
  // The buttons of the last press and release this view received (it has the mouse grab meanwhile).
  return (fButtons & Qt::LeftButton ? lxmbLeft : 0) | (fButtons & Qt::RightButton ? lxmbRight : 0) |
         (fButtons & Qt::MiddleButton ? lxmbMiddle : 0);
}

int TLXQtMView::TextWidth(const TLXFont& f, const std::string& s) const {
  return QFontMetrics(LXToQFont(f, font())).horizontalAdvance(QString::fromUtf8(s.data(), (qsizetype)s.size()));
}

int TLXQtMView::TextHeight(const TLXFont& f) const { return QFontMetrics(LXToQFont(f, font())).height(); }

TLXFont TLXQtMView::DefaultFont() const {
  TLXFont f;
  // QFont reports -1 pixels when its size was set in points; QFontInfo gives the size really used.
  f.Height = QFontInfo(font()).pixelSize();
  f.Color = clWindowText;
  return f;
}

// Always yields a plain 0x00BBGGRR colour, as the canvas needs. System colours listed here follow
// the widget's palette; other indexes fall back to LXResolveColor.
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
  // Packs red into the low byte, the order LXToQColor unpacks: red 255, green 128, blue 0 gives
  // 0x0080FF.
  return TColor(q.red()) | (TColor(q.green()) << 8) | (TColor(q.blue()) << 16);
}

char32_t TLXQtMView::DecimalSeparator() const { return QLocale().decimalPoint().at(0).unicode(); }
char32_t TLXQtMView::ThousandSeparator() const { return QLocale().groupSeparator().at(0).unicode(); }

std::string TLXQtMView::FormatDate(double days, bool withTime) const {
  // Day 25569 is 1 January 1970 when counting from 30 December 1899, the base ParseShortDate uses.
  // A value of 25570.5 is 1.5 days later, or 129600000 ms.
  const qint64 ms = qint64((days - 25569.0) * 86400000.0);
  const QDateTime dt = QDateTime::fromMSecsSinceEpoch(ms);
  const QLocale l;
  return (withTime ? l.toString(dt, QLocale::ShortFormat) : l.toString(dt.date(), QLocale::ShortFormat)).toStdString();
}

int TLXQtMView::Compare(const std::string& a, const std::string& b, bool caseSensitive, bool natural) const {
  // The collator is shared and keeps its settings, so both are set for each comparison. Natural
  // order puts "img2" before "img10".
  fCollator.setCaseSensitivity(caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
  fCollator.setNumericMode(natural);
  const int r = fCollator.compare(QString::fromStdString(a), QString::fromStdString(b));
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

QImage TLXQtMView::Grab() {
  const qreal dpr = devicePixelRatioF();
  // The image is sized in device pixels and then told its ratio, so the core still paints in
  // logical ones: a 200 by 100 client area at ratio 2 gives 400 by 200.
  QImage img(QSize(ClientWidth(), ClientHeight()) * dpr, QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(dpr);
  img.fill(Qt::white);
  QPainter p(&img);
  QtCanvas c(p, this, font());
  fCore->Paint(c, LXRect(0, 0, ClientWidth(), ClientHeight()));
  // The painter must let go of the image before it is returned.
  p.end();
  return img;
}

void TLXQtMView::paintEvent(QPaintEvent* e) {
  QPainter p(viewport());
  QtCanvas c(p, this, font());
  const QRect r = e->rect();
  // QRect's right() and bottom() are inclusive: 100 pixels from 0 end at 99, and adding 1 gives
  // the exclusive edge the core expects.
  fCore->Paint(c, LXRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1));
}

void TLXQtMView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  fCore->Resize();
}

// The base class is not called, so Qt moves nothing by itself; the core gets the new bar positions
// and scrolls. An axis already at the core's position sends no command.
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

int ModBits(Qt::KeyboardModifiers m) {
  return (m & Qt::ShiftModifier ? lxssShift : 0) | (m & Qt::ControlModifier ? lxssCtrl : 0) |
         (m & Qt::AltModifier ? lxssAlt : 0);
}

// Qt keys to the view's key codes; 0 for keys the view does not know.
int KeyCode(int k) {
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return '0' + (k - Qt::Key_0);
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return 'A' + (k - Qt::Key_A);
  switch (k) {
    case Qt::Key_Backspace: return lxkBack;
    case Qt::Key_Tab: return lxkTab;
    case Qt::Key_Return: case Qt::Key_Enter: return lxkReturn;
    case Qt::Key_Escape: return lxkEscape;
    case Qt::Key_Space: return lxkSpace;
    case Qt::Key_PageUp: return lxkPageUp;
    case Qt::Key_PageDown: return lxkPageDown;
    case Qt::Key_End: return lxkEnd;
    case Qt::Key_Home: return lxkHome;
    case Qt::Key_Left: return lxkLeft;
    case Qt::Key_Up: return lxkUp;
    case Qt::Key_Right: return lxkRight;
    case Qt::Key_Down: return lxkDown;
    case Qt::Key_Insert: return lxkInsert;
    case Qt::Key_Delete: return lxkDelete;
    case Qt::Key_F2: return lxkF2;
    // Plus shares a key with the equals sign on many keyboards, so both count as the plus key,
    // with or without Shift.
    case Qt::Key_Plus: case Qt::Key_Equal: return lxkPlus;
    case Qt::Key_Minus: return lxkMinus;
    default: return 0;
  }
}

// The caption editor's filter: characters a file name cannot hold are taken out of every change,
// typed or pasted, with a beep.
class FileNameValidator : public QValidator {
public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override {
    QString kept;
    kept.reserve(input.size());
    int removedBefore = 0;
    for (int i = 0; i < input.size(); ++i) {
      if (LXIsFileNameCharRefused(input[i].unicode())) {
        if (i < pos) ++removedBefore;
        continue;
      }
      kept += input[i];
    }
    if (kept.size() != input.size()) {
      QApplication::beep();
      input = kept;
      // Only characters removed before the cursor move it: at position 5 with two refused ones
      // before it, it lands on 3.
      pos -= removedBefore;
    }
    // Returning Invalid would make the line edit reject the whole change, losing the good
    // characters of a paste.
    return Acceptable;
  }
};

// When f throws, the results it was to fill keep the values the caller gave them, which is why
// callers start from false.
template <class F>
void Guarded(F&& f) {
  // Handlers of the core may throw on misuse; an event handler must not let that reach Qt.
  try {
    f();
  } catch (const std::exception&) {
  }
}
}  // namespace

void TLXQtMView::mousePressEvent(QMouseEvent* e) {
  // Stored before the core is called, since the core can ask for Buttons() while handling the
  // press. The pressed button is already included.
  fButtons = e->buttons();
  const QPoint p = e->position().toPoint();
  Guarded([&] { fCore->MouseDown(ButtonBit(e->button()), ModBits(e->modifiers()), p.x(), p.y()); });
}

void TLXQtMView::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  Guarded([&] { fCore->MouseMove(ModBits(e->modifiers()), p.x(), p.y()); });
}

void TLXQtMView::mouseReleaseEvent(QMouseEvent* e) {
  // The released button is no longer in this set, so Buttons() reports what is still held.
  fButtons = e->buttons();
  const QPoint p = e->position().toPoint();
  Guarded([&] { fCore->MouseUp(ButtonBit(e->button()), ModBits(e->modifiers()), p.x(), p.y()); });
}

void TLXQtMView::mouseDoubleClickEvent(QMouseEvent* e) {
  fButtons = e->buttons();
  const QPoint p = e->position().toPoint();
  Guarded([&] { fCore->DoubleClick(ButtonBit(e->button()), ModBits(e->modifiers()), p.x(), p.y()); });
}

void TLXQtMView::keyPressEvent(QKeyEvent* e) {
  const int key = KeyCode(e->key());
  bool used = false;
  // An unknown key, or a handler that throws, leaves used false and the key goes on to the base
  // class.
  if (key) Guarded([&] { used = fCore->KeyDown(key, ModBits(e->modifiers())); });
  if (used) e->accept();
  else QAbstractScrollArea::keyPressEvent(e);
}

void TLXQtMView::keyReleaseEvent(QKeyEvent* e) {
  const int key = KeyCode(e->key());
  if (key) Guarded([&] { fCore->KeyUp(key, ModBits(e->modifiers())); });
  QAbstractScrollArea::keyReleaseEvent(e);
}

void TLXQtMView::contextMenuEvent(QContextMenuEvent* e) {
  // A right click reaches this through the viewport (viewportEvent) in its coordinates; the
  // menu key comes to the scroll area itself.
  QPoint p = fContextFromViewport ? e->pos() : viewport()->mapFrom(this, e->pos());
  if (e->reason() == QContextMenuEvent::Keyboard) {
    // The menu key has no point of its own: the current entry's menu, at its cell when shown.
    const TLumivexMView& m = *fCore;
    const int sel = m.SelectedImage();
    if (sel >= 0 && m.GetImageVisibility(sel) > 0) {
      const TLXPoint c = m.ThumbSizeInfo(itsCell);
      // Subtracting the scroll position gives viewport coordinates, and half a cell reaches its
      // middle: an image at 500 with the view at 450 and a cell of 120 gives 110.
      p = QPoint(m.ImageX(sel) - m.ViewX() + c.X / 2, m.ImageY(sel) - m.ViewY() + c.Y / 2);
      // The middle of a partly visible cell can lie outside the viewport, so the point is pulled
      // back to its edge.
      p = QPoint(std::clamp(p.x(), 0, viewport()->width() - 1), std::clamp(p.y(), 0, viewport()->height() - 1));
    } else {
      p = QPoint(0, 0);
    }
  }
  bool shown = false;
  Guarded([&] { shown = fCore->ContextPopup(p.x(), p.y()); });
  if (shown) e->accept();
  else e->ignore();
}

void TLXQtMView::leaveEvent(QEvent*) { fCore->MouseLeave(); }

void TLXQtMView::wheelEvent(QWheelEvent* e) {
  const QPoint p = e->position().toPoint();
  Guarded([&] { fCore->MouseWheel(e->angleDelta().y(), ModBits(e->modifiers()), p.x(), p.y()); });
  // Accepted even if the core did nothing, so a surrounding scroll area does not scroll too.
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

// Asks for the icon of the file itself when it exists, then tries the theme, then the style.
// Returns false, with no icon delivered, if size is below 1 or an allocation fails.
bool TLXQtMView::FileIcon(const std::string& fileName, bool isFolder, int size, TLXBitmap& out) const {
  const QFileInfo fi(QString::fromStdString(fileName));
  QIcon icon;
  if (fi.exists()) icon = fIconProvider.icon(fi);
  if (icon.isNull()) icon = QIcon::fromTheme(isFolder ? "folder" : "text-x-generic");
  // The offscreen platform may have no icon theme: the style's own icons always exist.
  if (icon.isNull()) icon = style()->standardIcon(isFolder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
  if (icon.isNull() || size < 1) return false;
  // The image can differ in size from the request, so the bitmap follows the image. The format is
  // not premultiplied, so colour and alpha can be stored apart.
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

bool TLXQtMView::viewportEvent(QEvent* e) {
  if (e->type() == QEvent::ContextMenu) {
    // The scroll area passes it on to contextMenuEvent, or, under a custom policy, to the
    // application's customContextMenuRequested.
    fContextFromViewport = true;
    // The base class calls contextMenuEvent before it returns, so the flag is set for just that
    // call and tells it which coordinates it has.
    const bool r = QAbstractScrollArea::viewportEvent(e);
    fContextFromViewport = false;
    return r;
  }
  if (e->type() == QEvent::ToolTip) {
    auto* h = static_cast<QHelpEvent*>(e);
    TLumivexMView& m = *fCore;
    if (m.ShowHint && !m.Hint.empty())
      QToolTip::showText(h->globalPos(), QString::fromStdString(m.Hint), viewport(), QRect(), 10000);
    else QToolTip::hideText();
    // Reported as handled even without a hint, so Qt does no tooltip processing of its own.
    return true;
  }
  return QAbstractScrollArea::viewportEvent(e);
}

// ---- interaction services for the core ----

std::string TLXQtMView::UpperCase(const std::string& s) const {
  // Unicode rules apply, so the result can be longer than the input: "ß" becomes "SS".
  return QString::fromUtf8(s.data(), (qsizetype)s.size()).toUpper().toStdString();
}

bool TLXQtMView::ParseShortDate(const std::string& s, double& days) const {
  const QDate d = QLocale().toDate(QString::fromStdString(s).trimmed(), QLocale::ShortFormat);
  if (!d.isValid()) return false;
  // Whole days since 30 December 1899, so 1 January 1900 gives 2. On a failed parse days is left
  // untouched.
  days = (double)QDate(1899, 12, 30).daysTo(d);
  return true;
}

TLXPoint TLXQtMView::CursorPos() const {
  // During a drag the point comes from the last drag event instead of the global cursor.
  if (fInDrag) return {fDragPos.x(), fDragPos.y()};
  const QPoint p = viewport()->mapFromGlobal(QCursor::pos());
  return {p.x(), p.y()};
}

int TLXQtMView::DoubleClickInterval() const { return QApplication::doubleClickInterval(); }
void TLXQtMView::CancelHint() { QToolTip::hideText(); }

void TLXQtMView::SetCursor(TLXCursorKind kind) {
  switch (kind) {
    case lxcrHSplit: viewport()->setCursor(Qt::SplitHCursor); break;
    case lxcrHand: viewport()->setCursor(Qt::PointingHandCursor); break;
    default: viewport()->unsetCursor(); break;
  }
}

void TLXQtMView::Beep(TLXBeepKind) { QApplication::beep(); }

void TLXQtMView::TakeFocus() {
  if (focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
}

void TLXQtMView::ShowTextEditor(const TLXTextEditorRequest& r) {
  if (!fEditor) {
    fEditor = new QLineEdit(viewport());
    fEditor->setFrame(true);
    fEditor->installEventFilter(this);
  }
  fEditor->setValidator(r.FileNameOnly ? new FileNameValidator(fEditor) : nullptr);
  fEditor->setFont(LXToQFont(r.Font, font()));
  // Placed after the font is set, because the editor's minimum height comes from its size hint,
  // which depends on the font.
  PlaceEditor(r.Rect);
  fEditor->setText(QString::fromUtf8(r.Text.data(), (qsizetype)r.Text.size()));
  // Must follow setText, which drops any selection.
  fEditor->setSelection(r.SelStart, r.SelLength);
  fEditor->show();
  fEditor->setFocus(Qt::OtherFocusReason);
}

std::string TLXQtMView::TextEditorText() const { return fEditor ? fEditor->text().toStdString() : std::string(); }

void TLXQtMView::HideTextEditor() {
  if (!fEditor) return;
  QLineEdit* ed = fEditor;
  // Cleared before hiding: hiding can move the focus, and whatever that sets off must no longer
  // find an editor.
  fEditor = nullptr;
  ed->removeEventFilter(this);
  ed->hide();
  ed->deleteLater();  // it may be the sender of the key event being handled
}

bool TLXQtMView::eventFilter(QObject* watched, QEvent* e) {
  if (watched == fEditor && (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)) {
    const int k = static_cast<QKeyEvent*>(e)->key();
    const bool enter = k == Qt::Key_Return || k == Qt::Key_Enter, esc = k == Qt::Key_Escape, tab = k == Qt::Key_Tab;
    if (!enter && !esc && !tab) return false;
    // The editor closes on the release, not the press, so the release does not land in the view
    // once it has the focus again. Escape passes false; Enter and Tab pass true.
    if (e->type() == QEvent::KeyRelease) Guarded([&] { fCore->HideTextEditor(!esc); });
    return true;
  }
  return QAbstractScrollArea::eventFilter(watched, e);
}

QMimeData* TLXQtMView::MakeDragData() {
  auto* m = new QMimeData;
  // The data is this view's address followed by the selected indexes, separated by spaces, such as
  // "1234 0 5". FromSelf compares the first field to recognise the view's own drags.
  QByteArray b = QByteArray::number((qulonglong)(quintptr)this);
  for (int i : fCore->MultiSelectedImagesList()) b += ' ' + QByteArray::number(i);
  m->setData(kDragMimeType, b);
  return m;
}

bool TLXQtMView::FromSelf(const QMimeData* m) const {
  if (!m || !m->hasFormat(kDragMimeType)) return false;
  const QByteArray b = m->data(kDragMimeType);
  return b.split(' ').value(0).toULongLong() == (qulonglong)(quintptr)this;
}

// Returns true as soon as the drag is scheduled, before it has started; fInDrag refuses a second
// one until DragEnded is about to be called.
bool TLXQtMView::BeginDrag() {
  if (fInDrag) return false;
  fInDrag = true;
  fDragPos = viewport()->mapFromGlobal(QCursor::pos());
  // The drag runs its own event loop: it starts from the event loop, with no handler of the core
  // on the stack, and the view may be gone when it returns.
  QTimer::singleShot(0, this, [this] {
    // Turns null if the view is destroyed during exec, after which no member may be touched.
    const QPointer<TLXQtMView> self(this);
    auto* drag = new QDrag(this);
    drag->setMimeData(MakeDragData());
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    if (!self) return;
    fInDrag = false;
    // The release that ended the drag did not come through mouseReleaseEvent, so the buttons are
    // read afresh.
    fButtons = QGuiApplication::mouseButtons();
    Guarded([&] { fCore->DragEnded(); });
  });
  return true;
}

void TLXQtMView::EndDrag() {
  // Cancelling makes exec return, and the code after it resets the state and tells the core.
  if (fInDrag) QDrag::cancel();
}

namespace {
// Submenus are filled by recursion with the same context, so the connections end when that object
// is destroyed.
void AddMenuItems(QMenu* menu, const TLXMViewMenuItems& items, QObject* context) {
  for (const TLXMViewMenuItem& it : items) {
    if (it.IsSeparator()) {
      menu->addSeparator();
      continue;
    }
    const QString caption = QString::fromStdString(it.Caption);
    const QIcon icon = it.IconName.empty() ? QIcon() : QIcon::fromTheme(QString::fromStdString(it.IconName));
    if (!it.Items.empty()) {
      QMenu* sub = menu->addMenu(icon, caption);
      sub->setEnabled(it.Enabled);
      AddMenuItems(sub, it.Items, context);
      continue;
    }
    // The text after a tab is the menu's shortcut column; the view handles the keys itself.
    QAction* a = menu->addAction(it.ShortcutText.empty() ? caption : caption + '\t' + QString::fromStdString(it.ShortcutText));
    a->setIcon(icon);
    a->setEnabled(it.Enabled);
    a->setCheckable(it.Checkable);
    a->setChecked(it.Checked);
    // The action is copied into the closure, because the menu is still open after PopupMenu
    // returns and items may be gone by then.
    if (it.Action) QObject::connect(a, &QAction::triggered, context, [fn = it.Action] { Guarded(fn); });
  }
}
}  // namespace

bool TLXQtMView::PopupMenu(TLXMPopupMode kind, int idx, const TLXMViewMenuItems& items, int x, int y) {
  const QPoint global = viewport()->mapToGlobal(QPoint(x, y));
  // An installed handler replaces the built-in menu entirely, and its result is returned as it is.
  if (OnPopupMenu) return OnPopupMenu(kind, idx, global);
  // A new menu replaces the previous one; it is the view's child, so it goes with the view.
  if (fPopup) fPopup->deleteLater();
  fPopup = new QMenu(this);
  AddMenuItems(fPopup, items, fPopup);
  if (fPopup->isEmpty()) return false;
  fPopup->popup(global);  // not exec(): no nested event loop under the core's handler
  return true;
}

void TLXQtMView::PlaceEditor(const TLXRect& r) {
  // A narrow or low cell still gets a usable editor: a rectangle 10 wide becomes 20, and the
  // height never falls below the line edit's own hint.
  fEditor->setGeometry(r.Left, r.Top, std::max(20, r.Width()), std::max(fEditor->sizeHint().height(), r.Height()));
}

void TLXQtMView::MoveTextEditor(const TLXRect& r) {
  if (fEditor) PlaceEditor(r);
}

bool TLXQtMView::event(QEvent* e) {
  const bool r = QAbstractScrollArea::event(e);
  // A move to a screen of another density: display thumbnails are made again (the core notices
  // the new ratio), and an open caption editor closes.
  if (e->type() == QEvent::ScreenChangeInternal && fCore) Guarded([&] { fCore->Resize(); });
  return r;
}

// Entering is the first move over the view.
void TLXQtMView::dragEnterEvent(QDragEnterEvent* e) { dragMoveEvent(e); }

void TLXQtMView::dragMoveEvent(QDragMoveEvent* e) {
  const QPoint p = e->position().toPoint();
  // Stored before the core is called, so CursorPos gives the current point if the core asks during
  // DragOver.
  fDragPos = p;
  bool accept = false;
  Guarded([&] { fCore->DragOver(p.x(), p.y(), FromSelf(e->mimeData()), accept); });
  // Kept for dropEvent, which refuses a drop the last move did not accept. A throw in DragOver
  // leaves it false.
  fDragAccepted = accept;
  if (accept) e->acceptProposedAction();
  else e->ignore();
}

void TLXQtMView::dragLeaveEvent(QDragLeaveEvent*) {
  fDragAccepted = false;
  Guarded([&] { fCore->DragLeave(); });
}

void TLXQtMView::dropEvent(QDropEvent* e) {
  const QPoint p = e->position().toPoint();
  if (!fDragAccepted) {
    e->ignore();
    return;
  }
  fDragAccepted = false;
  Guarded([&] { fCore->DragDrop(p.x(), p.y(), FromSelf(e->mimeData())); });
  e->acceptProposedAction();
}
