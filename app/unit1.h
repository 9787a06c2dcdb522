#pragma once
// TForm1: the main window of "LumivexMView From A To Z".
#include "app/commands.h"
#include "app/prompts.h"

#include <QMainWindow>
#include <QPoint>
#include <climits>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QTimer;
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
class TLumivexMIO;
class TLumivexIO;
class QFontMetrics;
class QAction;
class QDialog;

// The record attached to an image as its user pointer.
struct TFileDataRecord {
  QString Description;
  qint32 ID = 0;  // the image index: 32 bits, so that every index fits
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
  void FrameIndex1Change();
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

  // ---- Commands, prompts and the state shown (commands.h tells how to add commands) ----
  TLXPrompts& Prompts() { return *fPrompts; }
  void SetPrompts(std::unique_ptr<TLXPrompts> p);
  // The item (or, with an empty caption, the button's own action) of a registered command.
  QAction* Command(int bar, const QString& menu, const QString& caption = {}) const;
  // The action whose command runs now (null outside a command).
  QAction* CurrentAction() const { return fCurrentAction; }
  void RunCommand(const TLXCommand& c, QAction* action = nullptr);
  bool Busy() const { return fBusy; }
  void Info(const QString& text, const QString& title = "Information");
  void Warn(const QString& text, const QString& title = "Warning");
  // True when an image is selected; otherwise "Please make a selection." and false.
  bool SelectionGuard();
  void NotImplemented();
  // Input query prefilled with value; OK with an integer in [min, max] assigns it and gives true.
  // Other text shows "'x' is not a valid integer value."; Cancel changes nothing.
  bool QueryValue(const QString& caption, const QString& prompt, int& value, int min = INT_MIN, int max = INT_MAX);
  static void Toggle(const std::function<bool()>& get, const std::function<void(bool)>& set) { set(!get()); }
  // The colour dialog preset with current (0x00BBGGRR, system colours resolved); true on OK.
  bool ChooseColor(quint32 current, quint32& chosen);
  // Shows a file dialog with the "UseLXWin7FileDialogs" style; true when a name was chosen.
  bool Execute(TLXFileDialog& dialog);
  // Shows a modal form; tests replace ModalHook to look at the form and close it.
  std::function<int(QDialog&)> ModalHook;
  int ShowModalForm(QDialog& d);
  TLXFileDialog OpenPictureDialog1, SavePictureDialog1, OpenDialog1, SaveDialog1;

  // The view's engine and the preview's single-image I/O (its parameters are the preview's).
  TLumivexMIO& MIO();
  TLumivexIO& PreviewIO();
  void UpdateControls();
  void UpdateStatusBar();
  void ClearStatusBar();
  static QString MinimizeFileName(const QString& name, const QFontMetrics& fm, int maxWidth);
  // Enabled state of the preview's layer, undo and selection commands; the editing side sets
  // these once the preview has layers, undo and selections.
  std::function<int()> PreviewLayerCount = [] { return 1; };
  std::function<bool()> PreviewCanUndo = [] { return false; };
  std::function<bool()> PreviewCanRedo = [] { return false; };
  std::function<bool()> PreviewHasSelection = [] { return false; };
  // Milliseconds waited per progress step and at the end of work (0 in tests).
  int ProgressDelayMs = 100, FinishDelayMs = 500;
  // After the window first shows, a queued call runs these steps in order (the notice form and
  // the device enumeration belong here); add steps before the window is shown.
  std::vector<std::function<void(TForm1&)>> AfterShowSteps;
  void FormAfterShow();
  void Splitter1Moved();
  void MostRecentFileClick(const QString& path);
  void MostRecentFolderClick(const QString& folder);
  // The preview shows entry fPreviewEntry (-1: something else or nothing).
  int PreviewEntry() const { return fPreviewEntry; }
  void BlankPreview();
  void FitPreviewIfChecked();
  // The frame of its file an entry shows (from "name::frame" or the entry's parameters).
  int EntryFrame(int idx);

  // ---- Dragging thumbnails inside the view ----
  // The red line that marks where dragged images go, in view coordinates (Width: pen width).
  struct TLXDragLine {
    bool Visible = false;
    int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0, Width = 1;
  };
  // Where a drop at (x, y) puts the images: the inserting point, its column and row, the line.
  struct TLXDragPlace {
    int Index = -1, Col = 0, Row = 0;
    TLXDragLine Line;
  };
  TLXDragPlace DragPlaceAt(int x, int y);
  const TLXDragLine& DragInsertionLine() const { return fDragLine; }
  void LumivexMView1MouseDown(int button, int x, int y);
  void LumivexMView1MouseMove(int buttons, int x, int y);
  bool LumivexMView1DragOver(bool fromSelf, int x, int y);
  void LumivexMView1DragDrop(bool fromSelf, int x, int y);
  void LumivexMView1EndDrag();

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
  // ---- background loading progress ----
  void WatchThumbnailLoading();
  QTimer* LoadWatch = nullptr;
  bool LoadWatchBusy = false;
  int64_t LoadWatchBase = 0;
  QFrame* CreateMaroonSeparator(QWidget* parent);
  static void RebuildRecentMenu(QMenu* menu, QStringList& list, void (TForm1::*clicked)(const QString&), TForm1* self);
  QRect ValidGeometry(const QRect& stored) const;

  std::map<QString, QToolButton*> fButtons;  // key "bar/caption"
  std::vector<QToolBar*> fToolBars;
  void BuildCommands();
  void WireEngine();
  std::unique_ptr<TLXPrompts> fPrompts;
  std::unique_ptr<TLumivexIO> fPreviewIO;
  std::map<QString, QAction*> fCommands;  // key "bar/menu/caption"
  std::vector<std::unique_ptr<TLXCommand>> fCommandRows;
  QAction* fCurrentAction = nullptr;
  QMenu* fViewPopup = nullptr;
  bool fBusy = false;
  int fPreviewEntry = -1;
  bool fSettingsWritten = false;
  bool fShowMinimizedPending = false;
  bool fShown = false;
  // dragging inside the view
  void WireViewDrag();
  void HideDragLine();
  TLXDragLine fDragLine;
  QPoint fDragPress;
  bool fDragPressOnImage = false;
};
