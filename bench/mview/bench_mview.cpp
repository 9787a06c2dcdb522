// bench_mview: layout of 100,000 entries, and a full 1920 x 1080 offscreen frame of thumbnails
// with 100 and with 100,000 entries; Select All of 100,000, a rubber-band move and a filter change
// over 10,000. The peer figure is plain QPainter drawing the same cells
// (the same pictures, rounded fills, frames and captions), which bounds what the view can reach.
#include "mview/qt/qt_canvas.h"
#include "mview/qt/qt_mview.h"
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Takes a copy, so the caller's samples keep their order, and needs at least one value. For an
// even count it returns the upper of the two middle ones: index 15 of 30. A single slow round
// barely moves it, unlike a mean.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void Picture(TLXBitmap& b, int seed) {
  b.Allocate(160, 120, lx24RGB);
  for (int y = 0; y < 120; ++y) {
    auto* p = (uint8_t*)b.GetScanline(y);
    for (int x = 0; x < 160; ++x) {
      // The seed shifts the colours so that neighbouring pictures differ; the casts wrap, as 260
      // becomes 4.
      p[x * 3] = uint8_t(x + seed * 13);
      p[x * 3 + 1] = uint8_t(y * 2);
      p[x * 3 + 2] = uint8_t(seed * 37);
    }
  }
}

// Entries: the first `withPixels` get a picture, the rest are blank.
void Fill(TLumivexMView& m, int count, int withPixels) {
  // The whole fill runs inside one update lock. The view must be empty at the start, because i is
  // used both as the loop counter and as the index of the entry just added.
  m.LockUpdate();
  for (int i = 0; i < count; ++i) {
    if (i < withPixels) {
      TLXBitmap b;
      Picture(b, i);
      m.AppendImage(b);
    } else {
      m.InsertImageEx(m.ImageCount(), false);
    }
    m.SetImageBottomText(i, "photo" + std::to_string(i) + ".jpg");
  }
  m.UnlockUpdate();
  // Back to the top, where the entries with pictures are, so the painted frames show them.
  m.SetViewXY(0, 0);
}

double PaintFrame(TLXQtMView& v, QImage& img, int rounds) {
  std::vector<double> t;
  for (int r = 0; r < rounds; ++r) {
    QPainter p(&img);
    QtCanvas c(p, &v, v.font());
    const auto a = Clock::now();
    v.MView().Paint(c, LXRect(0, 0, v.ClientWidth(), v.ClientHeight()));
    // Ends the painter inside the timed span, so that drawing still pending in it is counted.
    // Creating the painter and canvas is not.
    p.end();
    t.push_back(Ms(a, Clock::now()));
  }
  return Median(t);
}

