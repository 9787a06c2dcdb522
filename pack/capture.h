#pragma once
// Screen capture: the desktop, the foreground window with its frame, or its client area,
// optionally with an arrow cursor drawn where the mouse is. On X11 the foreground window is
// the window manager's active window; elsewhere there is none.
#include <QImage>
#include <cstdint>
#include <functional>
#include <string>

class QObject;
class TLXBitmap;

enum TLXCaptureSource { lxcsDesktop = 0, lxcsForegroundWindow = 1, lxcsForegroundClient = 2 };

// The root window, the window manager's check window and the active window (0 when unknown).
struct TLXWindowHandles {
  uint32_t Desktop = 0, Shell = 0, Foreground = 0;
};
TLXWindowHandles LXWindowHandles();

// Captures into out (lx24RGB); false with a reason when the source is not there (no active
// window, no screen).
bool LXCaptureFromScreen(TLXBitmap& out, TLXCaptureSource source, bool drawCursor, std::string* error = nullptr);
// The arrow drawn for the cursor option, with its tip at (x, y).
void LXDrawArrowCursor(QImage& img, int x, int y);

// Runs fn after delayMs (clamped to 0 .. 5000) through the event loop, never blocking it;
// nothing runs once context is gone.
void LXAfterDelay(QObject* context, int delayMs, std::function<void()> fn);
