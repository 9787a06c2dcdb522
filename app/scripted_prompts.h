#pragma once
// TLXScriptedPrompts: answers the application's questions from a script and records every
// question (kind, title, text) so that tests can check the exact texts. Install it with
// TForm1::SetPrompts. With the script used up, questions get the "cancel" answer.
//
//   auto* p = new TLXScriptedPrompts;   form.SetPrompts(std::unique_ptr<TLXPrompts>(p));
//   p->Files({"/tmp/a.tif"});           // next file dialog chooses a.tif (empty list = Cancel)
//   p->Answer(lxaYes);                  // next question box answers Yes
//   p->Text("5");                       // next input query answers "5" (Cancel(): cancels)
//   form.Command(2, "Open")->trigger();
//   p->Asked("warning", "Warning", "Please make a selection.")
#include "app/prompts.h"
#include <QVariant>
#include <deque>
#include <vector>

class TLXScriptedPrompts : public TLXPrompts {
public:
  struct Record {
    QString Kind;   // "information", "warning", "error", "question", "open", "save", "input", "color",
                    // "folder", "beep"
    QString Title;  // box title, dialog title, input caption
    QString Text;   // box text, input prompt, dialog filter
    TLXFileDialog Dialog;  // for "open" and "save": the dialog's settings as shown
  };

  void Files(const QStringList& names) { fScript.push_back(names); }
  void File(const QString& name) { fScript.push_back(QStringList{name}); }
  void Answer(TLXAnswer a) { fScript.push_back(int(a)); }
  void Text(const QString& s) { fScript.push_back(s); }
  void Color(const QColor& c) { fScript.push_back(c); }
  void Folder(const QString& f) { fScript.push_back(f); }
  void Cancel() { fScript.push_back(QVariant()); }
  bool ScriptDone() const { return fScript.empty(); }

  std::vector<Record> Records;
  // The number of records of that kind, title and text (empty title/text match any).
  int Count(const QString& kind, const QString& title = {}, const QString& text = {}) const;
  bool Asked(const QString& kind, const QString& title = {}, const QString& text = {}) const {
    return Count(kind, title, text) > 0;
  }
  // Texts of the message boxes, in order (for diagnostics).
  QStringList Messages() const;
  void ClearRecords() { Records.clear(); }

  TLXAnswer Message(TLXMsgIcon icon, const QString& title, const QString& text, TLXButtons buttons) override;
  bool FileDialog(TLXFileDialog& d, bool nativeStyle) override;
  std::optional<QString> InputQuery(const QString& caption, const QString& prompt, const QString& value) override;
  std::optional<QColor> ChooseColor(const QColor& initial, const QString& title) override;
  QString ChooseFolder(const QString& title, const QString& startFolder) override;
  void Beep() override { Records.push_back({"beep", {}, {}, {}}); }

private:
  QVariant Next();
  std::deque<QVariant> fScript;
};
