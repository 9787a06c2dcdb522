/*
 * Grabs the screen or the active X11 window into a TLXBitmap. LXCaptureFromScreen takes the window
 * ids from LXWindowHandles, which reads them from properties of the root window, then turns the
 * chosen area into a pixmap, an image and at last a bitmap. The origin of that area is kept along
 * the way, because the cursor is drawn relative to it. The X11 helpers need a live connection, so
 * a null one from x11() has to be caught before they are called.
 */
#include "pack/capture.h"
#include "model/bitmap.h"
#include "pack/qimage_convert.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <xcb/xcb.h>

namespace {
// Qt owns the connection, so callers must not close it.
xcb_connection_t* x11() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return nullptr;
  if (auto* native = app->nativeInterface<QNativeInterface::QX11Application>()) return native->connection();
  return nullptr;
}

xcb_window_t rootOf(xcb_connection_t* c) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
  return it.rem ? xcb_window_t(it.data->root) : xcb_window_t(0);
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  // The 1 asks only for an existing atom: a name nobody has registered gives XCB_ATOM_NONE instead
  // of creating one.
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
  free(r);
  return a;
}

// A WINDOW property of w holding one window id (0 when absent).
uint32_t windowProperty(xcb_connection_t* c, xcb_window_t w, const char* name) {
  const xcb_atom_t a = atom(c, name);
  if (a == XCB_ATOM_NONE) return 0;
  xcb_get_property_reply_t* r =
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, a, XCB_ATOM_WINDOW, 0, 1), nullptr);
  uint32_t v = 0;
  // A missing property still gets a reply, only without a value, so type, format and length are
  // checked before the read.
  if (r && r->type == XCB_ATOM_WINDOW && r->format == 32 && xcb_get_property_value_length(r) >= 4)
    v = *static_cast<uint32_t*>(xcb_get_property_value(r));
  free(r);
  return v;
}

// The top-level ancestor of w (the child of the root: the frame when a manager reparents).
xcb_window_t frameOf(xcb_connection_t* c, xcb_window_t w, xcb_window_t root) {
  // Climbs one parent per pass. For a client inside a frame, the first pass moves to the frame and
  // the second returns it, since its parent is the root. The guard ends the climb after 64 levels.
  for (int guard = 0; w && guard < 64; ++guard) {
    xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    if (!t) return w;
    const xcb_window_t parent = t->parent;
    free(t);
    if (parent == root || parent == 0) return w;
    w = parent;
  }
  return w;
}

QPoint originOf(xcb_connection_t* c, xcb_window_t w, xcb_window_t root) {
  xcb_translate_coordinates_reply_t* r =
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr);
  QPoint p = r ? QPoint(r->dst_x, r->dst_y) : QPoint();
  free(r);
  return p;
}
}  // namespace

TLXWindowHandles LXWindowHandles() {
  TLXWindowHandles h;
  xcb_connection_t* c = x11();
  if (!c) return h;
  h.Desktop = rootOf(c);
  h.Shell = windowProperty(c, h.Desktop, "_NET_SUPPORTING_WM_CHECK");
  h.Foreground = windowProperty(c, h.Desktop, "_NET_ACTIVE_WINDOW");
  return h;
}

void LXDrawArrowCursor(QImage& img, int x, int y) {
  QPainterPath arrow;
  const QPointF pts[] = {{0, 0}, {0, 17}, {4, 13}, {7, 20}, {10, 19}, {7, 12}, {12, 12}};
  arrow.moveTo(pts[0]);
  for (const QPointF& p : pts) arrow.lineTo(p);
  arrow.closeSubpath();
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(x, y);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::white);
  p.drawPath(arrow);
}

bool LXCaptureFromScreen(TLXBitmap& out, TLXCaptureSource source, bool drawCursor, std::string* error) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) {
    if (error) *error = "no screen";
    return false;
  }
  QPixmap pm;
  QPoint origin = screen->geometry().topLeft();
  if (source == lxcsDesktop) {
    pm = screen->grabWindow(0);
  } else {
    xcb_connection_t* c = x11();
    const TLXWindowHandles h = LXWindowHandles();
    if (!c || h.Foreground == 0) {
      if (error) *error = "There is no active window.";
      return false;
    }
    const xcb_window_t w = source == lxcsForegroundWindow ? frameOf(c, h.Foreground, h.Desktop) : h.Foreground;
    origin = originOf(c, w, h.Desktop);
    pm = screen->grabWindow(WId(w));
  }
  QImage img = pm.toImage().convertToFormat(QImage::Format_RGB32);
  // A failed grab gives a null pixmap, which stays null through both conversions, so one test
  // covers them all.
  if (img.isNull()) {
    if (error) *error = "the screen could not be read";
    return false;
  }
  if (drawCursor) {
    // From screen to image position: a cursor at (500, 300) with an origin of (400, 250) gives
    // (100, 50).
    const QPoint at = QCursor::pos(screen) - origin;
    if (QRect(QPoint(), img.size()).contains(at)) LXDrawArrowCursor(img, at.x(), at.y());
  }
  return LXQImageToBitmap(img, out);
}

void LXAfterDelay(QObject* context, int delayMs, std::function<void()> fn) {
  // Even a delay of 0 goes through the event loop, so fn does not run inside this call.
  QTimer::singleShot(std::clamp(delayMs, 0, 5000), context, std::move(fn));
}
