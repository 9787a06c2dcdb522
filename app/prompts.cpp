// The Qt side of the prompts seam.
#include "app/prompts.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>

// Splits at every '|', then reads the non-empty pieces two by two as description and masks.
// "TIFF|*.tif;*.tiff|All|*|" gives four pieces and so two filters, "TIFF (*.tif *.tiff)" and "All
// (*)".
QStringList LXQtNameFilters(const QString& vclFilter) {
  // Descriptions and masks are never empty, so empty pieces (from "||" or the final '|') are
  // dropped before pairing.
  QStringList parts;
  for (const QString& p : vclFilter.split('|'))
    if (!p.trimmed().isEmpty()) parts << p.trimmed();
  QStringList out;
  // The bound i + 1 keeps parts[i + 1] in range and drops a last description that has no masks:
  // "A|*.a|B" gives only "A (*.a)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList masks;
    for (const QString& m : parts[i + 1].split(';'))
      if (!m.trimmed().isEmpty()) masks << m.trimmed();
    // Qt takes the masks from the parentheses, separated by spaces, hence the change from ';'.
    out << parts[i] + " (" + masks.join(' ') + ")";
  }
  return out;
}

TLXAnswer TLXQtPrompts::Message(TLXMsgIcon icon, const QString& title, const QString& text, TLXButtons buttons) {
  QMessageBox box(fParent);
  box.setWindowTitle(title);
  box.setText(text);
  box.setIcon(icon == lxmiInformation ? QMessageBox::Information
              : icon == lxmiWarning   ? QMessageBox::Warning
              : icon == lxmiError     ? QMessageBox::Critical
                                      : QMessageBox::Question);
  switch (buttons) {
    case lxbOk: box.setStandardButtons(QMessageBox::Ok); break;
    case lxbYesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case lxbYesNoCancel: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
    case lxbOkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
  }
  // A result that is none of the four buttons counts as Ok for a plain box and as Cancel
  // otherwise, so a caller asking with lxbYesNo must also cope with lxaCancel.
  switch (box.exec()) {
    case QMessageBox::Yes: return lxaYes;
    case QMessageBox::No: return lxaNo;
    case QMessageBox::Cancel: return lxaCancel;
    case QMessageBox::Ok: return lxaOk;
    default: return buttons == lxbOk ? lxaOk : lxaCancel;
  }
}

// d carries the settings in and the choice out. It is written only after the user accepts, so a
// cancelled dialog leaves the name, files and filter index of the last command as they were.
bool TLXQtPrompts::FileDialog(TLXFileDialog& d, bool nativeStyle) {
  QFileDialog dlg(fParent, d.Title);
  if (!nativeStyle) dlg.setOption(QFileDialog::DontUseNativeDialog);
  const bool save = d.DialogKind == TLXFileDialog::fdSave;
  dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dlg.setFileMode(save ? QFileDialog::AnyFile : d.MultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  if (save && !d.OverwritePrompt) dlg.setOption(QFileDialog::DontConfirmOverwrite);
  const QStringList filters = LXQtNameFilters(d.Filter);
  if (!filters.isEmpty()) {
    dlg.setNameFilters(filters);
    // The index counts the filters left after empty pieces were dropped: 2 selects filters[1].
    // With 0 or an index past the end the dialog keeps its own initial choice.
    if (d.FilterIndex >= 1 && d.FilterIndex <= filters.size()) dlg.selectNameFilter(filters[d.FilterIndex - 1]);
  }
  QString ext = d.DefaultExt;
  // ".tif" becomes "tif"; a lone "." becomes empty and then sets no suffix.
  if (ext.startsWith('.')) ext.remove(0, 1);
  if (!ext.isEmpty()) dlg.setDefaultSuffix(ext);
  if (!d.InitialDir.isEmpty()) dlg.setDirectory(d.InitialDir);
  if (!d.FileName.isEmpty()) {
    const QFileInfo fi(d.FileName);
    // Comes after InitialDir on purpose: the folder of an absolute FileName wins over it. From a
    // relative name such as "sub/a.tif" only "a.tif" is proposed.
    if (fi.isAbsolute()) dlg.setDirectory(fi.absolutePath());
    dlg.selectFile(fi.fileName());
  }
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
  d.Files = dlg.selectedFiles();
  d.FileName = d.Files.front();
  // Back to the 1-based form for the next use of d. When the selected filter is not in the list,
  // as with no filters at all, k is -1 and the old index stays.
  const qsizetype k = filters.indexOf(dlg.selectedNameFilter());
  if (k >= 0) d.FilterIndex = int(k) + 1;
  return true;
}

std::optional<QString> TLXQtPrompts::InputQuery(const QString& caption, const QString& prompt, const QString& value) {
  bool ok = false;
  const QString s = QInputDialog::getText(fParent, caption, prompt, QLineEdit::Normal, value, &ok);
  // ok tells Cancel apart from an accepted empty text, which is returned as an empty string.
  if (!ok) return std::nullopt;
  return s;
}

std::optional<QColor> TLXQtPrompts::ChooseColor(const QColor& initial, const QString& title) {
  const QColor c = QColorDialog::getColor(initial, fParent, title);
  // QColorDialog reports Cancel as an invalid colour.
  if (!c.isValid()) return std::nullopt;
  return c;
}

QString TLXQtPrompts::ChooseFolder(const QString& title, const QString& startFolder) {
  return QFileDialog::getExistingDirectory(fParent, title, startFolder);
}

void TLXQtPrompts::Beep() { QApplication::beep(); }
