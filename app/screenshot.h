#pragma once
// Screenshots of a top-level window: its contents under a title strip with its caption, since
// a virtual X server has no window manager to draw one.
#include <QImage>
#include <QString>

class QWidget;

QImage LXWindowShot(QWidget* window);
// Writes the shot as PNG through a temporary file; false with a reason in error on failure.
bool LXSaveWindowShot(QWidget* window, const QString& fileName, QString* error);
