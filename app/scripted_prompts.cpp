// The scripted prompts of the tests.
#include "app/scripted_prompts.h"

// Takes the oldest answer. A used-up script gives the same invalid QVariant as a queued Cancel(),
// so callers need only one test for both.
QVariant TLXScriptedPrompts::Next() {
  if (fScript.empty()) return {};
  QVariant v = fScript.front();
  fScript.pop_front();
  return v;
}

int TLXScriptedPrompts::Count(const QString& kind, const QString& title, const QString& text) const {
  int n = 0;
  for (const Record& r : Records)
    if (r.Kind == kind && (title.isEmpty() || r.Title == title) && (text.isEmpty() || r.Text == text)) ++n;
  return n;
}

QStringList TLXScriptedPrompts::Messages() const {
  QStringList out;
  for (const Record& r : Records) out << r.Kind + ": " + r.Title + ": " + r.Text;
  return out;
}

TLXAnswer TLXScriptedPrompts::Message(TLXMsgIcon icon, const QString& title, const QString& text, TLXButtons buttons) {
  // Indexed by the icon, so the order must follow TLXMsgIcon.
  static const char* kinds[] = {"information", "warning", "error", "question"};
  Records.push_back({kinds[icon], title, text, {}});
  // A plain box takes nothing from the script; queue answers only for boxes that offer a choice.
  if (buttons == lxbOk) return lxaOk;
  const QVariant v = Next();
  // Only an int, as queued by Answer(), counts. Another entry is used up all the same and gives No
  // for lxbYesNo, otherwise Cancel.
  if (v.typeId() == QMetaType::Int) return TLXAnswer(v.toInt());
  return buttons == lxbYesNo ? lxaNo : lxaCancel;
}

bool TLXScriptedPrompts::FileDialog(TLXFileDialog& d, bool) {
  // Copies d before the answer is written into it, so the record shows the settings as asked.
  Records.push_back({d.DialogKind == TLXFileDialog::fdSave ? "save" : "open", d.Title, d.Filter, d});
  const QVariant v = Next();
  // An invalid entry converts to an empty list and so cancels, leaving d unchanged.
  const QStringList names = v.toStringList();
  if (names.isEmpty() || names.front().isEmpty()) return false;
  d.Files = d.MultiSelect ? names : QStringList{names.front()};
  d.FileName = names.front();
  return true;
}

std::optional<QString> TLXScriptedPrompts::InputQuery(const QString& caption, const QString& prompt,
                                                      const QString& value) {
  Records.push_back({"input", caption, prompt, {}});
  Records.back().Dialog.FileName = value;  // the prefilled value, for checks
  const QVariant v = Next();
  if (!v.isValid()) return std::nullopt;
  return v.toString();
}

std::optional<QColor> TLXScriptedPrompts::ChooseColor(const QColor& initial, const QString& title) {
  Records.push_back({"color", title, initial.name(), {}});
  const QVariant v = Next();
  if (!v.isValid()) return std::nullopt;
  return v.value<QColor>();
}

QString TLXScriptedPrompts::ChooseFolder(const QString& title, const QString& startFolder) {
  Records.push_back({"folder", title, startFolder, {}});
  // An invalid entry converts to the empty string, which means Cancel here.
  return Next().toString();
}
