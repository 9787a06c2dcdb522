#pragma once
// TFormStoreType: tries the two store types on a sandbox holding copies of the main view's images.
#include "app/forms/option_form.h"
#include "mview/mview_types.h"

class QButtonGroup;

class TFormStoreType : public TLXOptionForm {
  Q_OBJECT
public:
  explicit TFormStoreType(QWidget* owner = nullptr);
  // Checks the entry of a store type (none for a type without entry) without touching the sandbox.
  void SetChoice(TLXStoreType t);
  // The chosen store type, or `fallback` when no entry is checked.
  TLXStoreType Choice(TLXStoreType fallback) const;

  TLXQtMView* LumivexMView1 = nullptr;
  QButtonGroup* StoreType1 = nullptr;  // "Normal" 0, "Thumbnails" 1
};
