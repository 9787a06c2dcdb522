/*
 * Gives each command item an object name, either from a fixed table or by building one from the
 * caption and a counter. The constructor first puts the table's names into the set of taken names,
 * so a built name never collides with one of them. Built names depend on which names went before,
 * so a change in the order of the calls to Next can renumber items that tests look up.
 */
#include "app/action_names.h"

#include "app/commands.h"

namespace {
struct TFixedName {
  int bar;
  const char* menu;
  const char* caption;
  const char* name;
};

// The items named after their handlers (Clear1Click -> "Clear1").
constexpr TFixedName kFixed[] = {
    {1, "File", "Clear", "Clear1"},
    {1, "File", "Open", "Open1"},
    {2, "Append", "", "Append1"},
    {1, "File", "Folder", "Folder1"},
    {1, "File", "Fill", "FillFromDirectory1"},
    {3, "Input/Output", "FillFromDirectory", "FillFromDirectory2"},
    {0, kViewPopup, "Delete", "Delete1"},
    {1, "File", "Save", "Save1"},
    {1, "File", "SaveAs", "SaveAs1"},
    {0, kPreviewPopup, "SaveAs", "SaveAs3"},
    {0, kPreviewPopup, "Clear", "Clear4"},
    {2, "Save Pages", "", "SavePages1"},
    {1, "File", "Save SnapShot", "SaveSnapshot1"},
    {1, "File", "Load SnapShot", "LoadSnapshot1"},
    {5, "Generic input/output", "LoadFromURL", "LoadFromURL1"},
    {5, "Generic input/output", "LoadFromStream", "LoadFromStream1"},
    {3, "Thumbnail Grid", "", "ThumbnailGrid1"},
    {6, "Vertical Grid", "", "VerticalGrid1"},
    {6, "Thumbnail Vertical Grid", "", "ThumbnailVerticalGrid1"},
    {6, "Video", "", "Video1"},
    {4, "Convert", "32-Bit", "N32Bit1"},
};

QString Base(const QString& caption) {
  QString n;
  // Only ASCII letters and digits stay: "32-Bit" becomes "32Bit" here and "N32Bit" below.
  for (QChar c : caption)
    if (c.isLetterOrNumber() && c.unicode() < 128) n += c;
  if (n.isEmpty()) n = "MenuItem";
  if (n[0].isDigit()) n.prepend('N');
  return n;
}
}  // namespace

TLXActionNames::TLXActionNames() {
  for (const TFixedName& f : kFixed) fTaken.insert(f.name);
}

QString TLXActionNames::Next(int bar, const QString& menu, const QString& caption, const QString& buttonText) {
  for (const TFixedName& f : kFixed)
    if (f.bar == bar && menu == f.menu && caption == f.caption) return f.name;
  const QString base = Base(caption.isEmpty() ? buttonText : caption);
  // With Clear1 and Clear4 taken by the table, further "Clear" items get Clear2, Clear3 and then
  // Clear5.
  for (int k = 1;; ++k) {
    const QString name = base + QString::number(k);
    if (fTaken.insert(name).second) return name;
  }
}
