// The one list of command tables. Each group's file defines its function; add yours to both
// lists below (one line each).
#include "app/commands.h"

TLXCommandTable FileCommands();
TLXCommandTable FormatCommands();
TLXCommandTable GridCommands();
// The property tour (app/cmd_tour_*.cpp).
TLXCommandTable TourDisplayCommands();
TLXCommandTable TourEditingCommands();
TLXCommandTable TourAccessCommands();
TLXCommandTable TourInfoCommands();
TLXCommandTable TourThumbnailCommands();
TLXCommandTable TourIOCommands();
TLXCommandTable TourSelectionCommands();
TLXCommandTable TourInteractionCommands();
TLXCommandTable TourAnimationCommands();
TLXCommandTable TourOtherCommands();
// Editing, printing, scanning and capture (app/cmd_edit.cpp, app/cmd_engine*.cpp).
TLXCommandTable EditCommands();
TLXCommandTable EngineCommands();
TLXCommandTable PrintCommands();
TLXCommandTable AcquireCommands();

const std::vector<TLXCommandTable (*)()>& LXCommandTables() {
  static const std::vector<TLXCommandTable (*)()> tables = {
      &FileCommands,
      &FormatCommands,
      &GridCommands,
      &TourDisplayCommands,
      &TourEditingCommands,
      &TourAccessCommands,
      &TourInfoCommands,
      &TourThumbnailCommands,
      &TourIOCommands,
      &TourSelectionCommands,
      &TourInteractionCommands,
      &TourAnimationCommands,
      &TourOtherCommands,
      &EditCommands,
      &AcquireCommands,
      &EngineCommands,
      &PrintCommands,
  };
  return tables;
}
