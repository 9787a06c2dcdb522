// The Twain/WIA menu, the acquisition bar and the Capture menu: scanning through SANE and
// screen capture into new images; the devices listed after the window shows.
#include "app/commands.h"
#include "app/edit_state.h"
#include "app/forms/capture_options_form.h"
#include "app/forms/info_form.h"
#include "app/unit1.h"
#include "io/lumivex_io.h"
#include "io/lumivex_mio.h"
#include "model/bitmap.h"
#include "mview/mview.h"
#include "mview/qt/qt_mview.h"
#include "pack/capture.h"
#include "pack/imageview.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

namespace {
// One bit for each kind of source; a menu item for a single kind passes just its own bit.
constexpr TLXAcquireApis kAllApis = 1u << lxaTwain | 1u << lxaWIA | 1u << lxaDCIM;

void update(TForm1& f) {
  f.UpdateControls();
  f.UpdateStatusBar();
}

// Only ever enables: false means "leave as it is", not "disable". LXEditCommandsSetup disables
// these controls at start.
void enableAcquire(TForm1& f, bool source, bool acquire) {
  if (source) {
    if (f.AquireSource1) f.AquireSource1->setEnabled(true);
    if (QAction* a = f.Command(5, "Twain/WIA ", "SelectAcquireSource")) a->setEnabled(true);
  }
  if (acquire) {
    if (f.Aquire1) f.Aquire1->setEnabled(true);
    if (QAction* a = f.Command(5, "Twain/WIA ", "Aquire")) a->setEnabled(true);
  }
}

// The combo boxes show the source now selected.
void showSource(TForm1& f) {
  const QString id = QString::fromStdString(TLXEditState::Of(f).Acquisition.SelectedSourceId());
  if (!f.ComboBox2) return;
  // ComboBox1 holds the names and ComboBox2 the ids at the same indexes, so the index found for
  // the id serves both. An unknown id gives -1, which clears the choice. Setting the index in code
  // does not emit activated, so the device is not chosen a second time.
  const int k = f.ComboBox2->findText(id);
  f.ComboBox2->setCurrentIndex(k);
  if (f.ComboBox1) f.ComboBox1->setCurrentIndex(k);
}

// The engine's Acquire followed by the automatic crop of the new image.
bool acquireInto(TForm1& f) {
  TLXEditState& s = TLXEditState::Of(f);
  int stored = -1;
  // The callback writes to a local variable by reference, so it is cleared right after Acquire and
  // cannot run once that variable is gone. If it is called more than once, the last index wins and
  // only that image is cropped.
  s.Acquisition.OnAfterAcquireBitmap = [&](int idx) { stored = idx; };
  const bool ok = s.Acquisition.Acquire(f.MIO(), false);
  s.Acquisition.OnAfterAcquireBitmap = nullptr;
  if (!ok) return false;
  if (stored >= 0)
    s.OnViewImage(stored, true, [](TLumivexProc& p) {
      // The size is noted before AutoCrop so that the lambda can report whether the crop changed
      // anything: 800 by 600 cut to 780 by 600 gives true, an unchanged size gives false.
      const int w = p.Bitmap()->Width(), h = p.Bitmap()->Height();
      p.AutoCrop(10, 0x000000, true, false, 0);
      return p.Bitmap()->Width() != w || p.Bitmap()->Height() != h;
    });
  return true;
}

void aquire(TForm1& f) {
  TLXWaitCursor wait;
  TLXEditState& s = TLXEditState::Of(f);
  // Scanning is tried only when Open succeeds. Otherwise, or when the scan fails, LastError
  // supplies the reason; without one the message is just "Nothing was acquired."
  if (s.Acquisition.Open() && acquireInto(f)) {
    update(f);
    return;
  }
  const QString why = QString::fromStdString(s.Acquisition.LastError());
  f.Warn("Nothing was acquired" + (why.isEmpty() ? QString(".") : ": " + why + "."));
  update(f);
}

void selectAcquireSource(TForm1& f, TLXAcquireApis apis) {
  TLXEditState& s = TLXEditState::Of(f);
  // When no source is chosen, the name box is cleared and the Aquire controls keep their state.
  if (!s.Acquisition.SelectAcquireSource(apis, &f, [&f](QDialog& d) { return f.ShowModalForm(d); })) {
    if (f.ComboBox1) f.ComboBox1->setCurrentIndex(-1);
    return;
  }
  showSource(f);
  enableAcquire(f, false, true);
}

// ---- Capture From Screen --------------------------------------------------------------------

void captureFinish(TForm1& f) {
  // The common end of a capture, run after success, failure and cancel alike.
  f.FitPreviewIfChecked();
  update(f);
}

void captureNow(QPointer<TForm1> form, int source, bool cursor) {
  // The form may have been destroyed during the delay; the QPointer is then null and there is
  // nothing to capture into.
  if (!form) return;
  TForm1& f = *form;
  TLumivexView& v = *f.LumivexView1;
  std::string err;
  // The picture goes straight into the preview's bitmap. The window is restored only after this
  // call, so that it stays minimized while the screen is read, and before the failure warning, so
  // that it is back in either case.
  const bool ok = LXCaptureFromScreen(v.IEBitmap(), TLXCaptureSource(source), cursor, &err);
  f.showNormal();
  if (!ok) {
    f.Warn(QString::fromStdString(err));
    captureFinish(f);
    return;
  }
  v.IEBitmap().SetModified(false);
  v.Update();
  TLumivexMView& m = f.MView();
  const int idx = m.AppendImage(v.IEBitmap());
  // The name is built from the new entry's index, for example "Untitled3.png" in the desktop
  // folder. No file is written here; the name is only recorded.
  const QString name = QDir(TForm1::GetDesktopFolder()).filePath("Untitled" + QString::number(idx) + ".png");
  if (TIOParams* p = f.MIO().Params(idx)) {
    p->Filename = name.toStdString();
    p->FileType = fmtPNG;
  }
  if (f.ThumbView)
    f.ThumbView->setToolTip(name + "\n\r" + QString::number(m.ImageWidth(idx)) + " pixels x " +
                            QString::number(m.ImageHeight(idx)) + " pixels\n\rRGB24-bit");
  m.SetImageFileName(idx, name.toStdString());
  // The same name goes into the entry, the preview's parameters and AFilename, so that later
  // commands agree on the current file.
  f.PreviewIO().Params().Filename = name.toStdString();
  f.PreviewIO().Params().FileType = fmtPNG;
  f.AFilename = name;
  captureFinish(f);
}

void captureFromScreen(TForm1& f) {
  TFormCaptureOptions form(&f);
  if (f.ShowModalForm(form) != QDialog::Accepted) {
    captureFinish(f);
    return;
  }
  // The choices are read out now because the form is a local object and is gone by the time the
  // delayed capture runs.
  const int source = form.CaptureSource();
  const bool cursor = form.ShowCursor();
  const int delay = form.Delay();
  // Minimized before the window handles are read below, so that the foreground window is looked up
  // with this one out of the way.
  f.showMinimized();
  if (source == 1 || source == 2) {
    const TLXWindowHandles h = LXWindowHandles();
    f.Info("DesktopWindow: " + QString::number(h.Desktop));
    f.Info("ShellWindow: " + QString::number(h.Shell));
    f.Info("ForegroundWindow: " + QString::number(h.Foreground));
    // Sources 1 and 2 go no further without a foreground window; the window has to be restored
    // here because captureNow will not run.
    if (h.Foreground == 0) {
      f.Warn("There is no active window.", "No Active Window");
      f.showNormal();
      captureFinish(f);
      return;
    }
  }
  // The delay runs through the event loop: the window keeps painting meanwhile.
  QPointer<TForm1> self(&f);
  // Captures the QPointer and plain values, not f, so the callback can tell whether the form still
  // exists.
  LXAfterDelay(&f, delay, [self, source, cursor] { captureNow(self, source, cursor); });
}
}  // namespace

