/*
 * Edits the thumbnail properties of a view on a sandbox copy. LoadFrom copies the main view's
 * images and fills the controls; the first show then takes over grid width and thumbnail size and
 * reloads the controls from the sandbox. After that an edit reaches the sandbox at once while Lock
 * Preview is checked, or together with the others through Apply, and TakeBack writes the result to
 * the main view. Two flags steer the handlers: fReloading silences them while code fills the
 * controls, and FStarting marks the time before the first show.
 */
#include "app/forms/thumbnail_properties_form.h"

#include "io/file_formats.h"
#include "mview/qt/qt_mview.h"
#include "pack/colorbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QToolTip>
#include <QVBoxLayout>
#include <climits>

namespace {

// The list index is cast straight to TResampleFilter, so the entries must keep the order of that
// enum.
const char* const kFilters[] = {"None",   "Triangle",   "Hermite", "Bell",     "BSpline",   "Lanczos3",  "Mitchell",
                                "Nearest", "Linear",    "FastLinear", "Bilinear", "Bicubic", "ProjectBW", "ProjectWB"};
// The index is cast to TLXBackgroundStyle, so the order matters here too; a new entry also needs
// the count passed to List and the upper limit 13 in LoadFrom raised.
const char* const kStyles[] = {"Solid",    "Horizontal", "Vertical", "FDiagonal",  "BDiagonal",  "Cross",    "DiagCross",
                               "Chessboard", "Diagonals", "Cropped", "CropShadow", "Gradient", "SoftShadow", "PhotoLike"};

// The range is set before the value because a new QSpinBox only goes up to 99: a start value of
// 125 would otherwise be cut to 99.
QSpinBox* Spin(QWidget* parent, const char* name, int lo, int hi, int value, int step = 1) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(name);
  s->setRange(lo, hi);
  s->setSingleStep(step);
  s->setGroupSeparatorShown(false);
  s->setValue(value);
  return s;
}

// `n` must not exceed the length of `items`, which carries no end mark.
QComboBox* List(QWidget* parent, const char* name, const char* const* items, int n) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  for (int i = 0; i < n; ++i) c->addItem(items[i]);
  c->setCurrentIndex(0);
  return c;
}

TLXColorBox* ColorBox(QWidget* parent, const char* name) {
  auto* c = new TLXColorBox(parent);
  c->setObjectName(name);
  return c;
}

// The colour box and the view hold colours in different forms: values going to a view pass through
// here, values coming from one through LXViewToBoxColor.
uint32_t BoxColor(const TLXColorBox* b) { return LXBoxToViewColor(b->Selected()); }

}  // namespace

TFormLumivexMView::TFormLumivexMView(QWidget* owner) : TLXOptionForm(owner, "LumivexMView", 602, 654, true) {
  setObjectName("FormLumivexMView");
  // The controls must exist before ConnectLiveHandlers, which connects to them; their start values
  // are set before that, so they trigger no live handler.
  BuildControls();
  ConnectLiveHandlers();
  // Creation: the sandbox gets its own gaps and vertical border.
  TLumivexMView& s = LumivexMView1->MView();
  s.SetBottomGap(10);
  s.SetUpperGap(10);
  s.SetVertBorder(10);
  // Stays set until the first showEvent; meanwhile the ThumbWidth1 handler does nothing.
  FStarting = true;
}

