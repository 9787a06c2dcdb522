#pragma once
// The engine's open and save picture dialogs over QFileDialog, with the format registry's
// filter list.
#include "io/dialog_filter.h"
#include <QString>

class QWidget;

struct TLXPictureDialogOptions {
  QString InitialDir, InitialFileName, Title;
  bool AlwaysAnimate = false;  // no animated preview here: kept for callers
  int FilterIndex = 0;         // 0: the first entry
  std::string ExtendedFilters;  // "Desc|masks|..." added at the end
  std::string Filter;           // replaces the registry's list when not empty ("Desc|masks|...")
  bool MultiSelect = false;
  bool OverwritePrompt = true;  // save dialog
  TIOFileType DefaultFileType = -1, LimitToFileType = -1;
  TLXShowFormats ShowFormats = lxsfImagesOnly;
};

// The Qt filter text the dialog shows for these options.
QString LXPictureDialogFilter(bool saveDialog, const TLXPictureDialogOptions& o);
// The chosen name (multi-select: the names joined by "|"); empty when cancelled.
QString LXExecuteOpenDialog(QWidget* parent, const TLXPictureDialogOptions& o);
QString LXExecuteSaveDialog(QWidget* parent, const TLXPictureDialogOptions& o);
