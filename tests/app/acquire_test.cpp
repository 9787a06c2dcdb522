// Acquisition through SANE's test backend: the device list, choosing a source, scans of the
// test frame into new images; an empty configuration offers no device.
#include "app_test_env.h"

#include "io/lumivex_mio.h"
#include "model/bitmap.h"
#include "pack/acquire.h"
#include "sane_env.h"

#include <QDialog>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>


TEST_F(AppTest, SaneTestDevicesAreListedAndScanned) {
  TLXTestSaneConfig cfg("test\n");
  const auto devices = LXSaneDevices();
  std::vector<std::string> ids;
  for (const auto& d : devices) ids.push_back(d.Id);
  ASSERT_NE(std::find(ids.begin(), ids.end(), "SANE|test:0"), ids.end());
  ASSERT_NE(std::find(ids.begin(), ids.end(), "SANE|test:1"), ids.end());
  EXPECT_EQ(devices[0].Name, "Noname frontend-tester");

  TLXAcquisition acq;
  EXPECT_FALSE(acq.SetSourceId("SANE|nosuch:0"));
  EXPECT_FALSE(acq.LastError().empty());
  ASSERT_TRUE(acq.SetSourceId("SANE|test:0"));
  EXPECT_EQ(acq.SelectedSourceId(), "SANE|test:0");

  // The test frame: 157 × 196 at 50 dpi, grey by default, colour or line art when asked.
  const struct { int pixelType; TLXPixelFormat pf; } kinds[] = {{-1, lx8g}, {2, lx24RGB}};
  for (const auto& k : kinds) {
    acq.PixelType = k.pixelType;
    TLXAcquiredImage img;
    ASSERT_TRUE(acq.AcquireOne(img)) << acq.LastError();
    EXPECT_EQ(img.Bitmap->Width(), 157);
    EXPECT_EQ(img.Bitmap->Height(), 196);
    EXPECT_EQ(img.Bitmap->PixelFormat(), k.pf);
    EXPECT_EQ(img.DpiX, 50);
  }
  acq.PixelType = -1;
  acq.Resolution = 100;
  TLXAcquiredImage hi;
  ASSERT_TRUE(acq.AcquireOne(hi));
  EXPECT_NEAR(hi.Bitmap->Width(), 314, 1);
  EXPECT_EQ(hi.DpiY, 100);

  // The engine's Acquire appends an image with the device's DPI.
  TLumivexMIO mio;
  TLXBitmap one(4, 4, lx24RGB, 0);
  mio.LXMBitmap()->AppendImage(one);
  int stored = -1;
  acq.OnAfterAcquireBitmap = [&](int idx) { stored = idx; };
  acq.Resolution = 50;
  ASSERT_TRUE(acq.Acquire(mio, true));
  ASSERT_EQ(mio.LXMBitmap()->Count(), 2);
  EXPECT_EQ(stored, 1);
  EXPECT_EQ(mio.LXMBitmap()->ImageWidth(1), 157);
  EXPECT_EQ(mio.Params(1)->DpiX, 50);
  // A session keeps the device open across scans.
  ASSERT_TRUE(acq.Open());
  EXPECT_TRUE(acq.IsOpen());
  EXPECT_FALSE(LXSaneRestart());  // not while a device is open
  ASSERT_TRUE(acq.Acquire(mio, true));
  acq.Close();
  EXPECT_FALSE(acq.IsOpen());
  EXPECT_EQ(mio.LXMBitmap()->Count(), 3);
}

TEST_F(AppTest, SaneChooserAndAsyncList) {
  TLXTestSaneConfig cfg("test\n");
  TLXAcquisition acq;
  QTimer::singleShot(0, [] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    auto* list = d->findChild<QListWidget*>("Sources");
    list->setCurrentRow(1);
    d->accept();
  });
  ASSERT_TRUE(acq.SelectAcquireSource(1u << lxaTwain | 1u << lxaWIA, nullptr));
  EXPECT_EQ(acq.SelectedSourceId(), "SANE|test:1");
  QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
  EXPECT_FALSE(acq.SelectAcquireSource(1u << lxaTwain, nullptr));
  EXPECT_EQ(acq.SelectedSourceId(), "SANE|test:1");

  QObject ctx;
  std::vector<TLXAcquireDevice> got;
  bool done = false;
  LXSaneDevicesAsync(&ctx, [&](const std::vector<TLXAcquireDevice>& d) { got = d; done = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
  EXPECT_GE(got.size(), 2u);
}

TEST_F(AppTest, NoSaneDeviceMeansNothingToAcquire) {
  TLXTestSaneConfig cfg("");
  EXPECT_TRUE(LXSaneDevices().empty());
  TLXAcquisition acq;
  EXPECT_FALSE(acq.SetAcquireSource(lxaWIA, "-1"));
  EXPECT_FALSE(acq.SelectAcquireSource(1u << lxaTwain, nullptr));  // no dialog with nothing to choose
  TLumivexMIO mio;
  EXPECT_FALSE(acq.Acquire(mio, true));
  EXPECT_TRUE(mio.Aborting());
  EXPECT_EQ(mio.LXMBitmap()->Count(), 0);
}
