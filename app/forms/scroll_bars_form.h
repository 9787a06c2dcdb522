#pragma once
// TFormScrollbars: tries the scroll-bar settings on a sandbox holding copies of the main view's
// images. Nothing is taken back.
#include "app/forms/option_form.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;

class TFormScrollbars : public TLXOptionForm {
  Q_OBJECT
public:
  explicit TFormScrollbars(QWidget* owner = nullptr);
  TLXQtMView* LumivexMView1 = nullptr;
  QGroupBox* ScrollBarsGroup1 = nullptr;
  QButtonGroup* ScrollBars1 = nullptr;  // "None", "Horizontal", "Vertical", "Both"
  QCheckBox* ScrollBarsAlwaysVisible1 = nullptr;
};
