/*
 * Builds a small frameless, fixed-size notice with one bold centred line on a raised panel; it has
 * no buttons, so the code that shows it must also close it.
 */
#include "app/forms/info_form.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

TFormInfo::TFormInfo(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName("FormInfo");
  setModal(false);
  QFont f("Tahoma");
  f.setPointSize(8);
  setFont(f);
  setFixedSize(216, 101);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  auto* panel = new QFrame(this);
  panel->setObjectName("Panel1");
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Raised);
  QPalette pal = panel->palette();
  // Auto-fill paints with the Window role, so the button colour is put there.
  pal.setColor(QPalette::Window, pal.color(QPalette::Button));
  panel->setPalette(pal);
  panel->setAutoFillBackground(true);
  auto* pl = new QVBoxLayout(panel);
  Label1 = new QLabel("Getting Scanner Information", panel);
  Label1->setObjectName("Label1");
  Label1->setAlignment(Qt::AlignCenter);
  QFont bf = Label1->font();
  bf.setBold(true);
  Label1->setFont(bf);
  pl->addWidget(Label1);
  lay->addWidget(panel);
}
