/*
 * Builds the dialog that tries scroll-bar settings: each choice goes straight to the sandbox view
 * through the two handlers connected in the constructor.
 */
#include "app/forms/scroll_bars_form.h"

#include "mview/qt/qt_mview.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

TFormScrollbars::TFormScrollbars(QWidget* owner) : TLXOptionForm(owner, "ScrollBars", 369, 548, false) {
  setObjectName("FormScrollbars");
  auto* lay = new QVBoxLayout(Body());
  auto* gv = new QGroupBox("LumivexMView", Body());
  auto* gvl = new QVBoxLayout(gv);
  LumivexMView1 = LXCreateSandboxView(gv, lxsdStandard);
  gvl->addWidget(LumivexMView1);
  lay->addWidget(gv, 1);
  ScrollBarsGroup1 = new QGroupBox("Scrollbars", Body());
  ScrollBarsGroup1->setObjectName("ScrollBars1");
  auto* gl = new QHBoxLayout(ScrollBarsGroup1);
  ScrollBars1 = new QButtonGroup(this);
  const char* names[] = {"None", "Horizontal", "Vertical", "Both"};
  // The button id doubles as the TLXScrollStyle value the click handler casts to, so the order of
  // the names must follow that enum.
  for (int i = 0; i < 4; ++i) {
    auto* r = new QRadioButton(names[i], ScrollBarsGroup1);
    ScrollBars1->addButton(r, i);
    gl->addWidget(r);
  }
  // idClicked reports user clicks only, so this initial check sends nothing to the sandbox.
  ScrollBars1->button(ssBoth)->setChecked(true);
  lay->addWidget(ScrollBarsGroup1);
  ScrollBarsAlwaysVisible1 = new QCheckBox("ScrollBarsAlwaysVisible", Body());
  ScrollBarsAlwaysVisible1->setObjectName("ScrollBarsAlwaysVisible1");
  lay->addWidget(ScrollBarsAlwaysVisible1);
  connect(ScrollBars1, &QButtonGroup::idClicked, this,
          [this](int id) { LumivexMView1->MView().SetScrollBars(TLXScrollStyle(id)); });
  connect(ScrollBarsAlwaysVisible1, &QCheckBox::toggled, this, [this](bool on) {
    // The always-visible mode greys out the style choice; the checked style stays and can be
    // changed again once the box is off.
    ScrollBarsGroup1->setEnabled(!on);
    LumivexMView1->MView().SetScrollBarsAlwaysVisible(on);
  });
  AddButton("Ok", Accepted, "Ok1");
}
