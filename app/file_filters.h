#pragma once
// The dialog filters of the file commands ("desc|mask;mask|" form) and the filter index of a
// file type in the preview's save filter.
#include <QString>

// The long open filter; withPsd adds Open's PSD entries.
QString LXLongOpenFilter(bool withPsd);
QString LXPreviewSaveFilter();
QString LXVideoFilter();
QString LXSavePagesFilter();
// The graphic filter of every registered format (the picture dialogs' start-up filter).
QString LXGraphicFilter(bool saveDialog);
// Position (1-based) of a file type in the preview save filter; -1 when it is not there.
int FilterIndexOfType(int fileType);