// Creates the splitter with the sandbox on the left and the property rows on the right, then the
// buttons. Only Apply and the splitter are connected here; the property controls follow in
// ConnectLiveHandlers.
void TFormLumivexMView::BuildControls() {
  auto* lay = new QHBoxLayout(Body());
  lay->setContentsMargins(0, 0, 0, 0);
  Splitter1 = new QSplitter(Qt::Horizontal, Body());
  Splitter1->setObjectName("Splitter1");
  Splitter1->setHandleWidth(6);
  Splitter1->setOpaqueResize(true);
  LumivexMView1 = LXCreateSandboxView(Splitter1, lxsdProperties);
  LumivexMView1->setMouseTracking(true);
  // Without mouse tracking, move events come only while a button is held, and the hint for the
  // image under the cursor would not follow the mouse.
  LumivexMView1->viewport()->setMouseTracking(true);
  // eventFilter reads LumivexMView1, so the filter may be installed only after that pointer is
  // set.
  LumivexMView1->viewport()->installEventFilter(this);
  Splitter1->addWidget(LumivexMView1);
  Properties1 = new QGroupBox("Properties", Splitter1);
  Properties1->setObjectName("Properties1");
  Splitter1->addWidget(Properties1);
  // Stretch 0 against 1 gives the extra width of a growing form to the properties and leaves the
  // sandbox's width alone.
  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);
  // The two panes and the handle fill the form's start width: 154 + 442 + 6 = 602. setSizes() does
  // not emit splitterMoved.
  Splitter1->setSizes({154, 602 - 154 - 6});
  lay->addWidget(Splitter1);

  auto* fl = new QFormLayout(Properties1);
  fl->setVerticalSpacing(3);
  QWidget* g = Properties1;
  GridWidth1 = Spin(g, "GridWidth1", -1, 1000, 1);
  fl->addRow("Grid Width:", GridWidth1);
  BottomGap1 = Spin(g, "BottomGap1", 0, 1000, 0);
  fl->addRow("BottomGap", BottomGap1);
  DrawImageBackground1 = new QCheckBox("DrawImageBackground", g);
  DrawImageBackground1->setObjectName("DrawImageBackground1");
  fl->addRow(DrawImageBackground1);
  FillThumbnail1 = new QCheckBox("FillThumbnail", g);
  FillThumbnail1->setObjectName("FillThumbnail1");
  fl->addRow(FillThumbnail1);
  ImageBackground1 = ColorBox(g, "ImageBackground1");
  fl->addRow("ImageBackground", ImageBackground1);
  SetThumbnailSize1 = new QPushButton("SetThumbnailSize", g);
  SetThumbnailSize1->setObjectName("SetThumbnailSize1");
  // Keeps Return, pressed in one of the fields, from setting off this button as the dialog's
  // default.
  SetThumbnailSize1->setAutoDefault(false);
  fl->addRow(SetThumbnailSize1);
  ThumbHeight1 = Spin(g, "ThumbHeight1", 0, 4000, 125, 10);
  fl->addRow("ThumbHeight", ThumbHeight1);
  ThumbnailDisplayFilter1 = List(g, "ThumbnailDisplayFilter1", kFilters, 14);
  fl->addRow("ThumbnailDisplayFilter", ThumbnailDisplayFilter1);
  auto* rect = new QWidget(g);
  auto* rl = new QHBoxLayout(rect);
  rl->setContentsMargins(0, 0, 0, 0);
  FrameLeft1 = Spin(rect, "FrameLeft1", 0, 10000, 0);
  FrameTop1 = Spin(rect, "FrameTop1", 0, 10000, 0);
  FrameRight1 = Spin(rect, "FrameRight1", 0, 10000, 0);
  FrameBottom1 = Spin(rect, "FrameBottom1", 0, 10000, 0);
  for (QSpinBox* s : {FrameLeft1, FrameTop1, FrameRight1, FrameBottom1}) rl->addWidget(s);
  fl->addRow("ThumbnailFrameRect", rect);
  ThumbnailResampleFilter1 = List(g, "ThumbnailResampleFilter1", kFilters, 14);
  fl->addRow("ThumbnailResampleFilter", ThumbnailResampleFilter1);
  ThumbnailsBackground1 = ColorBox(g, "ThumbnailsBackground1");
  fl->addRow("ThumbnailsBackground", ThumbnailsBackground1);
  ThumbnailsBackgroundStyle1 = List(g, "ThumbnailsBackgroundStyle1", kStyles, 14);
  fl->addRow("ThumbnailsBackgroundStyle", ThumbnailsBackgroundStyle1);
  ThumbnailsBorderColor1 = ColorBox(g, "ThumbnailsBorderColor1");
  fl->addRow("ThumbnailsBorderColor", ThumbnailsBorderColor1);
  ThumbnailsBorderWidth1 = Spin(g, "ThumbnailsBorderWidth1", 0, 100, 0);
  fl->addRow("ThumbnailsBorderWidth", ThumbnailsBorderWidth1);
  ThumbnailsInternalBorderColor1 = ColorBox(g, "ThumbnailsInternalBorderColor1");
  fl->addRow("ThumbnailsInternalBorderColor", ThumbnailsInternalBorderColor1);
  ThumbnailsInternalBorder1 = new QCheckBox("ThumbnailsInternalBorder", g);
  ThumbnailsInternalBorder1->setObjectName("ThumbnailsInternalBorder1");
  fl->addRow(ThumbnailsInternalBorder1);
  ThumbsRounded1 = Spin(g, "ThumbsRounded1", 0, 1000, 0);
  fl->addRow("ThumbsRounded", ThumbsRounded1);
  ThumbWidth1 = Spin(g, "ThumbWidth1", 0, 4000, 125, 10);
  fl->addRow("ThumbWidth", ThumbWidth1);
  UpperGap1 = Spin(g, "UpperGap1", 0, 1000, 0);
  fl->addRow("UpperGap", UpperGap1);
  Width1 = Spin(g, "Width1", 0, 4000, 154, 10);
  fl->addRow("Width", Width1);

  LockPreview1 = new QCheckBox("Lock Preview", ButtonPanel());
  LockPreview1->setObjectName("LockPreview1");
  // The cast is unchecked: the button panel's layout has to be a QHBoxLayout. Index 0 puts the box
  // before the buttons added below.
  static_cast<QHBoxLayout*>(ButtonPanel()->layout())->insertWidget(0, LockPreview1);
  AddButton("Ok", Accepted, "Ok1");
  AddButton("Cancel", Rejected, "Cancel1");
  Apply1 = AddButton("Apply", -1, "Apply1");
  Apply1->setToolTip("Apply all changes");
  connect(Apply1, &QPushButton::clicked, this, [this] { Apply(); });
  connect(Splitter1, &QSplitter::splitterMoved, this, [this] { Splitter1Moved(); });
}

