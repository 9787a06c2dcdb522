#pragma once
// TFormMsgLanguage: the pack's message language. 23 entries stand for the 27 language values:
// entries 0-21 are values 0-21, the last entry "User" is msUser; the values between (Arabic,
// Serbian, Norwegian, Slovenian) have no entry and are kept when nothing is chosen.
#include "app/forms/option_form.h"

class QButtonGroup;

enum TMsgLanguage {
  msSystem, msEnglish, msItalian, msGerman, msSpanish, msFrench, msPortuguese, msGreek, msRussian, msDutch,
  msSwedish, msPolish, msJapanese, msCzech, msFinnish, msFarsi, msChinese, msChineseTraditional, msDanish,
  msTurkish, msKorean, msHungarian, msArabic, msSerbian, msNorwegian, msSlovenian, msUser
};

class TFormMsgLanguage : public TLXOptionForm {
  Q_OBJECT
public:
  explicit TFormMsgLanguage(QWidget* owner = nullptr);
  static constexpr int kEntries = 23;
  static int LanguageEntry(TMsgLanguage lang);  // -1: no entry
  static TMsgLanguage EntryLanguage(int entry, TMsgLanguage fallback);
  // Presets the group from a language; Language() gives the choice (the preset value when the
  // user chose nothing).
  void SetLanguage(TMsgLanguage lang);
  TMsgLanguage Language() const;

  QButtonGroup* Language1 = nullptr;

private:
  TMsgLanguage fPreset = msSystem;
};
