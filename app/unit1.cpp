// TForm1: creation, shut-down, the Exit controls and the key preview.
#include "app/unit1.h"

#include "app/cmd_tour_common.h"
#include "app/edit_state.h"
#include "app/file_filters.h"
#include "io/lumivex_mio.h"
#include "mview/qt/qt_mview.h"

#include "pack/gradientbar.h"
#include "pack/imageview.h"
#include "pack/statusbar.h"
#include "platform/folders.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QSlider>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

// Builds the main window and carries it from its first show to shut-down. The constructor creates
// the bars and views, connects their signals, builds the commands and runs FormCreate last, so
// that the settings are read when the controls exist. The first showEvent refreshes the controls
// and queues FormAfterShow. Closing and destruction both end in FormDestroy, whose flag lets the
// settings be written once. Key presses reach FormKeyDown through an event filter on the
// application.
TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
  setObjectName("Form1");
  setWindowTitle(kFormCaption);
  QFont f;
  f.setFamilies({"Segoe UI", "DejaVu Sans"});
  f.setPointSize(9);
  setFont(f);

  CreateToolBars();
  auto* central = new QWidget(this);
  auto* v = new QVBoxLayout(central);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  CreateAcquisitionBar(central);
  CreateThumbSizeBar(central);
  CreateWorkingArea(central);
  CreateBottomBar(central);
  v->addWidget(AcquisitionBar);
  v->addWidget(ThumbSizeBar);
  v->addWidget(CreateMaroonSeparator(central));
  v->addWidget(Splitter1, 1);
  v->addWidget(CreateMaroonSeparator(central));
  v->addWidget(BottomBar);
  setCentralWidget(central);

  StatusBar1 = new TLXStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->SetPanelWidths(StatusPanelWidths());
  setStatusBar(StatusBar1);

  setMinimumWidth(kMinWidth);
  resize(kDesignWidth, kDesignHeight);
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    QRect r(QPoint(0, 0), size());
    r.moveCenter(s->availableGeometry().center());
    move(r.topLeft());
  }

  // The zoom, fit and alpha controls drive the preview.
  connect(ZoomTrackBar1, &QSlider::valueChanged, this, [this](int pos) {
    // While the flag is set the ViewChange handler returns at once; otherwise a ViewChange raised
    // by SetZoom would write the view's zoom back into the slider being moved.
    AZoomTrackBarChanging = true;
    LumivexView1->SetZoom(pos);
    Percent1->setText(FormatThousands(pos) + "%");
    AZoomTrackBarChanging = false;
  });
  connect(LumivexView1, &TLumivexView::ViewChange, this, [this] {
    if (AZoomTrackBarChanging) return;
    // Without the blocker setValue would emit valueChanged, and the handler above would force the
    // view to the rounded zoom: 66.6 would become 67.
    QSignalBlocker block(ZoomTrackBar1);
    const int z = int(std::lround(LumivexView1->Zoom()));
    ZoomTrackBar1->setValue(z);
    Percent1->setText(FormatThousands(z) + "%");
  });
  // clicked comes from the user only, not from setChecked, so the starting state is handed to the
  // view separately below.
  connect(Fit1, &QCheckBox::clicked, this, [this](bool on) {
    if (on) {
      LumivexView1->SetAutoShrink(true);
      LumivexView1->Fit();
    } else {
      LumivexView1->SetAutoShrink(false);
      LumivexView1->SetZoom(100);
    }
  });
  connect(AlphaChannel1, &QCheckBox::toggled, this, [this](bool on) {
    LumivexView1->SetEnableAlphaChannel(on);
    LumivexView2->SetEnableAlphaChannel(on);
  });
  LumivexView1->SetAutoShrink(Fit1->isChecked());

  // BuildCommands dereferences ThumbView, so the view has to be in place before it runs.
  CreateThumbnailView();
  fPrompts = std::make_unique<TLXQtPrompts>(this);
  BuildCommands();
  TourWireForm(*this);  // what the tour's tables cannot hold
  LXEditCommandsSetup(*this);  // the editing, printing and acquisition commands' wiring
  WireEngine();
  connect(this, &TForm1::MostRecentFileClicked, this, &TForm1::MostRecentFileClick);
  connect(this, &TForm1::MostRecentFolderClicked, this, &TForm1::MostRecentFolderClick);
  // Installed on the application, the filter sees a key press before the focused child widget
  // does.
  qApp->installEventFilter(this);
  FormCreate();
}

// The body runs before the base class deletes the child widgets, so the settings can still be
// taken from living controls.
TForm1::~TForm1() { FormDestroy(); }

QString TForm1::GetLocalAppDataFolder() { return QString::fromStdString(LXUserConfigFolder()); }

QString TForm1::GetDesktopFolder() { return QString::fromStdString(LXUserDesktopFolder()); }