// True when an edit should reach the sandbox at once: the preview is locked and the change does
// not come from code that is filling the controls.
bool TFormLumivexMView::Live() const { return LockPreview1->isChecked() && !fReloading; }

// The display thumbnails are made again: corners and alpha are part of them.
void TFormLumivexMView::Repaint() { LumivexMView1->MView().UpdateEx(true, false); }

// Connects each property control to the matching setter of the sandbox. The handlers hold a
// reference to the sandbox's TLumivexMView, so LumivexMView1 must not be replaced once this has
// run.
void TFormLumivexMView::ConnectLiveHandlers() {
  TLumivexMView& s = LumivexMView1->MView();
  // Wraps a setter so that it runs only while Live() holds; `fn` is copied into the connection and
  // may outlive this call.
  auto spin = [this](QSpinBox* box, auto fn) {
    connect(box, &QSpinBox::valueChanged, this, [this, fn](int v) {
      if (Live()) fn(v);
    });
  };
  spin(GridWidth1, [&s](int v) { s.SetGridWidth(v); });
  spin(BottomGap1, [this, &s](int v) { s.SetBottomGap(v); Repaint(); });
  connect(DrawImageBackground1, &QCheckBox::toggled, this, [this, &s](bool on) {
    if (!Live()) return;
    const auto o = TLXMThumbnailOptionsEx(lxtxFillWithImgBackground);
    // Sets or clears this one option and leaves the others as they are.
    s.SetThumbnailOptionsEx(on ? s.ThumbnailOptionsEx() | o : s.ThumbnailOptionsEx() & ~o);
    Repaint();
  });
  connect(FillThumbnail1, &QCheckBox::toggled, this, [this, &s](bool on) {
    if (!Live()) return;
    s.FillThumbnail = on;
    Repaint();
  });
  connect(ImageBackground1, &TLXColorBox::ColorSelected, this, [this, &s] {
    if (!Live()) return;
    // The background belongs to a single image, here the selected one, unlike the view-wide
    // settings around it.
    s.SetImageBackground(s.SelectedImage(), BoxColor(ImageBackground1));
    Repaint();
  });
  // An explicit command, so it works without Lock Preview; it sends both thumbnail sizes in one
  // call and then sets the view's width.
  connect(SetThumbnailSize1, &QPushButton::clicked, this, [this, &s] {
    s.SetThumbnailSize(ThumbWidth1->value(), ThumbHeight1->value(), false);
    SetViewWidth(LumivexMView1, Width1->value());
    Repaint();
  });
  spin(ThumbHeight1, [this, &s](int v) { s.SetThumbHeight(v); Repaint(); });
  connect(ThumbnailDisplayFilter1, &QComboBox::currentIndexChanged, this, [this, &s](int i) {
    // The index is -1 when the list has no current entry, which is no valid filter.
    if (!Live() || i < 0) return;
    s.SetThumbnailDisplayFilter(TResampleFilter(i));
    Repaint();
  });
  // The four boxes share this handler: a change in one of them sends the whole rectangle, built
  // from the current values of all four.
  auto rect = [this, &s](int) {
    if (!Live()) return;
    s.SetThumbnailFrameRect(TLXRect{FrameLeft1->value(), FrameTop1->value(), FrameRight1->value(),
                                          FrameBottom1->value()});
  };
  for (QSpinBox* b : {FrameLeft1, FrameTop1, FrameRight1, FrameBottom1})
    connect(b, &QSpinBox::valueChanged, this, rect);
  connect(ThumbnailResampleFilter1, &QComboBox::currentIndexChanged, this, [this, &s](int i) {
    if (!Live() || i < 0) return;
    s.ThumbnailResampleFilter = TResampleFilter(i);
    Repaint();
  });
  connect(ThumbnailsBackground1, &TLXColorBox::ColorSelected, this, [this, &s] {
    if (!Live()) return;
    s.ThumbnailsBackground = BoxColor(ThumbnailsBackground1);
    Repaint();
  });
  connect(ThumbnailsBackgroundStyle1, &QComboBox::currentIndexChanged, this, [this, &s](int i) {
    if (!Live() || i < 0) return;
    s.ThumbnailsBackgroundStyle = TLXBackgroundStyle(i);
    Repaint();
  });
  connect(ThumbnailsBorderColor1, &TLXColorBox::ColorSelected, this, [this, &s] {
    if (!Live()) return;
    s.ThumbnailsBorderColor = BoxColor(ThumbnailsBorderColor1);
    Repaint();
  });
  spin(ThumbnailsBorderWidth1, [this, &s](int v) { s.ThumbnailsBorderWidth = v; Repaint(); });
  connect(ThumbnailsInternalBorderColor1, &TLXColorBox::ColorSelected, this, [this, &s] {
    if (!Live()) return;
    s.ThumbnailsInternalBorderColor = BoxColor(ThumbnailsInternalBorderColor1);
    Repaint();
  });
  connect(ThumbnailsInternalBorder1, &QCheckBox::toggled, this, [this, &s](bool on) {
    if (!Live()) return;
    s.ThumbnailsInternalBorder = on;
    Repaint();
  });
  // Acts whether or not the preview is locked.
  connect(ThumbsRounded1, &QSpinBox::valueChanged, this, [this, &s](int v) {
    // Checks fReloading alone instead of Live(), so Apply has no need to send this value again.
    if (fReloading) return;
    s.ThumbsRounded = v;
    Repaint();
  });
  spin(ThumbWidth1, [this, &s](int v) {
    // Before the first show the width is left alone; showEvent takes it from the main view.
    if (FStarting) return;
    s.SetThumbWidth(v);
    Repaint();
  });
  spin(UpperGap1, [this, &s](int v) { s.SetUpperGap(v); Repaint(); });
  spin(Width1, [this](int v) { SetViewWidth(LumivexMView1, v); });
}

