#pragma once
// Helpers of the property-tour tests: a main window with scripted prompts, filled with images
// told apart by size, and the tour's rows.
#include "app/cmd_tour_common.h"
#include "app/scripted_prompts.h"
#include "app/unit1.h"
#include "app_test_env.h"

#include "mview/qt/qt_mview.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QTest>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
  *os << "{";
  for (const QString& s : l) *os << " \"" << s.toStdString() << "\"";
  *os << " }";
}

TLXCommandTable TourDisplayCommands();
TLXCommandTable TourEditingCommands();
TLXCommandTable TourAccessCommands();
TLXCommandTable TourInfoCommands();
TLXCommandTable TourThumbnailCommands();
TLXCommandTable TourIOCommands();
TLXCommandTable TourSelectionCommands();
TLXCommandTable TourInteractionCommands();
TLXCommandTable TourAnimationCommands();
TLXCommandTable TourOtherCommands();

inline std::vector<TLXCommand> TourRows() {
  std::vector<TLXCommand> out;
  for (auto table : {TourDisplayCommands, TourEditingCommands, TourAccessCommands, TourInfoCommands,
                     TourThumbnailCommands, TourIOCommands, TourSelectionCommands, TourInteractionCommands,
                     TourAnimationCommands, TourOtherCommands})
    for (TLXCommand& c : table()) out.push_back(std::move(c));
  return out;
}

// A shown main window with scripted prompts; modal forms are closed with Cancel unless a test
// sets its own hook.
struct TourWindow {
  TForm1 f;
  TLXScriptedPrompts* p;
  TourWindow() : p(Script(f)) {
    TourPauseMs = 0;
    TourTransitionMs = 0;
    f.ModalHook = [](QDialog&) { return int(QDialog::Rejected); };
    f.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&f));
  }
  TLumivexMView& V() { return f.MView(); }
  // Appends images of the given sizes and selects `selected`.
  void Fill(const std::vector<std::pair<int, int>>& sizes, int selected) {
    for (size_t i = 0; i < sizes.size(); ++i) {
      TLXBitmap b(sizes[i].first, sizes[i].second, lx24RGB, double(30 * i + 10));
      V().AppendImage(b);
    }
    V().SetSelectedImage(selected);
    QApplication::processEvents();
  }
  // Runs the item through the command wrapper as its menu would (also where UpdateControls
  // has disabled the menu, so that the guards are reached); false when it is not in its menu.
  bool Run(int bar, const QString& menu, const QString& caption) {
    QAction* a = f.Command(bar, menu, caption);
    if (!a) return false;
    for (const TLXCommand& c : TourRows())
      if (c.Bar == bar && c.Menu == menu && c.Caption == caption) {
        f.RunCommand(c, a);
        QApplication::processEvents();
        return true;
      }
    a->trigger();  // a row of another group
    QApplication::processEvents();
    return true;
  }
  bool Run(const TLXCommand& c) { return Run(c.Bar, c.Menu, c.Caption); }
  // The message boxes asked since the last Clear, as "kind|title|text".
  QStringList Boxes() const {
    QStringList out;
    for (const auto& r : p->Records)
      if (r.Kind == "information" || r.Kind == "warning" || r.Kind == "error") out << r.Kind + "|" + r.Title + "|" + r.Text;
    return out;
  }
  void Clear() { p->ClearRecords(); }
};

inline std::vector<std::pair<int, int>> ViewSizes(TLumivexMView& m) {
  std::vector<std::pair<int, int>> out;
  for (int k = 0; k < m.ImageCount(); ++k) {
    TLXBitmap* b = m.GetTLXBitmap(k, false);
    out.emplace_back(b ? b->Width() : 0, b ? b->Height() : 0);
    if (b) m.ReleaseBitmap(k, false);
  }
  return out;
}
