#pragma once
// TFormPresetThumbnailFrame: picks one of the preset frames, or "Normal", and the colours of the
// selected and unselected frame. Every change acts on the target view at once.
#include "app/forms/option_form.h"

#include <functional>

class QComboBox;
class TLXColorBox;

class TFormPresetThumbnailFrame : public TLXOptionForm {
  Q_OBJECT
public:
  explicit TFormPresetThumbnailFrame(TLXQtMView* target, QWidget* owner = nullptr);
  // Presets the list without acting on the view.
  void SetPresetIndex(int index);
  // Told the index (0-4) each time the list changes the view.
  std::function<void(int preset)> OnPresetChanged;

  QComboBox* PresetFrameIndex1 = nullptr;  // "Rounded Frame" ... "Normal"
  TLXColorBox* SelectedColor1 = nullptr;
  TLXColorBox* UnselectedColor1 = nullptr;

  void PresetFrameIndex1Change();
  void ColorChange();

private:
  TLXQtMView* fTarget;
  bool fPresetting = false;
};