// Inside a splitter a width can only be traded with the pane to the right, so the sum of the two
// is kept. With panes of 154 and 442, a width of 200 asks for 200 and 396, and a width of 700 is
// cut to 596 and leaves 0. A negative width counts as 0. A view that is not in a splitter, or is
// its last pane, is resized directly.
void TFormLumivexMView::SetViewWidth(QWidget* view, int width) {
  width = std::max(0, width);
  if (auto* sp = qobject_cast<QSplitter*>(view->parentWidget())) {
    const int i = sp->indexOf(view);
    QList<int> sizes = sp->sizes();
    if (i >= 0 && i + 1 < sizes.size()) {
      const int total = sizes[i] + sizes[i + 1];
      sizes[i] = std::min(width, total);
      sizes[i + 1] = total - sizes[i];
      sp->setSizes(sizes);
      return;
    }
  }
  view->resize(width, view->height());
}

// Copies the images with their parameters into the sandbox and shows the main view's settings in
// the controls. With Lock Preview off, filling the controls changes nothing in the sandbox except
// ThumbsRounded, whose handler does not ask for the lock. The main widget is remembered for the
// first showEvent, so it must live at least until then.
void TFormLumivexMView::LoadFrom(TLXQtMView& mainWidget) {
  fMain = &mainWidget;
  TLumivexMView& m = mainWidget.MView();
  TLumivexMView& s = LumivexMView1->MView();
  TLXQtMView& w = *LumivexMView1;
  s.SetGridWidth(m.GridWidth());
  SetViewWidth(LumivexMView1, mainWidget.width());
  Width1->setValue(mainWidget.width());
  resize(mainWidget.width() + 462, height());
  // Asked for again because the first call could give the view no more than the two panes held
  // before the form was resized.
  SetViewWidth(LumivexMView1, mainWidget.width());

  // Holds back updates while images are added one by one; UnlockUpdate after the loop ends this.
  s.LockUpdate();
  TLXMultiBitmap& ml = m.LXMBitmap();
  TLXMultiBitmap& sl = s.LXMBitmap();
  for (int k = 0; k < m.ImageCount(); ++k) {
    // `n` is the image's index in the sandbox and `k` the one in the main view; the two need not
    // be equal.
    const int n = s.AppendImage();
    if (TLXBitmap* b = m.GetTLXBitmap(k, false)) {
      s.SetImage(n, *b);
      // Each bitmap obtained from GetTLXBitmap is given back here, before the `continue` below can
      // leave the pass.
      m.ReleaseBitmap(k, false);
    }
    const TIOParams* mp = ml.Params(k);
    TIOParams* sp = sl.Params(n);
    if (!mp || !sp) continue;
    // The parameters carry the file name and the dimensions, which LumivexMView1MouseMove later
    // reads from the sandbox.
    sp->Assign(*mp);
    const QString name = QString::fromStdString(mp->Filename);
    if (!name.isEmpty() && QFileInfo(name).isFile()) {
      // Each image with an existing file overwrites the tool tip, so the last one's text stays
      // until the mouse moves over an image.
      LumivexMView1->setToolTip(name + "\n\r" + QString::number(mp->Width) + " pixels x " +
                                QString::number(mp->Height) + " pixels" + "\n\r" + LXBitText(*mp));
      s.SetImageBottomText(n, QFileInfo(name).fileName().toStdString());
    }
  }
  s.UnlockUpdate();

  BottomGap1->setValue(m.BottomGap());
  DrawImageBackground1->setChecked(m.HasOption(lxtxFillWithImgBackground));
  FillThumbnail1->setChecked(m.FillThumbnail);
  ImageBackground1->SetSelected(LXViewToBoxColor(m.ImageBackground(0)));
  ThumbnailDisplayFilter1->setCurrentIndex(m.ThumbnailDisplayFilter());
  const TLXRect r = m.ThumbnailFrameRect;
  FrameLeft1->setValue(r.Left);
  FrameTop1->setValue(r.Top);
  FrameRight1->setValue(r.Right);
  FrameBottom1->setValue(r.Bottom);
  ThumbnailResampleFilter1->setCurrentIndex(m.ThumbnailResampleFilter);
  ThumbnailsBackground1->SetSelected(LXViewToBoxColor(m.ThumbnailsBackground));
  // Limits the style to the 14 list entries, indexes 0 to 13; a value of 20 would show the last
  // one.
  ThumbnailsBackgroundStyle1->setCurrentIndex(std::clamp(int(m.ThumbnailsBackgroundStyle), 0, 13));
  ThumbnailsBorderColor1->SetSelected(LXViewToBoxColor(m.ThumbnailsBorderColor));
  ThumbnailsBorderWidth1->setValue(m.ThumbnailsBorderWidth);
  ThumbnailsInternalBorderColor1->SetSelected(LXViewToBoxColor(m.ThumbnailsInternalBorderColor));
  ThumbnailsInternalBorder1->setChecked(m.ThumbnailsInternalBorder);
  ThumbsRounded1->setValue(m.ThumbsRounded);
  s.ThumbsRounded = m.ThumbsRounded;  // the edit's handler, also when the value did not change
  UpperGap1->setValue(m.UpperGap());
  SetViewWidth(LumivexMView1, mainWidget.width());
  (void)w;
}

