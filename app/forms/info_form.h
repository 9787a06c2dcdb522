#pragma once
// TFormInfo: the borderless notice shown while the acquisition devices are enumerated.
#include <QDialog>

class QLabel;

class TFormInfo : public QDialog {
  Q_OBJECT
public:
  explicit TFormInfo(QWidget* owner = nullptr);
  QLabel* Label1 = nullptr;
};
