#pragma once
// Helpers of the option-form tests: a thumbnail view filled with images told apart by size.
#include "app_test_env.h"

#include "model/bitmap.h"
#include "mview/qt/qt_mview.h"

#include <QTest>
#include <memory>
#include <string>
#include <vector>

// A shown view widget of the given size with one image per size (solid colours, params set).
inline std::unique_ptr<TLXQtMView> MakeFilledView(const std::vector<std::pair<int, int>>& sizes, int w = 300,
                                                  int h = 400) {
  auto v = std::make_unique<TLXQtMView>();
  v->resize(w, h);
  v->show();
  TLumivexMView& m = v->MView();
  for (size_t i = 0; i < sizes.size(); ++i) {
    TLXBitmap b(sizes[i].first, sizes[i].second, lx24RGB, double(40 * i));
    const int k = m.AppendImage(b);
    TIOParams* p = m.LXMBitmap().Params(k);
    p->Width = sizes[i].first;
    p->Height = sizes[i].second;
  }
  QApplication::processEvents();
  return v;
}

// The sizes of a view's images, in order.
inline std::vector<std::pair<int, int>> Sizes(TLumivexMView& m) {
  std::vector<std::pair<int, int>> out;
  for (int k = 0; k < m.ImageCount(); ++k) {
    TLXBitmap* b = m.GetTLXBitmap(k, false);
    out.emplace_back(b ? b->Width() : 0, b ? b->Height() : 0);
    if (b) m.ReleaseBitmap(k, false);
  }
  return out;
}