// The first show finishes the start: the sandbox gets the main view's width, grid width and
// thumbnail size, and the controls are then read back from it. Later shows leave both as the user
// left them.
void TFormLumivexMView::showEvent(QShowEvent* e) {
  TLXOptionForm::showEvent(e);
  if (!FStarting) return;
  FStarting = false;
  TLumivexMView& s = LumivexMView1->MView();
  if (fMain) {
    TLumivexMView& m = fMain->MView();
    SetViewWidth(LumivexMView1, fMain->width());
    s.LockUpdate();
    s.SetGridWidth(m.GridWidth());
    s.SetThumbWidth(m.ThumbWidth());
    s.SetThumbHeight(m.ThumbHeight());
    s.UnlockUpdate();
    Repaint();
    // The sandbox already has both sizes, so the handlers must stay quiet while the boxes catch
    // up.
    fReloading = true;
    ThumbWidth1->setValue(m.ThumbWidth());
    ThumbHeight1->setValue(m.ThumbHeight());
    fReloading = false;
  }
  // Gives the ImageBackground handler and Apply an image to act on.
  if (s.ImageCount() > 0) s.SetSelectedImage(0);
  ReloadFromSandbox();
}

// Fills the controls from the sandbox with fReloading set, so no handler writes the values back or
// repaints for each of them. ThumbnailsBackground1, ThumbnailsBackgroundStyle1 and ThumbsRounded1
// are not touched and keep what they show.
void TFormLumivexMView::ReloadFromSandbox() {
  TLumivexMView& s = LumivexMView1->MView();
  fReloading = true;
  GridWidth1->setValue(s.GridWidth());
  BottomGap1->setValue(s.BottomGap());
  DrawImageBackground1->setChecked(s.HasOption(lxtxFillWithImgBackground));
  FillThumbnail1->setChecked(s.FillThumbnail);
  ImageBackground1->SetSelected(LXViewToBoxColor(s.ImageBackground(0)));
  ThumbHeight1->setValue(s.ThumbHeight());
  ThumbnailDisplayFilter1->setCurrentIndex(s.ThumbnailDisplayFilter());
  const TLXRect r = s.ThumbnailFrameRect;
  FrameLeft1->setValue(r.Left);
  FrameTop1->setValue(r.Top);
  FrameRight1->setValue(r.Right);
  FrameBottom1->setValue(r.Bottom);
  ThumbnailResampleFilter1->setCurrentIndex(s.ThumbnailResampleFilter);
  ThumbnailsBorderColor1->SetSelected(LXViewToBoxColor(s.ThumbnailsBorderColor));
  ThumbnailsBorderWidth1->setValue(s.ThumbnailsBorderWidth);
  ThumbnailsInternalBorderColor1->SetSelected(LXViewToBoxColor(s.ThumbnailsInternalBorderColor));
  ThumbnailsInternalBorder1->setChecked(s.ThumbnailsInternalBorder);
  ThumbWidth1->setValue(s.ThumbWidth());
  UpperGap1->setValue(s.UpperGap());
  // Reads the width the view really has, which the splitter may have made different from the one
  // asked for.
  Width1->setValue(LumivexMView1->width());
  fReloading = false;
}

