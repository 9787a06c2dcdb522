/*
 * Finds SANE scanners, runs scans and puts the result into an image list or the view attached to
 * it. Acquire calls AcquireOne, which opens the device through Impl, sets mode and resolution,
 * collects the frames and builds one bitmap from them. The library state is shared by the whole
 * process: one recursive lock, a started flag and a count of open handles. The helpers that take a
 * handle expect the caller to hold the lock. Options are set before the scan starts, and the
 * resolution is read back before the handle closes.
 */
#include "pack/acquire.h"
#include "io/lumivex_mio.h"
#include "model/bitmap.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QFutureWatcher>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cstring>
#include <mutex>

namespace {
// SANE is not thread-safe: every call goes through this lock.
std::recursive_mutex gSane;
bool gInited = false;
// Handles open in the whole process; LXSaneRestart refuses while this is above zero, because
// sane_exit would invalidate them.
int gOpen = 0;
// A scan larger than this is refused rather than filling memory (a device reporting no
// line count is read up to it).
constexpr size_t kMaxScanBytes = size_t(512) << 20;

// Call with gSane held. A failed start leaves the flag false, so the next call tries again.
bool ensureInit() {
  if (gInited) return true;
  SANE_Int version = 0;
  gInited = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
  return gInited;
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  return s;
}

std::string deviceName(const std::string& id) {
  const std::string prefix = "SANE|";
  return id.rfind(prefix, 0) == 0 ? id.substr(prefix.size()) : id;
}

// Option 0 holds the number of options, so the search starts at 1. Inactive options count as
// absent, since their value cannot be read or set; group headings may have no name, hence the null
// test.
int findOption(SANE_Handle h, const char* name) {
  SANE_Int count = 0;
  if (sane_control_option(h, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) return -1;
  for (int i = 1; i < count; ++i) {
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
    if (d && d->name && std::strcmp(d->name, name) == 0 && SANE_OPTION_IS_ACTIVE(d->cap)) return i;
  }
  return -1;
}

// A negative type leaves the device's own mode alone, and types above 2 count as colour. Backends
// spell their modes differently, so the first entry of the device's list that equals one of the
// three spellings is used.
void setMode(SANE_Handle h, int pixelType) {
  const int i = findOption(h, SANE_NAME_SCAN_MODE);
  if (i < 0 || pixelType < 0) return;
  const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
  if (!d || d->type != SANE_TYPE_STRING || d->constraint_type != SANE_CONSTRAINT_STRING_LIST) return;
  static const char* const wanted[3][3] = {{SANE_VALUE_SCAN_MODE_LINEART, "Binary", "Lineart"},
                                           {SANE_VALUE_SCAN_MODE_GRAY, "Grey", "Gray"},
                                           {SANE_VALUE_SCAN_MODE_COLOR, "Colour", "Color"}};
  const int t = std::clamp(pixelType, 0, 2);
  for (const SANE_String_Const* s = d->constraint.string_list; s && *s; ++s)
    for (const char* w : wanted[t])
      if (std::strcmp(*s, w) == 0) {
        // The option's declared size can exceed the text, and a backend may write the value it
        // really chose back into the buffer, so the larger of both is allocated.
        std::vector<char> v(size_t(std::max<SANE_Int>(d->size, SANE_Int(std::strlen(*s) + 1))), 0);
        std::strcpy(v.data(), *s);
        sane_control_option(h, i, SANE_ACTION_SET_VALUE, v.data(), nullptr);
        return;
      }
}

void setResolution(SANE_Handle h, int dpi) {
  const int i = findOption(h, SANE_NAME_SCAN_RESOLUTION);
  if (i < 0 || dpi <= 0) return;
  const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
  // Fixed-point options carry 16 fraction bits: 300 dpi is sent as 300 times 65536, which is
  // 19660800.
  SANE_Word v = d->type == SANE_TYPE_FIXED ? SANE_FIX(dpi) : dpi;
  sane_control_option(h, i, SANE_ACTION_SET_VALUE, &v, nullptr);
}

// A device whose resolution reads below 1 dpi has an integer in its fixed-point option (the
// test backend starts so): the same number read as an integer is what it means, when its
// range allows it; otherwise the range's lowest value.
void repairResolution(SANE_Handle h) {
  const int i = findOption(h, SANE_NAME_SCAN_RESOLUTION);
  if (i < 0) return;
  const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
  if (!d || d->type != SANE_TYPE_FIXED) return;
  SANE_Word v = 0;
  if (sane_control_option(h, i, SANE_ACTION_GET_VALUE, &v, nullptr) != SANE_STATUS_GOOD || SANE_UNFIX(v) >= 1) return;
  // A raw 50 reads as 50 / 65536 dpi, far below 1; SANE_FIX turns the same number into a real 50
  // dpi.
  SANE_Word want = SANE_FIX(v);
  if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
    const SANE_Range* r = d->constraint.range;
    if (want < r->min || want > r->max) want = std::max(r->min, SANE_Word(SANE_FIX(1)));
  }
  sane_control_option(h, i, SANE_ACTION_SET_VALUE, &want, nullptr);
}

// Returns 0 when the resolution is unknown, and Acquire then sets no dpi on the image. Fixed-point
// values round to the nearest whole dpi.
int getResolution(SANE_Handle h) {
  const int i = findOption(h, SANE_NAME_SCAN_RESOLUTION);
  if (i < 0) return 0;
  const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
  SANE_Word v = 0;
  if (sane_control_option(h, i, SANE_ACTION_GET_VALUE, &v, nullptr) != SANE_STATUS_GOOD) return 0;
  return d->type == SANE_TYPE_FIXED ? int(SANE_UNFIX(v) + 0.5) : int(v);
}

uint8_t sample8(const uint8_t* row, int i, int depth) {
  if (depth == 16) {
    uint16_t v;
    std::memcpy(&v, row + size_t(i) * 2, 2);  // machine byte order
    return uint8_t(v >> 8);
  }
  if (depth == 1) return (row[i >> 3] & (0x80 >> (i & 7))) ? 255 : 0;
  return row[i];
}
}  // namespace

