/*
 * Builds a small Ok/Cancel dialog around one combo box, which is read and preset directly.
 */
#include "app/forms/display_mode_form.h"

#include <QComboBox>
#include <QGroupBox>
#include <QVBoxLayout>

TFormDisplayMode::TFormDisplayMode(QWidget* owner) : TLXOptionForm(owner, "DisplayMode", 229, 115, false) {
  setObjectName("FormDisplayMode");
  auto* lay = new QVBoxLayout(Body());
  auto* g = new QGroupBox("DisplayMode", Body());
  auto* gl = new QVBoxLayout(g);
  DisplayMode1 = new QComboBox(g);
  DisplayMode1->setObjectName("DisplayMode1");
  // The list position is the mode value, so new texts must follow the order of the modes.
  DisplayMode1->addItems({"Grid", "Single"});
  gl->addWidget(DisplayMode1);
  lay->addWidget(g);
  AddButton("Ok", Accepted, "Ok1");
  AddButton("Cancel", Rejected, "Cancel1");
}