// Sends the controls to the sandbox in one go, whether or not the preview is locked. ThumbsRounded
// is absent because its own handler has already passed it on.
void TFormLumivexMView::Apply() {
  TLumivexMView& s = LumivexMView1->MView();
  s.LockUpdate();
  s.SetGridWidth(GridWidth1->value());
  s.SetBottomGap(BottomGap1->value());
  const auto o = TLXMThumbnailOptionsEx(lxtxFillWithImgBackground);
  s.SetThumbnailOptionsEx(DrawImageBackground1->isChecked() ? s.ThumbnailOptionsEx() | o
                                                            : s.ThumbnailOptionsEx() & ~o);
  s.FillThumbnail = FillThumbnail1->isChecked();
  s.SetImageBackground(s.SelectedImage(), BoxColor(ImageBackground1));
  s.SetThumbHeight(ThumbHeight1->value());
  // An empty selection, index -1, becomes 0, the "None" entry.
  s.SetThumbnailDisplayFilter(TResampleFilter(std::max(0, ThumbnailDisplayFilter1->currentIndex())));
  s.SetThumbnailFrameRect(TLXRect{FrameLeft1->value(), FrameTop1->value(), FrameRight1->value(),
                                        FrameBottom1->value()});
  s.ThumbnailResampleFilter = TResampleFilter(std::max(0, ThumbnailResampleFilter1->currentIndex()));
  s.ThumbnailsBackground = BoxColor(ThumbnailsBackground1);
  s.ThumbnailsBackgroundStyle = TLXBackgroundStyle(std::max(0, ThumbnailsBackgroundStyle1->currentIndex()));
  s.ThumbnailsBorderColor = BoxColor(ThumbnailsBorderColor1);
  s.ThumbnailsBorderWidth = ThumbnailsBorderWidth1->value();
  s.ThumbnailsInternalBorderColor = BoxColor(ThumbnailsInternalBorderColor1);
  s.ThumbnailsInternalBorder = ThumbnailsInternalBorder1->isChecked();
  s.SetThumbWidth(ThumbWidth1->value());
  s.SetUpperGap(UpperGap1->value());
  s.UnlockUpdate();
  // The width and the repaint follow the unlock, so the thumbnails are made again once, with all
  // the new values in place.
  SetViewWidth(LumivexMView1, Width1->value());
  Repaint();
}