// An empty result means either no scanner or a failed library call. SANE_FALSE asks for network
// devices as well as local ones.
std::vector<TLXAcquireDevice> LXSaneDevices() {
  std::lock_guard l(gSane);
  std::vector<TLXAcquireDevice> out;
  if (!ensureInit()) return out;
  const SANE_Device** list = nullptr;
  if (sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list) return out;
  for (int i = 0; list[i]; ++i) {
    const SANE_Device* d = list[i];
    std::string name = trimmed(std::string(d->vendor ? d->vendor : "") + " " + (d->model ? d->model : ""));
    if (name.empty()) name = d->name;
    // Names are copied out because the list belongs to SANE and lasts only until the next query or
    // sane_exit.
    out.push_back({name, std::string("SANE|") + d->name});
  }
  return out;
}

void LXSaneDevicesAsync(QObject* context, std::function<void(const std::vector<TLXAcquireDevice>&)> done) {
  auto* watcher = new QFutureWatcher<std::vector<TLXAcquireDevice>>(context);
  // Connected before the future is set, so a quick finish is not missed. The watcher belongs to
  // context: if context is destroyed first, done is not called, though a running search still
  // completes.
  QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, done] {
    done(watcher->result());
    watcher->deleteLater();
  });
  watcher->setFuture(QtConcurrent::run([] { return LXSaneDevices(); }));
}

// Shuts the library down so that the next use starts it afresh; returns false while a handle is
// open.
bool LXSaneRestart() {
  std::lock_guard l(gSane);
  if (gOpen > 0) return false;
  if (gInited) sane_exit();
  gInited = false;
  return true;
}

// Holds the device handle. session is set by Open and keeps the handle between scans; without it
// AcquireOne closes what it opened. gOpen changes only together with handle, so repeated open or
// close calls do not upset the count.
struct TLXAcquisition::Impl {
  SANE_Handle handle = nullptr;
  bool session = false;
  bool open(const std::string& name, std::string& err) {
    std::lock_guard l(gSane);
    // An open handle is kept whatever name is passed, so a caller that changes device must close
    // first, as SetSourceId does.
    if (handle) return true;
    if (!ensureInit()) { err = "the scanner library did not start"; return false; }
    const SANE_Status st = sane_open(name.c_str(), &handle);
    if (st != SANE_STATUS_GOOD) {
      handle = nullptr;
      err = name + ": " + sane_strstatus(st);
      return false;
    }
    ++gOpen;
    return true;
  }
  void close() {
    std::lock_guard l(gSane);
    if (!handle) return;
    sane_close(handle);
    handle = nullptr;
    --gOpen;
  }
};

TLXAcquisition::TLXAcquisition() : fImpl(std::make_unique<Impl>()) {}
TLXAcquisition::~TLXAcquisition() { fImpl->close(); }

bool TLXAcquisition::SetSourceId(const std::string& id) {
  fError.clear();
  if (id.empty()) { fError = "no device"; return false; }
  const std::string name = deviceName(id);
  if (fImpl->handle) {
    // Compared without the prefix; the same device keeps its handle and session, another one ends
    // both before the trial open.
    if (deviceName(fId) == name) return true;
    fImpl->close();
    fImpl->session = false;
  }
  // The source counts as set only when the device can be opened.
  if (!fImpl->open(name, fError)) return false;
  fImpl->close();
  fId = "SANE|" + name;
  return true;
}