// The defaults are set before ReadSettings, so they hold for whatever the settings leave
// untouched.
void TForm1::FormCreate() {
  APresetThumbnailFrame = lxNormal;
  AZoomTrackBarChanging = false;
  AFolder = GetDesktopFolder();
  AFilename.clear();
  LumivexView2->Blank();
  AMostRecentFiles.clear();
  AMostRecentFolders.clear();
  const QString folder = GetLocalAppDataFolder() + "KDW/LumivexMIO";
  AIniFilename = folder + "/LumivexMIO.ini";
  std::string err;
  // A folder that cannot be created is only logged; start-up goes on.
  if (!LXForceDirectories(folder.toStdString(), &err)) qWarning("%s", err.c_str());
  ReadSettings(AIniFilename);
  // The picture dialogs start with the filter of every registered format.
  OpenPictureDialog1.DialogKind = TLXFileDialog::fdOpen;
  OpenPictureDialog1.MultiSelect = true;
  OpenPictureDialog1.Filter = LXGraphicFilter(false);
  SavePictureDialog1.DialogKind = TLXFileDialog::fdSave;
  SavePictureDialog1.OverwritePrompt = true;
  SavePictureDialog1.DefaultExt = "jpg";
  SavePictureDialog1.Filter = LXGraphicFilter(true);
  for (TLXFileDialog* d : {&OpenDialog1, &SaveDialog1}) {
    d->DefaultExt = ".snp";
    d->Filter = "LumivexMView SnapShot (*.snp)|*.snp";
  }
  OpenDialog1.DialogKind = TLXFileDialog::fdOpen;
  SaveDialog1.DialogKind = TLXFileDialog::fdSave;
  SaveDialog1.OverwritePrompt = true;
}

// closeEvent and the destructor both come here. The flag is set before the work, so the records
// are freed and the settings written on the first call only.
void TForm1::FormDestroy() {
  if (fSettingsWritten) return;
  fSettingsWritten = true;
  TourFreeRecords(*this);  // the user-pointer records
  WriteSettings(AIniFilename);
}

void TForm1::closeEvent(QCloseEvent* e) {
  FormDestroy();
  e->accept();
}

void TForm1::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // Qt sends a show event each time the window is shown again, so the first-show work hangs on
  // fShown.
  if (!fShown) {
    // FormShow
    fShown = true;
    UpdateControls();
    if (ComboBox1->count() > 0) ComboBox1->setCurrentIndex(0);
    if (ComboBox2->count() > 0) ComboBox2->setCurrentIndex(0);
    StatusBar1->SetPanelText(9, MView().StoreType() != lxtNormal ? "StoreType: Thumbnails" : "StoreType: Normal");
    // The slow steps run once the window is on screen.
    QTimer::singleShot(0, this, &TForm1::FormAfterShow);
  }
  // The request is cleared before the call is queued, so it is served once. Queuing lets the
  // current show finish before the window state changes.
  if (fShowMinimizedPending) {
    fShowMinimizedPending = false;
    QTimer::singleShot(0, this, [this] { showMinimized(); });
  }
}

void TForm1::FormAfterShow() {
  for (auto& step : AfterShowSteps) {
    // Each step has its own try block: a step that fails is reported and the ones after it still
    // run.
    try {
      step(*this);
    } catch (const std::exception& e) {
      Prompts().Message(lxmiError, "Error", QString::fromUtf8(e.what()));
    }
  }
}

void TForm1::Exit1Click() { close(); }

// close() comes first because it runs closeEvent, which writes the settings, before the event loop
// is told to end.
void TForm1::Shutdown() {
  close();
  // Also ends a modal dialog's loop that may be running.
  QCoreApplication::quit();
}

// Escape asks the engine to abort, clears the progress bar and pops the whole stack of override
// cursors. The result is false even then, so eventFilter lets the key travel on to the focused
// widget.
bool TForm1::FormKeyDown(int key, Qt::KeyboardModifiers) {
  if (key != Qt::Key_Escape) return false;
  if (ThumbView) MIO().SetAborting(true);
  ProgressBar1->setValue(0);
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  return false;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // A drag that leaves the viewport takes its insertion line with it; the next drag-over sets the
  // line again.
  if (event->type() == QEvent::DragLeave && ThumbView && watched == ThumbView->viewport()) HideDragLine();
  if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
    auto* w = static_cast<QWidget*>(watched);
    // Only the first receiver: a key that is not accepted travels on to the parents.
    QWidget* first = QApplication::focusWidget() ? QApplication::focusWidget() : this;
    // The window test keeps keys typed in dialogs, which are windows of their own, out of the
    // preview.
    if (w == first && w->window() == this) {
      auto* k = static_cast<QKeyEvent*>(event);
      if (FormKeyDown(k->key(), k->modifiers())) return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// A separator goes before a digit when the count of digits left is a multiple of three. For
// 1234567 that is at i = 1 and i = 4, giving 1,234,567 with a comma locale; i > 0 keeps 123456
// from starting with one. The sign is put back at the end so that it doesn't count as a digit.
QString TForm1::FormatThousands(qint64 n) {
  const QString digits = QString::number(n < 0 ? -n : n);
  const QString sep = QLocale().groupSeparator();
  QString out;
  for (qsizetype i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += sep;
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

// The whole list goes to the thumbnail view; the loop then looks for the first name that exists. A
// folder sets only the folder panel and leaves AFilename and the caption alone, a file sets them
// all, and names that don't exist are passed over.
void TForm1::OpenFiles(const QStringList& files) {
  LoadIntoThumbnailView(files);
  for (const QString& f : files) {
    QFileInfo fi(f);
    if (fi.isDir()) {
      StatusBar1->SetPanelText(0, fi.absoluteFilePath() + "/");
      break;
    }
    if (!fi.isFile()) continue;
    AFilename = fi.absoluteFilePath();
    setWindowTitle(QString(kFormCaption) + "- " + AFilename);
    StatusBar1->SetPanelText(0, fi.absolutePath() + "/");
    StatusBar1->SetPanelText(1, fi.fileName());
    break;
  }
}
