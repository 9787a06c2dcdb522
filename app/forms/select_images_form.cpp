/*
 * Builds a small dialog with one text field for image indexes and holds the parser that turns such
 * text into integers.
 */
#include "app/forms/select_images_form.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

TFormSelectImages::TFormSelectImages(QWidget* owner)
    : TLXOptionForm(owner, "Select Images", 421, 107, false, "Tahoma", 8) {
  setObjectName("FormSelectImages");
  auto* lay = new QVBoxLayout(Body());
  auto* g = new QGroupBox("Selections", Body());
  auto* gl = new QVBoxLayout(g);
  Edit1 = new QLineEdit("1,3,5", g);
  Edit1->setObjectName("Edit1");
  gl->addWidget(Edit1);
  lay->addWidget(g);
  AddButton("Ok", Accepted, "Ok1");
  AddButton("Cancel", Rejected, "Cancel1");
}

// For "1, x,,-2,1" the result is 1, -2, 1 and `bad` gets "x": order, duplicates and negative
// numbers are kept, so checking the range is left to the caller.
std::vector<int> LXParseIndexList(const QString& text, QStringList* bad) {
  std::vector<int> out;
  for (const QString& piece : text.split(',')) {
    const QString t = piece.trimmed();
    if (t.isEmpty()) continue;
    bool ok = false;
    const int v = t.toInt(&ok);
    if (ok) out.push_back(v);
    else if (bad) bad->append(t);
  }
  return out;
}