// Writes the result to the main view from two sources. The numbers, the frame rectangle, the
// resample filter, the background style and the internal border colour come from the sandbox, so
// an edit that was neither live nor applied stays behind. The check boxes, the display filter and
// the other colours are read from the controls and count even without Apply.
void TFormLumivexMView::TakeBack(TLXQtMView& mainWidget) {
  TLumivexMView& m = mainWidget.MView();
  TLumivexMView& s = LumivexMView1->MView();
  m.LockUpdate();
  m.SetGridWidth(s.GridWidth());
  m.SetBottomGap(s.BottomGap());
  const auto o = TLXMThumbnailOptionsEx(lxtxFillWithImgBackground);
  m.SetThumbnailOptionsEx(DrawImageBackground1->isChecked() ? m.ThumbnailOptionsEx() | o
                                                            : m.ThumbnailOptionsEx() & ~o);
  m.FillThumbnail = FillThumbnail1->isChecked();
  // Image 0 is the one whose background LoadFrom and ReloadFromSandbox show.
  m.SetImageBackground(0, BoxColor(ImageBackground1));
  m.SetThumbHeight(s.ThumbHeight());
  m.SetThumbnailDisplayFilter(TResampleFilter(std::max(0, ThumbnailDisplayFilter1->currentIndex())));
  m.SetThumbnailFrameRect(s.ThumbnailFrameRect);
  m.ThumbnailResampleFilter = s.ThumbnailResampleFilter;
  m.ThumbnailsBackground = BoxColor(ThumbnailsBackground1);
  m.ThumbnailsBackgroundStyle = s.ThumbnailsBackgroundStyle;
  m.ThumbnailsBorderColor = BoxColor(ThumbnailsBorderColor1);
  m.ThumbnailsBorderWidth = s.ThumbnailsBorderWidth;
  m.ThumbnailsInternalBorderColor = s.ThumbnailsInternalBorderColor;
  m.ThumbnailsInternalBorder = ThumbnailsInternalBorder1->isChecked();
  m.ThumbsRounded = s.ThumbsRounded;
  m.SetThumbWidth(s.ThumbWidth());
  m.SetUpperGap(s.UpperGap());
  SetViewWidth(&mainWidget, LumivexMView1->width());
  // Both sizes are written again after the change of width, so the sandbox's values stand whatever
  // the resize did to them.
  m.SetThumbWidth(s.ThumbWidth());
  m.SetThumbHeight(s.ThumbHeight());
  m.UnlockUpdate();
  m.UpdateEx(true, false);
}

