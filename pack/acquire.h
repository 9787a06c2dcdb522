#pragma once
// Acquisition on SANE: the device list, choosing a source, scanning into bitmaps, and the
// engine-side handling that puts acquired images into the engine's list.
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QObject;
class QWidget;
class QDialog;
class TLXBitmap;
class TLumivexMIO;

// The APIs the application asks for all map to SANE here.
enum TLXAcquireApi { lxaTwain = 0, lxaWIA = 1, lxaDCIM = 2, lxaSANE = 3, lxaUnknown = -1 };
using TLXAcquireApis = unsigned;  // bit set of 1 << TLXAcquireApi

struct TLXAcquireDevice {
  std::string Name;  // vendor and model, for people
  std::string Id;    // "SANE|<device name>"
};

// The SANE devices (blocking: backends may look on the network for seconds). The list is
// read anew on each call.
std::vector<TLXAcquireDevice> LXSaneDevices();
// Runs LXSaneDevices on a worker thread and hands the list to done on context's thread;
// nothing is delivered once context is gone.
void LXSaneDevicesAsync(QObject* context, std::function<void(const std::vector<TLXAcquireDevice>&)> done);
// Forgets SANE's state so that the next call reads its configuration again (SANE_CONFIG_DIR).
// Refused (false) while a device is open.
bool LXSaneRestart();

// One scanned frame.
struct TLXAcquiredImage {
  std::unique_ptr<TLXBitmap> Bitmap;
  int DpiX = 0, DpiY = 0;
};

class TLXAcquisition {
public:
  TLXAcquisition();
  ~TLXAcquisition();
  TLXAcquisition(const TLXAcquisition&) = delete;
  TLXAcquisition& operator=(const TLXAcquisition&) = delete;

  // Source by identification ("SANE|test:0", or a bare SANE name); "" or "-1" with
  // SetAcquireSource(api, location) takes the first device. False when no such device opens.
  bool SetAcquireSource(TLXAcquireApi api, const std::string& location);
  bool SetSourceId(const std::string& id);
  const std::string& SelectedSourceId() const { return fId; }
  // The chooser dialog; false when cancelled or there are no devices.
  // exec shows the dialog modally (default: QDialog::exec).
  bool SelectAcquireSource(TLXAcquireApis apis, QWidget* parent, const std::function<int(QDialog&)>& exec = {});

  // Scan settings: the pixel type (0 black and white, 1 grey, 2 colour; -1 as the device
  // has it) and the resolution (0: as the device has it).
  int PixelType = -1;
  int Resolution = 0;
  bool VisibleDialog = false;  // no device dialog here

  // One blocking scan of the selected source (opened for the scan when no session is open).
  bool AcquireOne(TLXAcquiredImage& out);
  // A session keeps the device open between scans.
  bool Open();
  void Close();
  bool IsOpen() const;
  std::string LastError() const { return fError; }

  // The engine's Acquire: scans into mio's list, inserting at the end (appendAtEnd, no view
  // or no selection) or at the selected image, with the device's DPI in the new image's
  // parameters. OnAcquireBitmap may take the bitmap (return true); OnAfterAcquireBitmap
  // hears each index stored. False when nothing was acquired.
  bool Acquire(TLumivexMIO& mio, bool appendAtEnd);
  std::function<bool(TLXBitmap&)> OnAcquireBitmap;
  std::function<void(int index)> OnAfterAcquireBitmap;

private:
  struct Impl;
  std::unique_ptr<Impl> fImpl;
  std::string fId, fError;
};
