#pragma once
// TFormDisplayMode: the view's display mode, grid or single image.
#include "app/forms/option_form.h"

class QComboBox;

class TFormDisplayMode : public TLXOptionForm {
  Q_OBJECT
public:
  explicit TFormDisplayMode(QWidget* owner = nullptr);
  QComboBox* DisplayMode1 = nullptr;  // index = mdGrid, mdSingle
};