bool TLXAcquisition::SetAcquireSource(TLXAcquireApi api, const std::string& location) {
  (void)api;  // one API behind every name
  // An empty location or -1 takes the first listed device that opens.
  if (location.empty() || location == "-1") {
    const auto devices = LXSaneDevices();
    for (const auto& d : devices)
      if (SetSourceId(d.Id)) return true;
    fError = "no device";
    return false;
  }
  return SetSourceId(location);
}

bool TLXAcquisition::SelectAcquireSource(TLXAcquireApis apis, QWidget* parent,
                                         const std::function<int(QDialog&)>& exec) {
  (void)apis;
  const auto devices = LXSaneDevices();
  if (devices.empty()) { fError = "no device"; return false; }
  QDialog dlg(parent);
  dlg.setObjectName(QStringLiteral("LXSelectSourceDialog"));
  dlg.setWindowTitle(QStringLiteral("Select Source"));
  auto* list = new QListWidget(&dlg);
  list->setObjectName(QStringLiteral("Sources"));
  int current = 0;
  for (size_t i = 0; i < devices.size(); ++i) {
    list->addItem(QString::fromStdString(devices[i].Name + " (" + deviceName(devices[i].Id) + ")"));
    if (devices[i].Id == fId) current = int(i);
  }
  list->setCurrentRow(current);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dlg, &QDialog::accept);
  auto* lay = new QVBoxLayout(&dlg);
  lay->addWidget(list);
  lay->addWidget(buttons);
  if ((exec ? exec(dlg) : dlg.exec()) != QDialog::Accepted || list->currentRow() < 0) return false;
  return SetSourceId(devices[size_t(list->currentRow())].Id);
}

bool TLXAcquisition::Open() {
  fError.clear();
  if (fId.empty() && !SetAcquireSource(lxaSANE, "")) return false;
  if (!fImpl->open(deviceName(fId), fError)) return false;
  fImpl->session = true;
  return true;
}

void TLXAcquisition::Close() {
  fImpl->session = false;
  fImpl->close();
}

bool TLXAcquisition::IsOpen() const { return fImpl->session && fImpl->handle; }