TLXCommandTable AcquireCommands() {
  const QString t = "Twain/WIA ";
  return {
      {4, "Capture", "Capture From Screen", [](TForm1& f) { captureFromScreen(f); }},
      {5, t, "SelectAcquireSource", [](TForm1& f) { selectAcquireSource(f, kAllApis); }},
      {5, t, "Aquire", [](TForm1& f) { aquire(f); }},
      {5, t, "AcquireClose", [](TForm1& f) { TLXEditState::Of(f).Acquisition.Close(); }},
      {5, t, "AcquireOpen", [](TForm1& f) { TLXEditState::Of(f).Acquisition.Open(); }},
      {5, t, "Acquire Twain", [](TForm1& f) { selectAcquireSource(f, 1u << lxaTwain); }},
      {5, t, "Aquire WIA",
       [](TForm1& f) {
         // Only a chosen source is scanned from.
         TLXEditState& s = TLXEditState::Of(f);
         if (!s.Acquisition.SelectAcquireSource(1u << lxaWIA, &f, [&f](QDialog& d) { return f.ShowModalForm(d); }))
           return;
         showSource(f);
         acquireInto(f);
       },
       cfUpdate},
      {5, t, "TWainParams",
       [](TForm1& f) {
         TLXEditState& s = TLXEditState::Of(f);
         // These settings stay in the shared acquisition object, so later scans use them too.
         s.Acquisition.PixelType = 0;
         s.Acquisition.VisibleDialog = false;
         acquireInto(f);
       },
       cfUpdate},
      {5, t, "WIAParams",
       [](TForm1& f) {
         TLXEditState& s = TLXEditState::Of(f);
         // If the source cannot be set, the command ends before the resolution is changed or
         // anything is scanned.
         if (!s.Acquisition.SetAcquireSource(lxaWIA, "-1")) return;
         s.Acquisition.Resolution = 150;
         acquireInto(f);
       },
       cfUpdate},
  };
}

