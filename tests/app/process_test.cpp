// The program itself: orderly exit on SIGTERM and SIGINT, and the screenshot mode.
#include "app_test_env.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <csignal>

namespace {

const QString kBinary = QStringLiteral(LUMIVEX_BINARY_DIR "/app/lumivexmview");

class ProcessTest : public AppTest {
protected:
  QProcessEnvironment Env() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", fHome);
    env.insert("XDG_CONFIG_HOME", fConfig);
    return env;
  }
};

}  // namespace

TEST_F(ProcessTest, SignalsEndTheProgramAndTheSettingsAreWritten) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    QDir(fConfig).removeRecursively();
    QProcess p;
    p.setProcessEnvironment(Env());
    p.start(kBinary, {});
    ASSERT_TRUE(p.waitForStarted(10000));
    // The settings folder is made after the signal handler is in place.
    for (int i = 0; i < 200 && !QFileInfo(QFileInfo(IniPath()).path()).isDir(); ++i) QThread::msleep(50);
    ASSERT_TRUE(QFileInfo(QFileInfo(IniPath()).path()).isDir());
    ::kill(pid_t(p.processId()), sig);
    ASSERT_TRUE(p.waitForFinished(15000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    const QString ini = ReadIni();
    EXPECT_TRUE(ini.startsWith("[Main Form]\nWidth=995\nHeight=657\n")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("State=0\n"));
  }
}

TEST_F(ProcessTest, ScreenshotModeWritesAPictureAndExits) {
  const QString shot = fTmp.path() + "/shot.png";
  QProcess p;
  p.setProcessEnvironment(Env());
  p.start(kBinary, {"--screenshot", shot});
  ASSERT_TRUE(p.waitForFinished(20000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  QImage img(shot);
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(img.width(), 995);
  EXPECT_GT(img.height(), 657);
  // The maroon separator under the thumbnail-size bar is in the picture.
  bool maroon = false;
  for (int y = 0; y < img.height() && !maroon; ++y) maroon = img.pixel(500, y) == qRgb(0x80, 0, 0);
  EXPECT_TRUE(maroon);
  EXPECT_TRUE(QFile::exists(IniPath()));

  // A screenshot that cannot be written is an error, not a success.
  QProcess bad;
  bad.setProcessEnvironment(Env());
  bad.start(kBinary, {"--screenshot", fTmp.path() + "/no/such/folder/x.png"});
  ASSERT_TRUE(bad.waitForFinished(20000));
  EXPECT_NE(bad.exitCode(), 0);
}
