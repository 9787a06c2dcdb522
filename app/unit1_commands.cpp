// The command framework of TForm1: the drop-downs built from the registered tables, the one
// wrapper every command runs in, and the helpers the tables share.
#include "app/unit1.h"

#include "app/action_names.h"

#include "mview/qt/qt_mview.h"
#include "pack/imageview.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QMenu>
#include <QToolButton>
#include <optional>

// Turns the registered command tables into menu items and button actions, and runs each of them
// through one wrapper. BuildCommands stores every row and connects its action to RunCommand, which
// applies the row's flags, calls the handler, reports exceptions and refreshes the controls. The
// wait cursor lives as long as its object, so it also goes away when a handler throws. The helpers
// at the end talk to the user through Prompts(), which SetPrompts can replace.
TLXWaitCursor::TLXWaitCursor() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  fSet = true;
}

TLXWaitCursor::~TLXWaitCursor() {
  // Escape may already have restored every cursor.
  if (fSet && QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

namespace {
// Command and BuildCommands must form the same key. A button's own action has an empty caption, so
// its key ends in a slash, as in "1/Select/".
QString CommandKey(int bar, const QString& menu, const QString& caption) {
  return QString::number(bar) + "/" + menu + "/" + caption;
}
}  // namespace

// Null is ignored, because Prompts() dereferences the pointer unchecked.
void TForm1::SetPrompts(std::unique_ptr<TLXPrompts> p) {
  if (p) fPrompts = std::move(p);
}

QAction* TForm1::Command(int bar, const QString& menu, const QString& caption) const {
  auto it = fCommands.find(CommandKey(bar, menu, caption));
  return it == fCommands.end() ? nullptr : it->second;
}

void TForm1::BuildCommands() {
  fViewPopup = new QMenu(this);
  fViewPopup->setObjectName(kViewPopup);
  TLXActionNames names;
  for (auto table : LXCommandTables()) {
    for (TLXCommand& row : table()) {
      QMenu* menu = nullptr;
      QToolButton* button = nullptr;
      // Bar 0 stands for the two context menus; other numbers name a tool bar button and its
      // drop-down.
      if (row.Bar == 0) {
        menu = row.Menu == kViewPopup ? fViewPopup : row.Menu == kPreviewPopup ? PopupMenuPreview1 : nullptr;
      } else {
        button = ToolButton(row.Bar, row.Menu);
        menu = button ? button->menu() : nullptr;
      }
      if (!menu) {
        qWarning("command '%s' names no menu '%s' on bar %d", qPrintable(row.Caption), qPrintable(row.Menu), row.Bar);
        continue;
      }
      // Separators leave the loop here, so they get no stored row, action or key.
      if (row.Caption == "-") {
        menu->addSeparator();
        continue;
      }
      // Each row gets its own heap object because the lambda below keeps the pointer c; it stays
      // valid when the vector grows. The row is moved from here on, so only c may be read.
      fCommandRows.push_back(std::make_unique<TLXCommand>(std::move(row)));
      const TLXCommand* c = fCommandRows.back().get();
      QAction* a;
      if (c->Caption.isEmpty() && button) {
        a = new QAction(button->text(), button);
        button->setDefaultAction(a);
      } else {
        QString text = c->Caption;
        // Qt takes a single & as a mnemonic mark, so "A & B" is passed as "A && B". The change is
        // made on a copy, as the key needs the plain caption.
        a = menu->addAction(text.replace('&', "&&"));
      }
      a->setObjectName(names.Next(c->Bar, c->Menu, c->Caption, button ? button->text() : QString()));
      a->setCheckable(c->Flags & cfCheckable);
      connect(a, &QAction::triggered, this, [this, c, a] { RunCommand(*c, a); });
      // emplace keeps the first entry, so with a repeated key Command() finds the earlier action.
      fCommands.emplace(CommandKey(c->Bar, c->Menu, c->Caption), a);
    }
  }
  // A button with its own action drops its list down from the arrow; one with nothing to list
  // is a plain button.
  for (auto& [key, b] : fButtons) {
    if (!b->defaultAction()) continue;
    // The recent menus keep their arrow even when they hold no entries at this point.
    const bool recent = b->menu() == PopupMenuMostRecentFiles1 || b->menu() == PopupMenuMostRecentFolders1;
    if (recent || (b->menu() && !b->menu()->actions().isEmpty())) {
      b->setPopupMode(QToolButton::MenuButtonPopup);
    } else {
      b->setPopupMode(QToolButton::DelayedPopup);
      b->setMenu(nullptr);
    }
  }
  ThumbView->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ThumbView, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { fViewPopup->popup(ThumbView->mapToGlobal(pos)); });
}

void TForm1::RunCommand(const TLXCommand& c, QAction* action) {
  // One command at a time: a command that pumps events (progress) must not be entered again
  // by a click meanwhile. Escape goes through the key preview, not through here.
  if (fBusy) return;
  // Resets the state on every way out, exceptions included. It is destroyed last, so further
  // commands stay locked out during the error message and the refresh too.
  struct Reset {
    TForm1* f;
    ~Reset() {
      f->fBusy = false;
      f->fCurrentAction = nullptr;
    }
  } reset{this};
  fBusy = true;
  fCurrentAction = action;
  QString error;
  {
    // The inner block ends the wait cursor before the error message below is shown.
    std::optional<TLXWaitCursor> wait;
    if (c.Flags & cfWait) wait.emplace();
    try {
      if (c.Flags & cfNotImpl)
        NotImplemented();
      else if ((c.Flags & cfSel) && !SelectionGuard())
        ;
      else if (c.Handler)
        c.Handler(*this);
    } catch (const std::exception& e) {
      error = QString::fromUtf8(e.what());
    } catch (...) {
      error = "Unknown error.";
    }
  }
  if (!error.isEmpty()) Prompts().Message(lxmiError, "Error", error);
  // The refresh also follows a failed command, which may have changed part of the state before it
  // threw.
  if (c.Flags & cfUpdate) {
    try {
      UpdateControls();
      UpdateStatusBar();
    } catch (const std::exception& e) {
      Prompts().Message(lxmiError, "Error", QString::fromUtf8(e.what()));
    }
  }
}

void TForm1::Info(const QString& text, const QString& title) { Prompts().Message(lxmiInformation, title, text); }

void TForm1::Warn(const QString& text, const QString& title) { Prompts().Message(lxmiWarning, title, text); }

// With five images the indexes 0 to 4 pass; -1 and 5 bring the warning.
bool TForm1::SelectionGuard() {
  const int sel = MView().SelectedImage();
  if (sel >= 0 && sel < MView().ImageCount()) return true;
  Warn("Please make a selection.");
  return false;
}

void TForm1::NotImplemented() { Warn("Not implemented.", "Not Implemented"); }

// value is assigned only after all checks, so a false result leaves it as it was. Blanks around
// the number are accepted, and both limits are inclusive.
bool TForm1::QueryValue(const QString& caption, const QString& prompt, int& value, int min, int max) {
  const std::optional<QString> text = Prompts().InputQuery(caption, prompt, QString::number(value));
  if (!text) return false;
  bool ok = false;
  const int v = text->trimmed().toInt(&ok);
  if (!ok) {
    Prompts().Message(lxmiError, "Error", "'" + *text + "' is not a valid integer value.");
    return false;
  }
  if (v < min || v > max) {
    Warn(QString("The value must be between %1 and %2.").arg(min).arg(max));
    return false;
  }
  value = v;
  return true;
}

// Red sits in the lowest byte: 0x0080FF gives red 255, green 128, blue 0. The result is packed the
// same way, and Cancel leaves chosen untouched.
bool TForm1::ChooseColor(quint32 current, quint32& chosen) {
  // System colours (clWindow...) become their RGB first.
  const quint32 rgb = ThumbView ? ThumbView->ResolveColor(current) : current & 0xFFFFFF;
  const QColor initial(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
  const std::optional<QColor> c = Prompts().ChooseColor(initial, "Color");
  if (!c) return false;
  chosen = quint32(c->red()) | (quint32(c->green()) << 8) | (quint32(c->blue()) << 16);
  return true;
}

int TForm1::ShowModalForm(QDialog& d) { return ModalHook ? ModalHook(d) : d.exec(); }

bool TForm1::Execute(TLXFileDialog& dialog) {
  return Prompts().FileDialog(dialog, UseLXWin7FileDialogs1 && UseLXWin7FileDialogs1->isChecked());
}
