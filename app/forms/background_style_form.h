#pragma once
// TFormBackgroundStyle: a list of the view's background styles. The list is not in the order of
// the style values, so entries map to styles through EntryStyle/StyleEntry.
#include "app/forms/option_form.h"
#include "mview/mview_types.h"

class QComboBox;

class TFormBackgroundStyle : public TLXOptionForm {
  Q_OBJECT
public:
  explicit TFormBackgroundStyle(QWidget* owner = nullptr);
  QComboBox* BackgroundStyle1 = nullptr;
  static constexpr int kEntries = 13;
  // The style an entry stands for.
  static TLXBackgroundStyle EntryStyle(int entry);
  // The entry of a style; -1 for styles without one (solid among them).
  static int StyleEntry(TLXBackgroundStyle style);
  // Selects the entry of a style (none for a style without entry).
  void SetStyle(TLXBackgroundStyle style);
  // The chosen style, or `fallback` when no entry is chosen.
  TLXBackgroundStyle Style(TLXBackgroundStyle fallback) const;
};