void LXAcquisitionAfterShow(TForm1& f) {
  auto* notice = new TFormInfo(&f);
  // The notice deletes itself when closed, and the user may close it before the list arrives;
  // hence the QPointer tested in the callback.
  notice->setAttribute(Qt::WA_DeleteOnClose);
  notice->show();
  QPointer<TFormInfo> info(notice);
  QPointer<TForm1> self(&f);
  // Backends may search the network for seconds: the list is read on a worker thread.
  LXSaneDevicesAsync(&f, [self, info](const std::vector<TLXAcquireDevice>& devices) {
    if (info) info->close();
    if (!self) return;
    TForm1& f = *self;
    if (!f.ComboBox1 || !f.ComboBox2) return;
    f.ComboBox1->clear();
    f.ComboBox2->clear();
    // Both boxes are filled in the same order, which keeps a name and its id at one index.
    for (const TLXAcquireDevice& d : devices) {
      f.ComboBox1->addItem(QString::fromStdString(d.Name));
      f.ComboBox2->addItem(QString::fromStdString(d.Id));
    }
    if (devices.empty()) {
      f.Warn("A Twain/WIA Device Is Not Available.");
      f.ComboBox1->setPlaceholderText("Twain/WIA Device Not Available.");
      f.ComboBox1->setCurrentIndex(-1);
      return;
    }
    // The second device as in the original when there are two or more, else the first; then
    // the first one that opens.
    TLXAcquisition& acq = TLXEditState::Of(f).Acquisition;
    // Three devices are tried in the order 1, 0, 2; a single device gives just 0.
    std::vector<int> order;
    if (devices.size() > 1) order.push_back(1);
    for (int k = 0; k < int(devices.size()); ++k)
      if (k != 1 || devices.size() == 1) order.push_back(k);
    for (int k : order) {
      // The first device that is accepted ends the search and enables the controls; if none is,
      // they stay disabled.
      if (acq.SetSourceId(devices[size_t(k)].Id)) {
        f.ComboBox1->setCurrentIndex(k);
        f.ComboBox2->setCurrentIndex(k);
        enableAcquire(f, true, true);
        return;
      }
    }
    // The list is not empty here, so order has a first element; the warning names the device that
    // was tried first.
    f.Warn(QString::fromStdString(devices[size_t(order[0])].Name) + " A Twain/WIA Device Is Not Available.");
  });
}

void LXAcquisitionDeviceChosen(TForm1& f, int index, bool fromNames) {
  if (!f.ComboBox2 || index < 0 || index >= f.ComboBox2->count()) return;
  // The id is read from ComboBox2 in both cases, so a choice made by name moves that box to the
  // same index first.
  if (fromNames) f.ComboBox2->setCurrentIndex(index);
  const QString id = f.ComboBox2->itemText(index);
  if (TLXEditState::Of(f).Acquisition.SetSourceId(id.toStdString())) {
    if (fromNames) enableAcquire(f, false, true);
    return;
  }
  f.Warn(id + " Is Not Available.");
}

// These two give other files access to functions that are local to this one.
void LXAcquisitionAquire(TForm1& f) { aquire(f); }
void LXAcquisitionSelectSource(TForm1& f) { selectAcquireSource(f, kAllApis); }
