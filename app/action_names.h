#pragma once
// Object names of the command actions, so that tests and scripts find an item by its name
// (findChild<QAction*>("SaveAs1")). The commands whose handlers carry a name get that name;
// every other item is named after its caption with the first free number ("ImageCount1",
// "N32Bit1" for a caption that starts with a digit), in the order the items are built.
#include <QString>
#include <set>

class TLXActionNames {
public:
  TLXActionNames();
  // The name of the item `caption` of drop-down `menu` on tool bar `bar` (an empty caption is
  // the button's own click; `buttonText` then stands for the caption).
  QString Next(int bar, const QString& menu, const QString& caption, const QString& buttonText);

private:
  std::set<QString> fTaken;
};
