// The one list of command tables. Each group's file defines its function; add yours to both
// lists below (one line each).
#include "app/commands.h"

TLXCommandTable FileCommands();
TLXCommandTable FormatCommands();

const std::vector<TLXCommandTable (*)()>& LXCommandTables() {
  static const std::vector<TLXCommandTable (*)()> tables = {
      &FileCommands,
      &FormatCommands,
  };
  return tables;
}
