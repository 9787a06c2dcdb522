// The settings file across window lifetimes, the recent lists and their drop-downs, and the
// Exit controls.
#include "app/unit1.h"
#include "app_test_env.h"

#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

// A separator has no text of its own, so it is listed as "-". One comparison with a list then
// checks the items, their order and the place of the dividing line.
QStringList MenuTexts(QMenu* m) {
  QStringList out;
  for (QAction* a : m->actions()) out << (a->isSeparator() ? QString("-") : a->text());
  return out;
}

// Counting starts at 1 and numbers are not padded: ("/pics/f", 14) gives /pics/f1.png up to
// /pics/f14.png.
QStringList Numbered(const QString& prefix, int n) {
  QStringList out;
  for (int i = 1; i <= n; ++i) out << prefix + QString::number(i) + ".png";
  return out;
}

}  // namespace

TEST_F(AppTest, GeometryAndListsSurviveARestart) {
  // The first six names carry characters that an INI reader or writer could take for syntax or
  // drop: comma, semicolon, backslash, "#", "=", outer blanks, a non-ASCII letter. With the 14
  // plain names that makes five more than are read back.
  const QStringList files = QStringList{"/home/u/a b/pic,1.tif", "/data/x;y.tif", "C:\\Users\\u\\x.png",
                                        "/data/#1/=eq.png", " /lead and trail blank ", "/Bilder/Äpfel & Birnen.jpg"} +
                            Numbered("/pics/f", 14);  // 20 in all
  {
    // The window is never shown or closed here. Its destruction at the end of the block writes the
    // file, so the file may be read only after the block.
    TForm1 f;
    f.setGeometry(40, 30, 900, 600);
    for (const QString& p : files) EXPECT_TRUE(f.AddMostRecentFile(p));
    EXPECT_FALSE(f.AddMostRecentFile(files[2]));  // the same file twice is listed once
    EXPECT_EQ(f.AMostRecentFiles.size(), 20);
    f.AddMostRecentFolder("/folders/one/");
    f.AddMostRecentFolder("/folders/two/");
  }
  const QString text = ReadIni();
  EXPECT_TRUE(text.startsWith("[Main Form]\nWidth=900\nHeight=600\nLeft=40\nTop=30\nState=0\n")) << text.toStdString();
  // Every entry is written, keys 1..20 in order.
  EXPECT_TRUE(text.contains("[MostRecentFiles]\n1=/home/u/a b/pic,1.tif\n2=/data/x;y.tif\n"));
  // Entry 20 is f14 because six names come before f1.
  EXPECT_TRUE(text.contains("\n20=/pics/f14.png\n"));
  // Sorted as text, key 10 would come before key 2; the file has to keep numeric order.
  EXPECT_LT(text.indexOf("\n2=/data"), text.indexOf("\n10=/pics"));
  EXPECT_TRUE(text.contains("[MostRecentFolders]\n1=/folders/one/\n2=/folders/two/\n"));

  TForm1 g;
  EXPECT_EQ(g.geometry(), QRect(40, 30, 900, 600));
  // The 15 are the six awkward names and f1 to f9, so this line also proves that every awkward
  // name comes back unchanged.
  EXPECT_EQ(g.AMostRecentFiles, files.mid(0, 15));  // only the first 15 come back
  EXPECT_EQ(g.AMostRecentFolders, (QStringList{"/folders/one/", "/folders/two/"}));
}

TEST_F(AppTest, MaximisedStateAndNormalGeometryRoundTrip) {
  {
    TForm1 f;
    f.setGeometry(60, 50, 820, 610);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    f.showMaximized();
    // The window system may apply the state later, so the test waits for it. Closing earlier could
    // store the normal state.
    QTRY_VERIFY(f.isMaximized());
    f.close();
  }
  const QString text = ReadIni();
  EXPECT_TRUE(text.contains("State=2\n")) << text.toStdString();
  // The size stored is the one set before maximising, not that of the maximised window. Otherwise
  // restoring the window after a restart would have no smaller size to return to.
  EXPECT_TRUE(text.contains("Width=820\nHeight=610\nLeft=60\nTop=50\n")) << text.toStdString();
  TForm1 g;
  // The normal geometry is in place before the window is shown; the maximised state is awaited
  // after show().
  EXPECT_EQ(g.normalGeometry(), QRect(60, 50, 820, 610));
  g.show();
  QTRY_VERIFY(g.isMaximized());
}

