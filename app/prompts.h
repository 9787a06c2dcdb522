#pragma once
// TLXPrompts: every question the application asks the user goes through this seam: file and
// folder dialogs, input queries, message boxes, colour choice and the warning beep.
// TLXQtPrompts shows Qt's dialogs; TLXScriptedPrompts (scripted_prompts.h) answers from a script
// in the tests and records what was asked.
#include <QColor>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

// A file dialog's settings. Like the original dialog objects they keep what the last command
// set, so one instance per dialog lives in the form. Filter uses the "desc|mask;mask|" form;
// FilterIndex is 1-based (an index past the end selects nothing).
struct TLXFileDialog {
  enum Kind { fdOpen, fdSave };
  Kind DialogKind = fdOpen;
  QString Filter;
  int FilterIndex = 1;
  QString DefaultExt;  // with or without the dot
  QString Title;
  QString FileName;    // proposed name in, chosen name out
  QString InitialDir;
  bool MultiSelect = false;
  bool OverwritePrompt = false;
  QStringList Files;   // chosen names (one unless MultiSelect)
};

// "desc|mask;mask|desc2|mask2|" -> {"desc (mask mask)", "desc2 (mask2)"}. Empty pairs (from "||")
// are skipped.
QStringList LXQtNameFilters(const QString& vclFilter);

enum TLXMsgIcon { lxmiInformation, lxmiWarning, lxmiError, lxmiQuestion };
enum TLXAnswer { lxaNone = 0, lxaOk, lxaCancel, lxaYes, lxaNo };
enum TLXButtons { lxbOk, lxbYesNo, lxbYesNoCancel, lxbOkCancel };

class TLXPrompts {
public:
  virtual ~TLXPrompts() = default;
  // A message box; returns the button pressed (lxaOk for a plain box).
  virtual TLXAnswer Message(TLXMsgIcon icon, const QString& title, const QString& text,
                            TLXButtons buttons = lxbOk) = 0;
  // Shows an open or save dialog; true when the user chose (d.FileName / d.Files set).
  virtual bool FileDialog(TLXFileDialog& d, bool nativeStyle) = 0;
  // Input query prefilled with `value`; nullopt on Cancel.
  virtual std::optional<QString> InputQuery(const QString& caption, const QString& prompt, const QString& value) = 0;
  virtual std::optional<QColor> ChooseColor(const QColor& initial, const QString& title) = 0;
  // A folder; empty on Cancel.
  virtual QString ChooseFolder(const QString& title, const QString& startFolder) = 0;
  virtual void Beep() = 0;
};

class TLXQtPrompts : public TLXPrompts {
public:
  explicit TLXQtPrompts(QWidget* parent) : fParent(parent) {}
  TLXAnswer Message(TLXMsgIcon icon, const QString& title, const QString& text, TLXButtons buttons) override;
  bool FileDialog(TLXFileDialog& d, bool nativeStyle) override;
  std::optional<QString> InputQuery(const QString& caption, const QString& prompt, const QString& value) override;
  std::optional<QColor> ChooseColor(const QColor& initial, const QString& title) override;
  QString ChooseFolder(const QString& title, const QString& startFolder) override;
  void Beep() override;

private:
  QWidget* fParent;
};
