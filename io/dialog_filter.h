#pragma once
// Filter lists of the open and save picture dialogs, as a neutral list plus two text forms:
// the "Desc|masks|Desc|masks" form and the Qt form "Desc (*.a *.b);;Desc (*.c)".
#include "io/file_formats.h"
#include <string>
#include <vector>

enum TLXShowFormats {
  lxsfImagesAndVideos = 0, lxsfImagesOnly = 1, lxsfVideosOnly = 2, lxsfAllOnly = 3, lxsfLayerFormatsOnly = 4,
  lxsfLayerFormatsPriority = 5, lxsfMultiImagesAndVideos = 6, lxsfMultiImagesOnly = 7
};

struct TLXFilterEntry {
  std::string Description;  // as shown: "JPEG Image (*.jpeg;*.jpg)"
  std::string Masks;        // as filtered: "*.jpeg;*.jpg;*.jpe;*.jif;*.jfif"
};

// extendedFilters: extra "Desc|masks|Desc|masks" pairs appended as they are.
std::vector<TLXFilterEntry> BuildDialogFilterList(bool saveDialog, TLXShowFormats show, TIOFileType selectedType = 0,
                                                 int maxMasksPerFormat = 0, const std::string& extendedFilters = {});
std::string LXToVclFilter(const std::vector<TLXFilterEntry>& entries);
std::string LXToQtFilter(const std::vector<TLXFilterEntry>& entries);
// The "|"-separated text of the pack's dialogs.
std::string BuildDialogFilter(bool saveDialog, TLXShowFormats show, TIOFileType selectedType = 0, int maxMasksPerFormat = 0,
                              const std::string& extendedFilters = {});

// Captions of the summary entries (English message table).
struct TLXFilterCaptions {
  std::string AllImages = "All Image Files", AllLayers = "All Layer Image Files", AllMulti = "All Multi-Image Files",
              AllVideos = "All Video Files", AllFiles = "All Files";
};
TLXFilterCaptions& LXFilterCaptions();
