/*
 * Tries store types on a sandbox view: a click sets the type there and updates the view, while
 * SetChoice and Choice work on the radio buttons alone.
 */
#include "app/forms/store_type_form.h"

#include "mview/qt/qt_mview.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

TFormStoreType::TFormStoreType(QWidget* owner) : TLXOptionForm(owner, "StoreType", 429, 552, false) {
  setObjectName("FormStoreType");
  auto* lay = new QVBoxLayout(Body());
  auto* gv = new QGroupBox("LumivexMView", Body());
  auto* gvl = new QVBoxLayout(gv);
  LumivexMView1 = LXCreateSandboxView(gv, lxsdStandard);
  gvl->addWidget(LumivexMView1);
  lay->addWidget(gv, 1);
  auto* g = new QGroupBox("Scrollbars", Body());
  g->setObjectName("StoreType1");
  auto* gl = new QHBoxLayout(g);
  StoreType1 = new QButtonGroup(this);
  const char* names[] = {"Normal", "Thumbnails"};
  for (int i = 0; i < 2; ++i) {
    auto* r = new QRadioButton(names[i], g);
    StoreType1->addButton(r, i);
    gl->addWidget(r);
  }
  StoreType1->button(1)->setChecked(true);
  lay->addWidget(g);
  // Only a user's click emits idClicked, which is why SetChoice can check a button without
  // changing the sandbox.
  connect(StoreType1, &QButtonGroup::idClicked, this, [this](int id) {
    LumivexMView1->MView().SetStoreType(TLXStoreType(id));
    LumivexMView1->MView().Update();
  });
  AddButton("Ok", Accepted, "Ok1");
  AddButton("Cancel", Rejected, "Cancel1");
}

void TFormStoreType::SetChoice(TLXStoreType t) {
  // The enum value serves as the button id, so only the two types that have a button may reach
  // button().
  if (t == lxtNormal || t == lxtThumb) {
    StoreType1->button(int(t))->setChecked(true);
  } else if (QAbstractButton* b = StoreType1->checkedButton()) {
    // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted for that
    // one step.
    StoreType1->setExclusive(false);
    b->setChecked(false);
    StoreType1->setExclusive(true);
  }
}

TLXStoreType TFormStoreType::Choice(TLXStoreType fallback) const {
  // checkedId() is -1 when SetChoice has cleared the group.
  const int id = StoreType1->checkedId();
  return id < 0 ? fallback : TLXStoreType(id);
}
