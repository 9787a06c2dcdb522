/*
 * Offers the message languages as radio buttons and converts between button ids and language
 * values. SetLanguage remembers the value it was given, and Language falls back to it while no
 * button is checked, so a language without a button survives the dialog unchanged.
 */
#include "app/forms/msg_language_form.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

TFormMsgLanguage::TFormMsgLanguage(QWidget* owner) : TLXOptionForm(owner, "MsgLanguage", 203, 450, false) {
  setObjectName("FormMsgLanguage");
  auto* lay = new QVBoxLayout(Body());
  auto* g = new QGroupBox("Language", Body());
  g->setObjectName("Language1");
  auto* gl = new QVBoxLayout(g);
  gl->setSpacing(0);
  Language1 = new QButtonGroup(this);
  // The order must match the enum up to Hungarian, since the index is cast to the language.
  const char* names[kEntries] = {"System", "English", "Italian", "German", "Spanish", "French", "Portuguese",
                                 "Greek", "Russian", "Dutch", "Swedish", "Polish", "Japanese", "Czech",
                                 "Finnish", "Farsi", "Chinese", "ChineseTraditional", "Danish", "Turkish",
                                 "Korean", "Hungarian", "User"};
  for (int i = 0; i < kEntries; ++i) {
    auto* r = new QRadioButton(names[i], g);
    Language1->addButton(r, i);
    gl->addWidget(r);
  }
  lay->addWidget(g);
  AddButton("Ok", Accepted, "Ok1");
  AddButton("Cancel", Rejected, "Cancel1");
}

int TFormMsgLanguage::LanguageEntry(TMsgLanguage lang) {
  if (lang >= msSystem && lang <= msHungarian) return int(lang);
  return lang == msUser ? kEntries - 1 : -1;
}

TMsgLanguage TFormMsgLanguage::EntryLanguage(int entry, TMsgLanguage fallback) {
  // The last entry is excluded here: a plain cast would turn entry 22 into msArabic instead of
  // msUser, which is 26.
  if (entry >= 0 && entry < kEntries - 1) return TMsgLanguage(entry);
  return entry == kEntries - 1 ? msUser : fallback;
}

void TFormMsgLanguage::SetLanguage(TMsgLanguage lang) {
  fPreset = lang;
  const int e = LanguageEntry(lang);
  if (e >= 0) {
    Language1->button(e)->setChecked(true);
  } else if (Language1->checkedButton()) {
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // for a moment.
    Language1->setExclusive(false);
    Language1->checkedButton()->setChecked(false);
    Language1->setExclusive(true);
  }
}

// checkedId() is -1 with no button checked, which makes EntryLanguage return the preset, for
// example msArabic.
TMsgLanguage TFormMsgLanguage::Language() const { return EntryLanguage(Language1->checkedId(), fPreset); }
