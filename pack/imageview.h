#pragma once
// TLumivexView: a single-image view that shows a TLXBitmap, with zoom, fit and scrolling,
// selections drawn with the mouse, and a stack of layers over the image.
#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPolygonF>
#include <memory>
#include <string>
#include <vector>

class TLXBitmap;
class TLXMask;

enum TLXMouseInteract { lxmiNone = 0, lxmiScroll = 1, lxmiZoom = 2 };

// What the left mouse button does (a set; the first selection kind present wins).
enum TLXMouseInteractItem : unsigned {
  miZoom = 1u << 0, miScroll = 1u << 1, miSelect = 1u << 2, miSelectPolygon = 1u << 3, miSelectCircle = 1u << 4,
  miSelectMagicWand = 1u << 5, miSelectLasso = 1u << 6
};
using TLXMouseInteractGeneral = unsigned;
enum TLXMouseInteractLayer : unsigned { mlMoveLayers = 1u << 0, mlResizeLayers = 1u << 1 };
using TLXMouseInteractLayers = unsigned;

// Cursor numbers of the pack: the plain arrow and the cross of the selection tools.
constexpr int LX_CURSOR_ARROW = 1782, LX_CURSOR_CROSS = 1784;

// One layer above the image (layer 0 is the image itself).
struct TLXViewLayer {
  std::unique_ptr<TLXBitmap> Bitmap;
  int PosX = 0, PosY = 0;
  std::string Name;
  bool Visible = true, Selectable = true;
};

class TLumivexView : public QAbstractScrollArea {
  Q_OBJECT
public:
  explicit TLumivexView(QWidget* parent = nullptr);
  ~TLumivexView() override;

  // The image shown. After changing its pixels call Update().
  TLXBitmap& IEBitmap() { return *fBitmap; }
  // Re-reads the bitmap and repaints; with AutoShrink on, a bitmap larger than the view is fitted.
  void Update();
  // Empties the image.
  void Blank();
  bool IsEmpty() const;

  double Zoom() const { return fZoom; }
  void SetZoom(double percent);  // clamped to 1 .. 5000
  // Zoom so that the whole image is visible (shrinking only while AutoShrink is on).
  void Fit();
  bool AutoShrink() const { return fAutoShrink; }
  void SetAutoShrink(bool on);

  TLXMouseInteract MouseInteract() const { return fMouseInteract; }
  void SetMouseInteract(TLXMouseInteract m);
  QColor Background() const { return fBackground; }
  void SetBackground(const QColor& c);
  bool EnableAlphaChannel() const { return fEnableAlpha; }
  void SetEnableAlphaChannel(bool on);

  // The rendered image, layers composed (for tests and for copying to the clipboard).
  const QImage& DisplayImage() const { return fImage; }

  // Mouse interaction as a set of TLXMouseInteractItem. Leaving the selection tools keeps
  // the selection; SetMouseInteractGeneral(0) is "none".
  TLXMouseInteractGeneral MouseInteractGeneral() const { return fInteract; }
  void SetMouseInteractGeneral(TLXMouseInteractGeneral m);
  TLXMouseInteractLayers MouseInteractLayers() const { return fInteractLayers; }
  void SetMouseInteractLayers(TLXMouseInteractLayers m) { fInteractLayers = m; }
  int CursorId() const { return fCursorId; }
  void SetCursorId(int id);

  // Selection, in image pixels (corners included). The mask has the image's size.
  bool HasSelection() const;
  void Deselect();
  void SelectRect(int x1, int y1, int x2, int y2);
  void SelectEllipse(int x1, int y1, int x2, int y2);
  void SelectPolygon(const QPolygonF& points);
  // Pixels connected to (x, y) whose colour differs from it by at most tolerance per channel.
  void SelectMagicWand(int x, int y, int tolerance = 15);
  const TLXMask* SelectionMask() const { return fSelMask.get(); }
  QRect SelectionRect() const;  // bounding rectangle, empty without a selection
  int MagicWandTolerance = 15;

  // Layers: 0 is the image, 1.. are drawn over it at their positions.
  int LayersCount() const { return 1 + int(fLayers.size()); }
  int LayersCurrent() const { return fLayersCurrent; }
  void SetLayersCurrent(int i);
  // Adds a copy of bmp (or, without one, an empty transparent layer of the image's size) at
  // (x, y) and makes it current; returns its index.
  int LayersAdd(const TLXBitmap* bmp = nullptr, int x = 0, int y = 0);
  // Removes a layer other than 0; false for 0 or an index out of range.
  bool LayersRemove(int i);
  // Draws layer src into layer dst (dst below src) and, with removeSrc, removes src.
  bool LayersMerge(int dst, int src, bool removeSrc = true);
  // Draws every layer (only the visible ones unless ignoreVisibility) into layer 0 and keeps
  // only that one.
  void LayersMergeAll(bool ignoreVisibility = false);
  TLXBitmap& LayerBitmap(int i);
  TLXViewLayer* Layer(int i);  // nullptr for 0 and out of range
  bool DrawLayersBox = false;
  // The layers in the pack's private layer stream and back (false for a damaged stream,
  // which changes nothing).
  std::vector<uint8_t> LayersSaveToBuffer();
  bool LayersLoadFromBuffer(const std::vector<uint8_t>& data);
  QPoint ViewToImage(const QPoint& viewport) const;
  QSize sizeHint() const override { return {200, 200}; }

signals:
  // Zoom or view position changed.
  void ViewChange();
  void SelectionChanged();
  void LayersChanged();

protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void scrollContentsBy(int dx, int dy) override;

private:
  double FitZoom() const;
  void UpdateScrollBars();
  QRect ImageRect() const;  // where the image lies in viewport coordinates
  // Selection tools: true when the event was theirs.
  bool SelectPress(QMouseEvent* e);
  bool SelectMove(QMouseEvent* e);
  bool SelectRelease(QMouseEvent* e);
  void SetSelectionPath(const QPainterPath& imagePath);
  void PaintSelection(QPainter& p);
  void ComposeLayers();
  bool LayerPress(QMouseEvent* e);
  QPointF ImageToView(const QPointF& image) const;

  std::unique_ptr<TLXBitmap> fBitmap;
  QImage fImage;
  double fZoom = 100;
  bool fAutoShrink = false;
  bool fEnableAlpha = true;
  TLXMouseInteract fMouseInteract = lxmiScroll;
  QColor fBackground = Qt::white;
  bool fDragging = false;
  QPoint fDragStart, fDragScroll;
  TLXMouseInteractGeneral fInteract = miScroll;
  TLXMouseInteractLayers fInteractLayers = 0;
  int fCursorId = LX_CURSOR_ARROW;
  std::unique_ptr<TLXMask> fSelMask;
  QPainterPath fSelPath;  // outline in image coordinates
  bool fSelecting = false;
  QPoint fSelStart, fSelEnd;  // image coordinates
  QPolygonF fSelPoints;
  std::vector<TLXViewLayer> fLayers;
  int fLayersCurrent = 0;
  bool fMovingLayer = false;
  QPoint fLayerGrab, fLayerStartPos;
};
