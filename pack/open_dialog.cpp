/*
 * Runs the open and save file dialogs through one shared routine. The options give a filter
 * string, which is split into Qt name filters, and the chosen paths come back as a single string,
 * empty when the dialog is cancelled.
 */
#include "pack/open_dialog.h"

#include <QFileDialog>
#include <QStringList>

namespace {
// Names and patterns alternate: "A|*.a|B|*.b" gives two entries. A last part without a partner is
// dropped, and empty text gives no entries.
std::vector<TLXFilterEntry> parsePairs(const std::string& text) {
  std::vector<TLXFilterEntry> out;
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || text[i] == '|') {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  for (size_t i = 0; i + 1 < parts.size(); i += 2) out.push_back({parts[i], parts[i + 1]});
  return out;
}
}  // namespace

// A filter given by the caller replaces the built list of formats; the extended filters are used
// in both cases.
QString LXPictureDialogFilter(bool saveDialog, const TLXPictureDialogOptions& o) {
  std::vector<TLXFilterEntry> list;
  if (!o.Filter.empty()) {
    list = parsePairs(o.Filter);
    for (auto& e : parsePairs(o.ExtendedFilters)) list.push_back(e);
  } else {
    list = BuildDialogFilterList(saveDialog, o.ShowFormats, o.LimitToFileType > 0 ? o.LimitToFileType : 0, 0,
                                 o.ExtendedFilters);
  }
  return QString::fromStdString(LXToQtFilter(list));
}

static QString run(QWidget* parent, const TLXPictureDialogOptions& o, bool save) {
  QFileDialog dlg(parent, o.Title.isEmpty() ? (save ? QStringLiteral("Save") : QStringLiteral("Open")) : o.Title,
                  o.InitialDir);
  dlg.setObjectName(save ? QStringLiteral("LXSaveDialog") : QStringLiteral("LXOpenDialog"));
  dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // MultiSelect counts only when opening.
  dlg.setFileMode(save ? QFileDialog::AnyFile : o.MultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  if (save && !o.OverwritePrompt) dlg.setOption(QFileDialog::DontConfirmOverwrite);
  const QStringList filters = LXPictureDialogFilter(save, o).split(QStringLiteral(";;"), Qt::SkipEmptyParts);
  dlg.setNameFilters(filters);
  // The index counts from 1; 0 or a number past the end leaves the dialog's own choice.
  if (o.FilterIndex > 0 && o.FilterIndex <= filters.size()) dlg.selectNameFilter(filters[o.FilterIndex - 1]);
  if (!o.InitialFileName.isEmpty()) dlg.selectFile(o.InitialFileName);
  if (dlg.exec() != QDialog::Accepted) return {};
  // Several files are joined with '|', so the caller has to split the result.
  return dlg.selectedFiles().join(QLatin1Char('|'));
}

QString LXExecuteOpenDialog(QWidget* parent, const TLXPictureDialogOptions& o) { return run(parent, o, false); }
QString LXExecuteSaveDialog(QWidget* parent, const TLXPictureDialogOptions& o) { return run(parent, o, true); }
