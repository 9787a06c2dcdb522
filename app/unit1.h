#pragma once
// TForm1: the main window of "LumivexMView From A To Z".
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QSlider;
class QSpinBox;
class QSplitter;
class QToolBar;
class QToolButton;
class TLXColorBox;
class TLXGradientBar;
class TLXIniFile;
class TLXStatusBar;
class TLumivexView;
class TLXQtMView;
class TLumivexMView;

// The record attached to an image as its user pointer.
struct TFileDataRecord {
  QString Description;
  quint8 ID = 0;
};

enum TPresetThumbnailFrame { lxRoundedFrame = 0, lxFilmStrip = 1, irSpiralNotebook = 2, lxPictureFrame = 3, lxNormal = 4 };

inline constexpr const char* kFormCaption = "LumivexMView From A To Z";

class TForm1 : public QMainWindow {
  Q_OBJECT
public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // Fields of the form.
  QString AIniFilename;
  bool AZoomTrackBarChanging = false;
  int AThumbWidth = 125;
  int AThumbHeight = 100;
  QStringList AMostRecentFiles;
  QStringList AMostRecentFolders;
  TFileDataRecord* AImageRecord = nullptr;
  QString AFolder;
  QString AFilename;
  TPresetThumbnailFrame APresetThumbnailFrame = lxNormal;

  // Tool bars 1..6 and their drop-down buttons, looked up by bar and caption (captions repeat
  // across bars: "Select" is on bars 1 and 2).
  QToolBar* ToolBar(int bar) const;
  QToolButton* ToolButton(int bar, const QString& caption) const;
  QMenu* DropDown(int bar, const QString& caption) const;
  QMenu* FileMenu() const { return DropDown(1, "File"); }

  // Controls named by the later commands.
  TLXGradientBar* AcquisitionBar = nullptr;
  QPushButton* AquireSource1 = nullptr;
  QLabel* TwainSourceLabel = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QComboBox* ComboBox2 = nullptr;
  QPushButton* Aquire1 = nullptr;
  QPushButton* Select1 = nullptr;
  TLXColorBox* ColorBox1 = nullptr;
  QPushButton* ExitButton1 = nullptr;

  TLXGradientBar* ThumbSizeBar = nullptr;
  QSpinBox* Columns1 = nullptr;
  QSpinBox* ThumbWidth2 = nullptr;
  QSpinBox* ThumbHeight2 = nullptr;
  QSpinBox* HorzBorder1 = nullptr;
  QSpinBox* VertBorder1 = nullptr;
  QCheckBox* UseLXWin7FileDialogs1 = nullptr;

  QSplitter* Splitter1 = nullptr;
  QWidget* LumivexMView1 = nullptr;  // placeholder until the thumbnail view is set in
  TLumivexView* LumivexView2 = nullptr;
  TLumivexView* LumivexView1 = nullptr;
  TLumivexView* LumivexView3 = nullptr;
  QMenu* PopupMenuPreview1 = nullptr;

  TLXGradientBar* BottomBar = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QSpinBox* FrameIndex1 = nullptr;
  QSlider* ZoomTrackBar1 = nullptr;
  QLabel* Percent1 = nullptr;
  QCheckBox* Fit1 = nullptr;
  QCheckBox* AlphaChannel1 = nullptr;
  QPushButton* ExitButton2 = nullptr;

  TLXStatusBar* StatusBar1 = nullptr;
  QMenu* PopupMenuMostRecentFiles1 = nullptr;
  QMenu* PopupMenuMostRecentFolders1 = nullptr;
  QAction* Exit1 = nullptr;

  // Puts the thumbnail view in place of its placeholder (the splitter keeps its sizes).
  void SetThumbnailView(QWidget* view);
  // The thumbnail view (LumivexMView1 once it is in place; null when replaced by another widget).
  TLXQtMView* ThumbView = nullptr;
  TLumivexMView& MView();
  void LumivexMView1ImageSelect(int idx);
  void Columns1Change();
  void ThumbWidth2Change();
  void ThumbHeight2Change();
  void HorzBorder1Change();
  void VertBorder1Change();
  // Copies image idx of the view into the preview.
  void ShowInPreview(int idx);

  // Event handlers.
  void FormCreate();
  void FormDestroy();
  void PopupMenuMostRecentFiles1Popup();
  void PopupMenuMostRecentFolders1Popup();
  void Exit1Click();
  // Key preview: every key pressed anywhere in the window comes here first; true = handled.
  bool FormKeyDown(int key, Qt::KeyboardModifiers mods);

  // Settings file and recent lists.
  void ReadSettings(const QString& fileName);
  void WriteSettings(const QString& fileName);
  static void ReadMostRecentList(const QString& fileName, const QString& section, QStringList& list);
  static void WriteMostRecentList(const QString& fileName, const QString& section, const QStringList& list);
  static void ReadMostRecentList(const TLXIniFile& ini, const QString& section, QStringList& list);
  static void WriteMostRecentList(TLXIniFile& ini, const QString& section, const QStringList& list);
  // Appends when the exact text is not yet listed; true when added.
  bool AddMostRecentFile(const QString& path);
  bool AddMostRecentFolder(const QString& folder);

  // Decimal text with the locale's thousands separator every three digits.
  static QString FormatThousands(qint64 n);

  static QString GetLocalAppDataFolder();
  static QString GetDesktopFolder();

  // Files named on the command line. Loading is the engine's; until it is wired the first
  // existing file becomes the current file shown in the caption and status bar.
  void OpenFiles(const QStringList& files);

  // Ends the program the orderly way: the window closes (settings written) and the event
  // loops end. Used by the Exit controls and for SIGTERM/SIGINT.
  void Shutdown();

  // Maximum number of entries read back from each recent list.
  static constexpr int kMostRecentRead = 15;
  // Design client size and minimum width.
  static constexpr int kDesignWidth = 995, kDesignHeight = 657, kMinWidth = 680;
  static const std::vector<int>& StatusPanelWidths();

signals:
  void MostRecentFileClicked(const QString& path);
  void MostRecentFolderClicked(const QString& folder);

protected:
  void closeEvent(QCloseEvent*) override;
  void showEvent(QShowEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void CreateToolBars();
  void CreateAcquisitionBar(QWidget* parent);
  void CreateThumbSizeBar(QWidget* parent);
  void CreateWorkingArea(QWidget* parent);
  void CreateBottomBar(QWidget* parent);
  void CreateThumbnailView();
  void ApplyThumbViewWidth();
  void LoadIntoThumbnailView(const QStringList& files);
  QFrame* CreateMaroonSeparator(QWidget* parent);
  static void RebuildRecentMenu(QMenu* menu, QStringList& list, void (TForm1::*clicked)(const QString&), TForm1* self);
  QRect ValidGeometry(const QRect& stored) const;

  std::map<QString, QToolButton*> fButtons;  // key "bar/caption"
  std::vector<QToolBar*> fToolBars;
  bool fSettingsWritten = false;
  bool fShowMinimizedPending = false;
};
