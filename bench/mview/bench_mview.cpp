// bench_mview: layout of 100,000 entries, and a full 1920 x 1080 offscreen frame of thumbnails
// with 100 and with 100,000 entries. The peer figure is plain QPainter drawing the same cells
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

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void Picture(TLXBitmap& b, int seed) {
  b.Allocate(160, 120, lx24RGB);
  for (int y = 0; y < 120; ++y) {
    auto* p = (uint8_t*)b.GetScanline(y);
    for (int x = 0; x < 160; ++x) {
      p[x * 3] = uint8_t(x + seed * 13);
      p[x * 3 + 1] = uint8_t(y * 2);
      p[x * 3 + 2] = uint8_t(seed * 37);
    }
  }
}

// Entries: the first `withPixels` get a picture, the rest are blank.
void Fill(TLumivexMView& m, int count, int withPixels) {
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
  m.SetViewXY(0, 0);
}

double PaintFrame(TLXQtMView& v, QImage& img, int rounds) {
  std::vector<double> t;
  for (int r = 0; r < rounds; ++r) {
    QPainter p(&img);
    QtCanvas c(p, &v, v.font());
    const auto a = Clock::now();
    v.MView().Paint(c, LXRect(0, 0, v.ClientWidth(), v.ClientHeight()));
    p.end();
    t.push_back(Ms(a, Clock::now()));
  }
  return Median(t);
}

double PeerFrame(TLXQtMView& v, QImage& img, int rounds) {
  TLumivexMView& m = v.MView();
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
      if (y > img.height()) break;
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0xDA, 0xEA, 0xFC));
      p.drawRoundedRect(QRectF(x, y, cell.X, cell.Y), 2, 2, Qt::AbsoluteSize);
      p.drawImage(QPoint(x + (cell.X - 120) / 2, y + 4), thumb);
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
      for (int i = 0; i < 100000; ++i) { xs[(size_t)i] = 4 + (i % 15) * 128; ys[(size_t)i] = 4 + (i / 15) * 104; }
      peer.push_back(Ms(a, Clock::now()));
    }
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
    Fill(m, counts[k], std::min(counts[k], 300));
    QImage img(v.ClientWidth(), v.ClientHeight(), QImage::Format_ARGB32_Premultiplied);
    PaintFrame(v, img, 2);  // the first frames make the display thumbnails
    frame[k] = PaintFrame(v, img, 30);
    const double peer = PeerFrame(v, img, 30);
    std::printf("paint 1920x1080 frame, %6d entries       %8.2f  %8.2f  %6.2f\n", counts[k], frame[k], peer,
                frame[k] / peer);
  }
  std::printf("frame time 100000 / 100 entries                                 %6.2f\n", frame[1] / frame[0]);
  return 0;
}
