/*
 * Gives the tour's command tables their shared steps: choosing and previewing a file, comparing
 * image areas, attaching records to images, pausing, and building recurring kinds of table row.
 * The row builders store the get and set functions in a lambda, which looks up the main view anew
 * each time the row runs. Records are owned by one container that is a child of the form, while
 * the view and the form's AImageRecord hold plain pointers into it. Those pointers therefore have
 * to be cleared or replaced before a record is destroyed.
 */
#include "app/cmd_tour_common.h"

#include "app/file_filters.h"
#include "app/unit1.h"
#include "io/lumivex_io.h"
#include "mview/qt/qt_mview.h"
#include "pack/imageview.h"

#include <QFileInfo>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

bool TourOpenFile(TForm1& f, QString& name, bool emptyFilter) {
  TLXFileDialog& d = f.OpenPictureDialog1;
  // The dialog is a member of the form and outlives this call, so kind, filter and MultiSelect are
  // set afresh each time.
  d.DialogKind = TLXFileDialog::fdOpen;
  d.Filter = emptyFilter ? QString() : LXLongOpenFilter(false);
  d.MultiSelect = false;
  if (!f.Execute(d)) return false;
  name = d.FileName;
  return !name.isEmpty() && QFileInfo(name).isFile();
}

bool TourPreviewLoad(TForm1& f, const QString& name) {
  const bool ok = f.PreviewIO().LoadFromFile(name.toStdString(), true);
  f.LumivexView1->Update();
  if (!ok) f.Warn("Could not load " + name + ".");
  return ok;
}

int64_t TourArea(TLumivexMView& v, int idx) {
  // Each side is widened before multiplying: 50000 x 50000 is 2,500,000,000, more than a 32-bit
  // int holds.
  return int64_t(v.ImageOriginalWidth(idx)) * int64_t(v.ImageOriginalHeight(idx));
}

int TourCompareArea(TLumivexMView& v, int a, int b, bool descending) {
  const int64_t x = TourArea(v, a), y = TourArea(v, b);
  // Areas 100 and 200 give -1, or 1 when descending; equal areas give 0 either way. Comparing
  // avoids squeezing a 64-bit difference into an int.
  const int r = x < y ? -1 : x > y ? 1 : 0;
  return descending ? -r : r;
}

namespace {
// Each record sits behind a unique_ptr, so its address stays the same when List grows; the view's
// user pointers depend on that.
class TRecords : public QObject {
public:
  explicit TRecords(QObject* parent) : QObject(parent) { setObjectName(kName); }
  static constexpr const char* kName = "TourUserPointerRecords";
  std::vector<std::unique_ptr<TFileDataRecord>> List;
};

TRecords& Records(TForm1& f) {
  // Found by name: the class has no meta-object of its own to be found by.
  if (auto* r = dynamic_cast<TRecords*>(f.findChild<QObject*>(TRecords::kName, Qt::FindDirectChildrenOnly))) return *r;
  return *new TRecords(&f);
}
}  // namespace

TFileDataRecord* TourAttachRecord(TForm1& f, int idx, const QString& description) {
  TLumivexMView& v = f.MView();
  TRecords& r = Records(f);
  auto* old = static_cast<TFileDataRecord*>(v.ImageUserPointer(idx));
  auto rec = std::make_unique<TFileDataRecord>();
  rec->Description = description;
  // ID is the index at the time of attaching; it does not follow the entry if that moves later.
  rec->ID = idx;
  TFileDataRecord* p = rec.get();
  r.List.push_back(std::move(rec));
  v.SetImageUserPointer(idx, p);
  if (old) {
    // Only records of this container are ever attached; the replaced one goes.
    for (auto it = r.List.begin(); it != r.List.end(); ++it)
      if (it->get() == old) {
        // AImageRecord may point at the record about to be erased, so it is cleared first.
        if (f.AImageRecord == old) f.AImageRecord = nullptr;
        r.List.erase(it);
        break;
      }
  }
  return p;
}

void TourFreeRecords(TForm1& f) {
  f.AImageRecord = nullptr;
  auto* r = dynamic_cast<TRecords*>(f.findChild<QObject*>(TRecords::kName, Qt::FindDirectChildrenOnly));
  if (!r || r->List.empty()) return;
  if (f.ThumbView) {
    TLumivexMView& v = f.MView();
    // Only pointers that match a record of this container are cleared; other user pointers stay as
    // they are.
    for (int k = 0; k < v.ImageCount(); ++k)
      for (const auto& rec : r->List)
        if (v.ImageUserPointer(k) == rec.get()) v.SetImageUserPointer(k, nullptr);
  }
  r->List.clear();
}

TLXCommand TourToggle(int bar, const char* menu, const char* caption, std::function<bool(TLumivexMView&)> get,
                      std::function<void(TLumivexMView&, bool)> set) {
  return {bar, menu, caption, [get, set](TForm1& f) {
            TLumivexMView& v = f.MView();
            set(v, !get(v));
            v.UpdateEx(true, false);  // display thumbnails hold some looks: made again
          }};
}

TLXCommand TourQuery(int bar, const char* menu, const char* caption, const char* queryCaption, const char* prompt,
                     std::function<int(TLumivexMView&)> get, std::function<void(TLumivexMView&, int)> set, int min,
                     int max) {
  const QString qc = queryCaption, qp = prompt;
  return {bar, menu, caption, [=](TForm1& f) {
            TLumivexMView& v = f.MView();
            // The query starts from the current value, and Cancel returns before set is called.
            int value = get(v);
            if (!f.QueryValue(qc, qp, value, min, max)) return;
            set(v, value);
            v.UpdateEx(true, false);  // display thumbnails hold some looks: made again
          }};
}

TLXCommand TourColor(int bar, const char* menu, const char* caption, std::function<uint32_t(TLumivexMView&)> get,
                     std::function<void(TLumivexMView&, uint32_t)> set) {
  return {bar, menu, caption, [get, set](TForm1& f) {
            TLumivexMView& v = f.MView();
            quint32 chosen = 0;
            if (!f.ChooseColor(get(v), chosen)) return;
            set(v, chosen);
            v.UpdateEx(true, false);  // display thumbnails hold some looks: made again
          }};
}

TLXCommand TourNoAction(int bar, const char* menu, const char* caption) {
  return {bar, menu, caption, [](TForm1&) {}};
}

int TourPauseMs = 2000;
int TourTransitionMs = 1500;

void TourPause(int ms) {
  if (ms <= 0) return;
  // Waits without freezing the window; the command wrapper keeps other commands out meanwhile.
  QEventLoop loop;
  // The timer can only fire once the loop below runs, so the quit cannot come too early.
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}