TEST_F(AppTest, ListReadingStopsAtTheFirstGapAndSkipsDuplicates) {
  // A missing key and an empty value both end the list, while a duplicate is passed over and
  // reading goes on: /a, /a, /c gives /a and /c.
  const struct { const char* what; QString section; QStringList expect; } cases[] = {
      {"gap at key 3", "[MostRecentFiles]\n1=/a.png\n2=/b.png\n4=/d.png\n", {"/a.png", "/b.png"}},
      {"empty value", "[MostRecentFiles]\n1=/a.png\n2=\n3=/c.png\n", {"/a.png"}},
      {"duplicate", "[MostRecentFiles]\n1=/a.png\n2=/a.png\n3=/c.png\n", {"/a.png", "/c.png"}},
      {"any order in the file", "[MostRecentFiles]\n2=/b.png\n1=/a.png\n", {"/a.png", "/b.png"}},
      {"case of names", "[mostrecentfiles]\n1=/a.png\n", {"/a.png"}},
      {"no section", "[Main Form]\nWidth=900\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteIni(c.section);
    // The old entry shows that reading replaces the list instead of adding to it, even when the
    // section is absent and the result is empty.
    QStringList list{"stale"};
    TForm1::ReadMostRecentList(IniPath(), "MostRecentFiles", list);
    EXPECT_EQ(list, c.expect);
  }
}

TEST_F(AppTest, AnEntryThatCannotBeWrittenLeavesNoGap) {
  {
    TForm1 f;
    f.AddMostRecentFile("/a.png");
    // A line break inside a name would split the entry over two lines of the file. The entry is
    // dropped and /c.png takes key 2; under key 3 it would be lost, since reading stops at the
    // first gap.
    f.AddMostRecentFile("/bad\nname.png");
    f.AddMostRecentFile("/c.png");
  }
  TForm1 g;
  EXPECT_EQ(g.AMostRecentFiles, (QStringList{"/a.png", "/c.png"}));
}

TEST_F(AppTest, MissingOrPartialSettingsFallBackToDefaults) {
  // Each value falls back by itself: the unreadable width becomes 995 while the height of 700 is
  // kept.
  WriteIni("[Main Form]\nWidth=abc\nHeight=700\n");
  TForm1 f;
  EXPECT_EQ(f.width(), 995);
  EXPECT_EQ(f.height(), 700);
  EXPECT_TRUE(f.AMostRecentFiles.isEmpty());
}

TEST_F(AppTest, StoredGeometryIsMadeUsable) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // Sizes of zero or less give way to the default 995 x 657, and a position far outside is moved
  // until the window meets the screen.
  WriteIni("[Main Form]\nWidth=-20\nHeight=0\nLeft=100000\nTop=-90000\n");
  {
    TForm1 f;
    EXPECT_EQ(f.size(), QSize(995, 657));
    EXPECT_TRUE(screen.intersects(f.geometry())) << f.geometry().x() << "," << f.geometry().y();
  }
  WriteIni("[Main Form]\nWidth=300\nHeight=500\nLeft=10\nTop=10\n");
  TForm1 g;
  // A width of 300 is raised to 680; the height of 500 and the position are usable and stay.
  EXPECT_EQ(g.geometry(), QRect(10, 10, 680, 500));
}

