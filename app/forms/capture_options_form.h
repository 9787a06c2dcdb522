#pragma once
// TFormCaptureOptions: what to capture from the screen, after which delay, with or without cursor.
#include "app/forms/option_form.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QSpinBox;

class TFormCaptureOptions : public TLXOptionForm {
  Q_OBJECT
public:
  explicit TFormCaptureOptions(QWidget* owner = nullptr);
  // 0 desktop, 1 foreground window, 2 its client area.
  int CaptureSource() const;
  void SetCaptureSource(int i);
  // Milliseconds, 0 to 5000.
  int Delay() const;
  bool ShowCursor() const;

  QButtonGroup* CaptureSource1 = nullptr;
  QSpinBox* Delay1 = nullptr;
  QCheckBox* ShowCursor1 = nullptr;
  QLabel* Label1 = nullptr;
};