bool TLXAcquisition::AcquireOne(TLXAcquiredImage& out) {
  fError.clear();
  if (fId.empty() && !SetAcquireSource(lxaSANE, "")) return false;
  // Noted before opening, so that a handle opened just for this scan is closed again at its end.
  const bool wasOpen = fImpl->handle != nullptr;
  if (!fImpl->open(deviceName(fId), fError)) return false;
  std::lock_guard l(gSane);
  SANE_Handle h = fImpl->handle;
  setMode(h, PixelType);
  if (Resolution > 0) setResolution(h, Resolution);
  else repairResolution(h);
  struct Plane {
    std::vector<uint8_t> data;
    SANE_Parameters p{};
  };
  std::vector<Plane> planes;
  bool ok = true;
  // A scan is one frame, or separate red, green and blue frames that each need their own
  // sane_start; last_frame ends the loop.
  for (bool last = false; ok && !last;) {
    SANE_Status st = sane_start(h);
    if (st != SANE_STATUS_GOOD) { fError = sane_strstatus(st); ok = false; break; }
    Plane pl;
    // Asked after sane_start, since before it the parameters are just an estimate.
    if (sane_get_parameters(h, &pl.p) != SANE_STATUS_GOOD || pl.p.bytes_per_line <= 0 || pl.p.pixels_per_line <= 0 ||
        (pl.p.depth != 1 && pl.p.depth != 8 && pl.p.depth != 16)) {
      fError = "the scanner reports an unusable frame";
      ok = false;
      break;
    }
    // lines is -1 when the length is not known in advance; then the limit is applied to the bytes
    // as they arrive.
    if (pl.p.lines > 0 && size_t(pl.p.bytes_per_line) * size_t(pl.p.lines) > kMaxScanBytes) {
      fError = "the scan is too large";
      ok = false;
      break;
    }
    if (pl.p.lines > 0) pl.data.reserve(size_t(pl.p.bytes_per_line) * size_t(pl.p.lines));
    std::vector<uint8_t> buf(64 * 1024);
    for (;;) {
      SANE_Int len = 0;
      st = sane_read(h, buf.data(), SANE_Int(buf.size()), &len);
      if (st == SANE_STATUS_EOF) break;
      if (st != SANE_STATUS_GOOD) { fError = sane_strstatus(st); ok = false; break; }
      if (pl.data.size() + size_t(len) > kMaxScanBytes) { fError = "the scan is too large"; ok = false; break; }
      pl.data.insert(pl.data.end(), buf.begin(), buf.begin() + len);
    }
    last = pl.p.last_frame;
    planes.push_back(std::move(pl));
    if (planes.size() > 3) { fError = "the scanner sends too many frames"; ok = false; }
  }
  // Needed after the last frame as well as after an error, to bring the device back to idle.
  sane_cancel(h);
  const int dpi = ok ? getResolution(h) : 0;
  // close takes gSane again, which works because the mutex is recursive. It must follow
  // getResolution, which needs the handle.
  if (!wasOpen && !fImpl->session) fImpl->close();
  if (!ok || planes.empty()) {
    if (fError.empty()) fError = "nothing was scanned";
    return false;
  }
  const SANE_Parameters& p0 = planes[0].p;
  const int w = p0.pixels_per_line, bpl = p0.bytes_per_line;
  // Height comes from the bytes received, not from the announced lines, and an incomplete last
  // line is dropped: 1000 bytes at 300 per line give 3 rows.
  const int h0 = int(planes[0].data.size() / size_t(bpl));
  if (h0 <= 0) { fError = "nothing was scanned"; return false; }
  auto bmp = std::make_unique<TLXBitmap>();
  const bool single = p0.format == SANE_FRAME_GRAY || p0.format == SANE_FRAME_RGB;
  if (p0.format == SANE_FRAME_GRAY && p0.depth == 1) {
    if (!bmp->Allocate(w, h0, lx1g)) { fError = "out of memory"; return false; }
    const size_t rb = (size_t(w) + 7) / 8;
    for (int y = 0; y < h0; ++y) {
      auto* row = static_cast<uint8_t*>(bmp->GetScanline(y));
      const uint8_t* src = planes[0].data.data() + size_t(y) * bpl;
      for (size_t i = 0; i < rb; ++i) row[i] = uint8_t(~src[i]);  // SANE: 1 is black
    }
  } else if (p0.format == SANE_FRAME_GRAY) {
    if (!bmp->Allocate(w, h0, lx8g)) { fError = "out of memory"; return false; }
    for (int y = 0; y < h0; ++y) {
      auto* row = static_cast<uint8_t*>(bmp->GetScanline(y));
      const uint8_t* src = planes[0].data.data() + size_t(y) * bpl;
      for (int x = 0; x < w; ++x) row[x] = sample8(src, x, p0.depth);
    }
  } else {
    if (!bmp->Allocate(w, h0, lx24RGB)) { fError = "out of memory"; return false; }
    for (int y = 0; y < h0; ++y) {
      auto* row = static_cast<TRGB*>(bmp->GetScanline(y));
      for (int x = 0; x < w; ++x) {
        uint8_t c[3] = {0, 0, 0};
        if (single) {
          const uint8_t* src = planes[0].data.data() + size_t(y) * bpl;
          for (int k = 0; k < 3; ++k) c[k] = sample8(src, x * 3 + k, p0.depth);
        } else {
          for (const Plane& pl : planes) {
            const int k = pl.p.format == SANE_FRAME_RED ? 0 : pl.p.format == SANE_FRAME_GREEN ? 1 : 2;
            const size_t off = size_t(y) * size_t(pl.p.bytes_per_line);
            // A plane that ended early leaves its channel at 0 in the rows it lacks.
            if (off + size_t(pl.p.bytes_per_line) <= pl.data.size()) c[k] = sample8(pl.data.data() + off, x, pl.p.depth);
          }
        }
        row[x] = TRGB{c[2], c[1], c[0]};
      }
    }
  }
  out.Bitmap = std::move(bmp);
  out.DpiX = out.DpiY = dpi;
  return true;
}

bool TLXAcquisition::Acquire(TLumivexMIO& mio, bool appendAtEnd) {
  mio.SetAborting(false);
  TLXCustomMultiBitmap* list = mio.LXMBitmap();
  TLXMIOView* view = mio.AttachedMView();
  if (!list) return false;
  int pos = list->Count();
  // The selected image's index becomes the insert position; without a view or a selection the scan
  // goes to the end.
  if (!appendAtEnd && view && view->MIOSelectedImage() >= 0) pos = view->MIOSelectedImage();
  TLXAcquiredImage img;
  if (!AcquireOne(img)) {
    mio.SetAborting(true);
    return false;
  }
  // A handler that returns true ends the job here: the list gets no new entry and the call counts
  // as a success.
  if (OnAcquireBitmap && OnAcquireBitmap(*img.Bitmap)) return true;
  // The scan and the handler ran since pos was chosen, so the list may be shorter now.
  pos = std::clamp(pos, 0, list->Count());
  if (view) view->MIOInsertEmpty(pos);
  else list->InsertImage(pos);
  if (TIOParams* p = list->Params(pos); p && img.DpiX > 0 && img.DpiY > 0) {
    p->DpiX = img.DpiX;
    p->DpiY = img.DpiY;
  }
  if (view) view->MIOStore(pos, *img.Bitmap);
  else list->SetImage(pos, *img.Bitmap);
  if (OnAfterAcquireBitmap) OnAfterAcquireBitmap(pos);
  if (view) view->MIOUpdate();
  return true;
}
