#pragma once
// Shared set-up of the application tests: one headless QApplication, and a private home and
// settings folder per test.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QString>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

#include "app/scripted_prompts.h"
#include "app/unit1.h"

// Gives the window scripted prompts (no dialog ever blocks a test) and returns them.
inline TLXScriptedPrompts* Script(TForm1& f) {
  auto* p = new TLXScriptedPrompts;
  f.SetPrompts(std::unique_ptr<TLXPrompts>(p));
  f.ProgressDelayMs = 0;
  f.FinishDelayMs = 0;
  return p;
}

inline QApplication* TestApp() {
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    static int argc = 1;
    static char arg0[] = "test_app";
    static char* argv[] = {arg0, nullptr};
    return new QApplication(argc, argv);
  }();
  return app;
}

// HOME and XDG_CONFIG_HOME point into a fresh folder for the test's lifetime.
class AppTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(fTmp.isValid());
    fHome = fTmp.path() + "/home";
    fConfig = fTmp.path() + "/config";
    QDir().mkpath(fHome);
    setenv("HOME", fHome.toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", fConfig.toLocal8Bit().constData(), 1);
    TestApp();
  }
  QString IniPath() const { return fConfig + "/KDW/LumivexMIO/LumivexMIO.ini"; }
  QString ReadIni() const {
    QFile f(IniPath());
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
  }
  void WriteIni(const QString& text) const {
    QDir().mkpath(QFileInfo(IniPath()).path());
    QFile f(IniPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
  }

  QTemporaryDir fTmp;
  QString fHome, fConfig;
};
