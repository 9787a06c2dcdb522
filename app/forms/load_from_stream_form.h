#pragma once
// TFormLoadFromStream: shows what a stream command loaded, each image captioned with its file,
// frame number, size and bit depth.
#include "app/forms/option_form.h"

class TFormLoadFromStream : public TLXOptionForm {
  Q_OBJECT
public:
  explicit TFormLoadFromStream(QWidget* owner = nullptr);
  // Captions every image from its parameters (also run when the form is shown).
  void CaptionImages();
  TLXQtMView* LumivexMView1 = nullptr;

protected:
  void showEvent(QShowEvent* e) override;
};
