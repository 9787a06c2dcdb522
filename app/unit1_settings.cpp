// TForm1: the settings file (window geometry and state, the two recent lists) and the
// recent-list drop-downs.
#include "app/unit1.h"

#include "platform/ini.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

namespace {
constexpr const char* kMainForm = "Main Form";
constexpr const char* kRecentFiles = "MostRecentFiles";
constexpr const char* kRecentFolders = "MostRecentFolders";
// Larger stored sizes are taken as damage, not as a window.
constexpr int kMaxStoredSize = 32767;

std::string Std(const QString& s) { return s.toStdString(); }
}  // namespace

QRect TForm1::ValidGeometry(const QRect& stored) const {
  QRect r = stored;
  if (r.width() <= 0 || r.height() <= 0 || r.width() > kMaxStoredSize || r.height() > kMaxStoredSize)
    r.setSize(QSize(kDesignWidth, kDesignHeight));
  r.setWidth(std::max(r.width(), std::max(kMinWidth, minimumWidth())));
  r.setHeight(std::max(r.height(), minimumHeight()));
  // A window that would lie (almost) entirely off every screen is centred on the primary one.
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (screens.isEmpty()) return r;
  for (QScreen* s : screens) {
    const QRect vis = s->availableGeometry().intersected(r);
    if (vis.width() >= 100 && vis.height() >= 50) return r;
  }
  r.moveCenter(QGuiApplication::primaryScreen()->availableGeometry().center());
  return r;
}

void TForm1::ReadSettings(const QString& fileName) {
  TLXIniFile ini(Std(fileName));
  const QRect cur = geometry();
  const int w = ini.ReadInteger(kMainForm, "Width", cur.width());
  const int h = ini.ReadInteger(kMainForm, "Height", cur.height());
  const int l = ini.ReadInteger(kMainForm, "Left", cur.left());
  const int t = ini.ReadInteger(kMainForm, "Top", cur.top());
  setGeometry(ValidGeometry(QRect(l, t, w, h)));
  switch (ini.ReadInteger(kMainForm, "State", 0)) {
    case 1:
      fShowMinimizedPending = true;
      break;
    case 2:
      setWindowState(windowState() | Qt::WindowMaximized);
      break;
    default:
      setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
      break;
  }
  ReadMostRecentList(ini, kRecentFiles, AMostRecentFiles);
  ReadMostRecentList(ini, kRecentFolders, AMostRecentFolders);
}

void TForm1::WriteSettings(const QString& fileName) {
  TLXIniFile ini(Std(fileName));
  QRect r = normalGeometry();
  if (!r.isValid()) r = geometry();
  ini.WriteInteger(kMainForm, "Width", r.width());
  ini.WriteInteger(kMainForm, "Height", r.height());
  ini.WriteInteger(kMainForm, "Left", r.left());
  ini.WriteInteger(kMainForm, "Top", r.top());
  const int state = isMinimized() ? 1 : isMaximized() ? 2 : 0;
  ini.WriteInteger(kMainForm, "State", state);
  WriteMostRecentList(ini, kRecentFiles, AMostRecentFiles);
  WriteMostRecentList(ini, kRecentFolders, AMostRecentFolders);
  std::string err;
  if (!ini.UpdateFile(&err)) qWarning("Settings not saved: %s", err.c_str());
}

void TForm1::ReadMostRecentList(const TLXIniFile& ini, const QString& section, QStringList& list) {
  list.clear();
  const std::string sec = Std(section);
  for (int k = 1; k <= kMostRecentRead; ++k) {
    const std::string v = ini.ReadString(sec, std::to_string(k));
    if (v.empty()) break;
    const QString entry = QString::fromStdString(v);
    if (!list.contains(entry)) list.append(entry);
  }
}

void TForm1::WriteMostRecentList(TLXIniFile& ini, const QString& section, const QStringList& list) {
  const std::string sec = Std(section);
  ini.EraseSection(sec);
  // Entries that cannot be one INI line (a line break in a file name) are left out, and the
  // keys stay without gaps so that nothing after them is lost at the next start.
  int key = 1;
  for (const QString& e : list)
    if (ini.WriteString(sec, std::to_string(key), Std(e))) ++key;
}

void TForm1::ReadMostRecentList(const QString& fileName, const QString& section, QStringList& list) {
  ReadMostRecentList(TLXIniFile(Std(fileName)), section, list);
}

void TForm1::WriteMostRecentList(const QString& fileName, const QString& section, const QStringList& list) {
  TLXIniFile ini(Std(fileName));
  WriteMostRecentList(ini, section, list);
  std::string err;
  if (!ini.UpdateFile(&err)) qWarning("Settings not saved: %s", err.c_str());
}

bool TForm1::AddMostRecentFile(const QString& path) {
  if (path.isEmpty() || AMostRecentFiles.contains(path)) return false;
  AMostRecentFiles.append(path);
  return true;
}

bool TForm1::AddMostRecentFolder(const QString& folder) {
  if (folder.isEmpty() || AMostRecentFolders.contains(folder)) return false;
  AMostRecentFolders.append(folder);
  return true;
}

void TForm1::RebuildRecentMenu(QMenu* menu, QStringList& list, void (TForm1::*clicked)(const QString&),
                               TForm1* self) {
  menu->clear();
  if (list.isEmpty()) return;
  for (qsizetype i = 0; i < list.size(); ++i) {
    // '&' would become a hot-key marker and a tab a shortcut column; the path itself travels
    // in the action's data, never read back from the caption.
    QString caption = list[i];
    caption.replace('&', "&&").replace('\t', ' ');
    QAction* a = menu->addAction(caption);
    a->setData(list[i]);
    a->setProperty("Tag", int(i));
    const QString path = list[i];
    QObject::connect(a, &QAction::triggered, self, [self, clicked, path] { (self->*clicked)(path); });
  }
  menu->addSeparator();
  QAction* clear = menu->addAction("Clear Recent");
  clear->setObjectName("ClearRecent");
  QObject::connect(clear, &QAction::triggered, self, [&list] { list.clear(); });
}

void TForm1::PopupMenuMostRecentFiles1Popup() {
  RebuildRecentMenu(PopupMenuMostRecentFiles1, AMostRecentFiles, &TForm1::MostRecentFileClicked, this);
}

void TForm1::PopupMenuMostRecentFolders1Popup() {
  RebuildRecentMenu(PopupMenuMostRecentFolders1, AMostRecentFolders, &TForm1::MostRecentFolderClicked, this);
}