double PeerFrame(TLXQtMView& v, QImage& img, int rounds) {
  TLumivexMView& m = v.MView();
  // Cell size and positions come from the view, so both sides draw the same grid.
  const TLXPoint cell = m.ThumbSizeInfo(itsCell);
  QImage thumb(120, 90, QImage::Format_ARGB32_Premultiplied);
  thumb.fill(QColor(90, 140, 200));
  std::vector<double> t;
  for (int r = 0; r < rounds; ++r) {
    QPainter p(&img);
    const auto a = Clock::now();
    p.fillRect(img.rect(), Qt::white);
    for (int i = 0; i < m.ImageCount(); ++i) {
      const int x = m.ImageX(i), y = m.ImageY(i);
      // Entries are laid out row by row, so the first one below the image ends the frame. The
      // peer's cost therefore follows the visible cells, even with 100000 entries.
      if (y > img.height()) break;
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0xDA, 0xEA, 0xFC));
      p.drawRoundedRect(QRectF(x, y, cell.X, cell.Y), 2, 2, Qt::AbsoluteSize);
      // Centres the 120 pixel picture in the cell: a cell 128 wide gives an offset of 4.
      p.drawImage(QPoint(x + (cell.X - 120) / 2, y + 4), thumb);
      // Antialiasing is on only for the frame. The half-pixel offset below puts the one-pixel line
      // on pixel centres, which keeps its straight edges sharp.
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setPen(QPen(QColor(0xF0, 0xF0, 0xF0), 1));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(QRectF(x + 0.5, y + 0.5, cell.X - 1, cell.Y - 1), 2, 2, Qt::AbsoluteSize);
      p.setRenderHint(QPainter::Antialiasing, false);
      p.setPen(Qt::black);
      p.drawText(QPoint(x + 10, y + cell.Y - 6), QString("photo%1.jpg").arg(i));
    }
    p.end();
    t.push_back(Ms(a, Clock::now()));
  }
  return Median(t);
}
}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication, which picks its platform plugin when constructed. With
  // offscreen no display is needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::printf("benchmark                                  ours(ms)  peer(ms)  ratio   (1 thread, warm)\n");

  {  // Layout of 100,000 entries; the peer is the bare loop writing the same positions.
    TLXQtMView v;
    v.resize(1920, 1080);
    Fill(v.MView(), 100000, 0);
    std::vector<double> t;
    for (int r = 0; r < 15; ++r) {
      const auto a = Clock::now();
      v.MView().UpdateEx(false, false);
      t.push_back(Ms(a, Clock::now()));
    }
    std::vector<int> xs(100000), ys(100000);
    std::vector<double> peer;
    for (int r = 0; r < 15; ++r) {
      const auto a = Clock::now();
      // Fifteen columns of 128 fill the 1920 width. Entry 16 lands in column 1 of row 1, at x 132
      // and y 108.
      for (int i = 0; i < 100000; ++i) { xs[(size_t)i] = 4 + (i % 15) * 128; ys[(size_t)i] = 4 + (i / 15) * 104; }
      peer.push_back(Ms(a, Clock::now()));
    }
    // The floor of 0.001 ms keeps the ratio finite if the bare loop is too quick to measure.
    const double ours = Median(t), base = std::max(1e-3, Median(peer));
    std::printf("layout, 100000 entries (UpdateEx)          %8.2f  %8.3f  %6.1f\n", ours, base, ours / base);
  }

  double frame[2] = {0, 0};
  const int counts[2] = {100, 100000};
  for (int k = 0; k < 2; ++k) {
    TLXQtMView v;
    v.resize(1920, 1080);
    TLumivexMView& m = v.MView();
    m.SetThumbnailSize(120, 110);
    // At most 300 entries get pictures, so the large run doesn't spend its time and memory on
    // entries that are not painted.
    Fill(m, counts[k], std::min(counts[k], 300));
    QImage img(v.ClientWidth(), v.ClientHeight(), QImage::Format_ARGB32_Premultiplied);
    PaintFrame(v, img, 2);  // the first frames make the display thumbnails
    frame[k] = PaintFrame(v, img, 30);
    const double peer = PeerFrame(v, img, 30);
    std::printf("paint 1920x1080 frame, %6d entries       %8.2f  %8.2f  %6.2f\n", counts[k], frame[k], peer,
                frame[k] / peer);
  }
  // A value near 1 means the frame time depends on the visible cells and not on the total.
  std::printf("frame time 100000 / 100 entries                                 %6.2f\n", frame[1] / frame[0]);

  {  // Selecting: Select All over 100,000; the peer fills an index list and a membership bitmap.
    TLXQtMView v;
    v.resize(1920, 1080);
    TLumivexMView& m = v.MView();
    m.EnableMultiSelect = true;
    Fill(m, 100000, 0);
    std::vector<double> t, peer;
    for (int r = 0; r < 9; ++r) {
      // Clears the selection outside the timed span, so every round selects from nothing.
      m.Deselect(-1);
      const auto a = Clock::now();
      m.SelectAll();
      t.push_back(Ms(a, Clock::now()));
    }
    for (int r = 0; r < 9; ++r) {
      // The clock starts before the two vectors exist, so their allocation and growth count for
      // the peer.
      const auto a = Clock::now();
      std::vector<int> list;
      std::vector<uint8_t> member(100000, 0);
      for (int i = 0; i < 100000; ++i) { list.push_back(i); member[(size_t)i] = 1; }
      peer.push_back(Ms(a, Clock::now()));
    }
    std::printf("SelectAll, 100000 entries                  %8.2f  %8.3f  %6.1f\n", Median(t), Median(peer),
                Median(t) / std::max(1e-3, Median(peer)));
  }

  {  // A rubber-band move and a filter change over 10,000 entries; peers: the plain loops over all cells.
    TLXQtMView v;
    v.resize(1920, 1080);
    TLumivexMView& m = v.MView();
    m.EnableMultiSelect = true;
    m.MultiSelectionOptions = lxmoRegion;
    Fill(m, 10000, 0);
    for (int i = 0; i < 10000; ++i) m.SetImageFileName(i, "/pictures/photo" + std::to_string(i) + ".jpg");
    // Starts the band at 2, 2 and keeps the button down through all the moves. The peer's test
    // uses the same point as its top left corner.
    m.MouseDown(lxmbLeft, 0, 2, 2);
    std::vector<double> t, peer;
    for (int r = 0; r < 15; ++r) {
      const auto a = Clock::now();
      // Alternates between 1500, 900 and 1700, 600, so every move changes the band. The last
      // round, r = 14, ends at 1500, 900, the point where the button is released.
      m.MouseMove(0, 1500 + (r & 1) * 200, 900 - (r & 1) * 300);
      t.push_back(Ms(a, Clock::now()));
    }
    // Read while the button is still down, so it counts the entries in the band as the last move
    // left it.
    const int banded = m.MultiSelectedImagesCount();
    m.MouseUp(lxmbLeft, 0, 1500, 900);
    const TLXPoint cell = m.ThumbSizeInfo(itsCell);
    for (int r = 0; r < 15; ++r) {
      const int right = 1500 + (r & 1) * 200, bottom = 900 - (r & 1) * 300;
      const auto a = Clock::now();
      std::vector<int> hit;
      for (int i = 0; i < 10000; ++i) {
        const int x = m.ImageX(i), y = m.ImageY(i);
        // Overlap test between the band and a cell: each must start before the other ends on both
        // axes. The peer checks all 10000 cells for every move.
        if (x <= right && 2 < x + cell.X && y <= bottom && 2 < y + cell.Y) hit.push_back(i);
      }
      peer.push_back(Ms(a, Clock::now()));
    }
    std::printf("rubber-band move, 10000 entries (%5d)    %8.2f  %8.3f  %6.1f\n", banded, Median(t), Median(peer),
                Median(t) / std::max(1e-3, Median(peer)));
    t.clear();
    peer.clear();
    for (int r = 0; r < 15; ++r) {
      const auto a = Clock::now();
      // Switches between all entries and names with a 7, so each round after the first brings a
      // real change. Of the numbers 0 to 9999, 6561 have no 7, which leaves 3439 entries.
      m.SetFilter(r & 1 ? "*7*" : "*");
      t.push_back(Ms(a, Clock::now()));
    }
    for (int r = 0; r < 15; ++r) {
      const auto a = Clock::now();
      int shown = 0;
      for (int i = 0; i < 10000; ++i) shown += m.ImageFileName(i).find('7') != std::string::npos;
      peer.push_back(Ms(a, Clock::now()));
      // The count can't be negative, so this prints nothing. It only keeps the result in use, so
      // that the loop is not optimised away.
      if (shown < 0) std::printf("!");
    }
    std::printf("filter change and layout, 10000 entries    %8.2f  %8.3f  %6.1f\n", Median(t), Median(peer),
                Median(t) / std::max(1e-3, Median(peer)));
  }
  return 0;
}