// Shows the file, size and colour depth text of the image under the point in the caption and tool
// tip, and returns the hint. Off an image, or when its file does not exist, it returns an empty
// string and leaves caption and tool tip as they were.
QString TFormLumivexMView::LumivexMView1MouseMove(int x, int y) {
  TLumivexMView& s = LumivexMView1->MView();
  const int k = s.ImageAtPos(x, y, true);
  // ImageAtPos gives a negative index off the images, and the upper check keeps an index without a
  // parameter entry from being looked up.
  const TIOParams* p = k >= 0 && k < s.LXMBitmap().ParamsList().Count() ? s.LXMBitmap().Params(k) : nullptr;
  if (!p) return {};
  const QString name = QString::fromStdString(p->Filename);
  if (name.isEmpty() || !QFileInfo(name).isFile()) return {};
  QString caption = QString("LumivexMView From A To Z- ") + name;
  QString hint = name + "\n\r" + QString::number(p->Width) + " pixels x " + QString::number(p->Height) +
                 " pixels" + "\n\r" + LXBitText(*p);
  // The number shown is the image's index in the view plus one, so index 2 reads "Frame: 3"; a
  // file with exactly one frame gets no such line.
  if (FileFrameCount(name.toStdString()) != 1) {
    caption += " Frame: " + QString::number(k + 1);
    hint += "\n\rFrame: " + QString::number(k + 1);
  }
  setWindowTitle(caption);
  LumivexMView1->setToolTip(hint);
  QToolTip::showText(LumivexMView1->viewport()->mapToGlobal(QPoint(x, y)), hint, LumivexMView1);
  return hint;
}

// Only watches the move: the event still goes on to the base class, so the view's own mouse
// handling is not cut off.
bool TFormLumivexMView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == LumivexMView1->viewport() && event->type() == QEvent::MouseMove) {
    const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
    LumivexMView1MouseMove(p.x(), p.y());
  }
  return TLXOptionForm::eventFilter(watched, event);
}

void TFormLumivexMView::Splitter1Moved() {
  TLumivexMView& s = LumivexMView1->MView();
  // With one column the square thumbnails follow the pane's width; any other grid width keeps its
  // thumbnail size.
  if (s.GridWidth() != 1) return;
  // A client width of 200 with a border of 5 gives a side of 190. The 64-bit arithmetic cannot
  // overflow, and the next line rejects what is not positive or does not fit an int.
  const int64_t side = int64_t(s.Host().ClientWidth()) - 2 * int64_t(s.HorizBorder());
  if (side <= 0 || side > INT_MAX) return;  // the view keeps its size
  s.SetThumbWidth(int(side));
  s.SetThumbHeight(int(side));
  Repaint();
}
