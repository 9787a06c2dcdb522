#pragma once
// TFormSelectImages: a list of image indexes to select, such as "1,3,5".
#include "app/forms/option_form.h"

#include <vector>

class QLineEdit;

class TFormSelectImages : public TLXOptionForm {
  Q_OBJECT
public:
  explicit TFormSelectImages(QWidget* owner = nullptr);
  QLineEdit* Edit1 = nullptr;
};

// Splits at ",", trims each piece and drops empty ones; pieces that are no integer are left
// out and returned in `bad`.
std::vector<int> LXParseIndexList(const QString& text, QStringList* bad = nullptr);