TEST_F(AppTest, RecentDropDownsListEntriesThenClearRecent) {
  TForm1 f;
  Script(f);  // the entries name no existing file: the removal question is answered No
  // Member pointers let the same steps run for files and for folders.
  struct Case {
    QMenu* menu;
    QStringList* list;
    bool (TForm1::*add)(const QString&);
    void (TForm1::*clicked)(const QString&);
  };
  const Case cases[] = {
      {f.PopupMenuMostRecentFiles1, &f.AMostRecentFiles, &TForm1::AddMostRecentFile, &TForm1::MostRecentFileClicked},
      {f.PopupMenuMostRecentFolders1, &f.AMostRecentFolders, &TForm1::AddMostRecentFolder,
       &TForm1::MostRecentFolderClicked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.menu->objectName().toStdString());
    // Emitting the signal by hand has the form rebuild the items without opening a popup, which
    // would wait for input.
    emit c.menu->aboutToShow();
    EXPECT_TRUE(c.menu->actions().isEmpty());  // empty list: not even "Clear Recent"

    (f.*c.add)("/p/Tom & Jerry.png");
    (f.*c.add)("/p/second.png");
    emit c.menu->aboutToShow();
    // Qt takes a single "&" in an action's text as the mark of a shortcut key, so it is doubled
    // for display. The item's data keeps the real path, and that is what the click must pass on.
    EXPECT_EQ(MenuTexts(c.menu), (QStringList{"/p/Tom && Jerry.png", "/p/second.png", "-", "Clear Recent"}));
    EXPECT_EQ(c.menu->actions()[0]->data().toString(), QString("/p/Tom & Jerry.png"));
    // Tag is the position in the list counted from 0, so the second entry has 1.
    EXPECT_EQ(c.menu->actions()[1]->property("Tag").toInt(), 1);

    QSignalSpy spy(&f, c.clicked);
    c.menu->actions()[0]->trigger();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toString(), QString("/p/Tom & Jerry.png"));

    // Reopening does not duplicate the items.
    emit c.menu->aboutToShow();
    // Two entries, the separator and "Clear Recent" make four.
    EXPECT_EQ(c.menu->actions().size(), 4);
    c.menu->actions().last()->trigger();
    EXPECT_TRUE(c.list->isEmpty());
    emit c.menu->aboutToShow();
    EXPECT_TRUE(c.menu->actions().isEmpty());
  }
}

TEST_F(AppTest, EveryExitControlClosesAndWritesTheSettings) {
  const std::vector<std::function<void(TForm1&)>> exits = {
      [](TForm1& f) { QTest::mouseClick(f.ExitButton1, Qt::LeftButton); },
      [](TForm1& f) { QTest::mouseClick(f.ExitButton2, Qt::LeftButton); },
      [](TForm1& f) { f.Exit1->trigger(); },
  };
  {
    // This window writes the settings too when it is destroyed. The block ends its life before the
    // loop, where each pass first removes the file.
    TForm1 f;
    EXPECT_TRUE(f.FileMenu()->actions().contains(f.Exit1));
    EXPECT_EQ(f.Exit1->text(), QString("Exit"));
  }
  for (size_t i = 0; i < exits.size(); ++i) {
    SCOPED_TRACE(i);
    QFile::remove(IniPath());
    auto f = std::make_unique<TForm1>();
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
    f->AddMostRecentFile("/exit/" + QString::number(i));
    exits[i](*f);
    EXPECT_FALSE(f->isVisible());
    // The window object still exists here, so the file can only come from closing, not from
    // destruction.
    EXPECT_TRUE(ReadIni().contains("[MostRecentFiles]\n1=/exit/" + QString::number(i) + "\n"));
    // The window's destruction afterwards does not write a second time over it.
    QFile::remove(IniPath());
    f.reset();
    EXPECT_FALSE(QFile::exists(IniPath()));
  }
}

TEST_F(AppTest, MinimisedStateIsRestoredAfterShowing) {
  WriteIni("[Main Form]\nWidth=900\nHeight=600\nLeft=20\nTop=20\nState=1\n");
  TForm1 f;
  EXPECT_FALSE(f.isMinimized());  // made visible first, then minimised
  f.show();
  QTRY_VERIFY(f.isMinimized());
  f.close();
  // Closing while minimised stores state 1 together with the normal geometry, so the size survives
  // another round.
  EXPECT_TRUE(ReadIni().contains("Width=900\nHeight=600\nLeft=20\nTop=20\nState=1\n")) << ReadIni().toStdString();
}
