// Window layout of TForm1: six tool bars, the acquisition and thumbnail-size bars, the working
// area between two maroon separators, the bottom bar and the status bar.
#include "app/unit1.h"

#include "mview/qt/qt_mview.h"
#include "pack/colorbox.h"
#include "pack/gradientbar.h"
#include "pack/imageview.h"
#include "pack/statusbar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The buttons of tool bars 1 to 6 in order. Trailing blanks in captions are kept on purpose.
const std::vector<std::vector<QString>>& ToolBarCaptions() {
  static const std::vector<std::vector<QString>> captions = {
      {"File", "Edit", "Select"},
      {"Clear", "Open", "Append", "Folder", "Fill", "Save", "SaveAs", "Save Pages", "Undo", "Redo", "Select", "Crop",
       "Enhance"},
      {"Display", "Image Editing", "Image Access", "ImageInfo", "Thumbnails", "Input/Output", "Thumbnail Grid",
       "Rotate"},
      {"Capture", "Selections", "UserInteraction", "AnimationsTransitions", "Others", "Convert"},
      {"Generic input/output", "Twain/WIA ", "Dialogs", "Printing"},
      {"AVI", "DCX", "GIF", "ICO", "TIFF", "DirectShow", "PDF", "PostScript", "DICOM ", "Video", "Vertical Grid",
       "Thumbnail Vertical Grid"},
  };
  return captions;
}

// The bar number is part of the key because a caption can occur on more than one bar: "Select"
// gives "1/Select" and "2/Select", which are two different buttons.
QString ButtonKey(int bar, const QString& caption) { return QString::number(bar) + "/" + caption; }

// "Save Pages" -> "SavePages1", "Twain/WIA " -> "TwainWIA1": object names for lookups.
QString ObjectName(const QString& caption, const char* suffix) {
  // Everything but letters and digits is dropped, so "DICOM " with its trailing blank and "DICOM"
  // give the same name. Callers append the bar number after the suffix to keep the bars apart.
  QString n;
  for (QChar c : caption)
    if (c.isLetterOrNumber()) n += c;
  return n + suffix;
}

QLabel* AddLabel(QHBoxLayout* l, const QString& text, QWidget* parent) {
  auto* lab = new QLabel(text, parent);
  l->addWidget(lab);
  return lab;
}

// The range has to be set before the value, because a new spin box ends at 99 and setValue clamps
// to the current range: the 125 of ThumbWidth2 would otherwise be stored as 99.
QSpinBox* AddSpin(QHBoxLayout* l, const char* name, int min, int max, int step, int value, QWidget* parent) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(name);
  s->setRange(min, max);
  s->setSingleStep(step);
  s->setValue(value);
  s->setGroupSeparatorShown(false);
  l->addWidget(s);
  return s;
}

// A gradient bar of fixed height with a row layout for its controls.
TLXGradientBar* NewBar(QWidget* parent, const char* name, int height, QHBoxLayout*& layout) {
  auto* bar = new TLXGradientBar(parent);
  bar->setObjectName(name);
  bar->setFixedHeight(height);
  // Constructing the layout with the bar as parent also installs it there. The caller gets it back
  // through the reference and adds its controls to it, with the bar as their parent and owner.
  layout = new QHBoxLayout(bar);
  layout->setContentsMargins(6, 2, 6, 2);
  layout->setSpacing(6);
  return bar;
}

// Only builds and places the button; the caller makes the connection, if there is one.
QPushButton* AddButton(QHBoxLayout* l, const char* name, const QString& text, bool enabled, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setEnabled(enabled);
  l->addWidget(b);
  return b;
}

// Boxes made here start ticked, so with Fit1 the preview is fitted from the start, until the user
// clears it.
QCheckBox* AddCheck(QHBoxLayout* l, const char* name, const QString& text, QWidget* parent) {
  auto* c = new QCheckBox(text, parent);
  c->setObjectName(name);
  c->setChecked(true);
  l->addWidget(c);
  return c;
}

}  // namespace

// The position in this list is the panel number that UpdateStatusBar passes to SetPanelText,
// starting at 0. Inserting a width in the middle therefore shifts the later widths against the
// texts written there.
const std::vector<int>& TForm1::StatusPanelWidths() {
  static const std::vector<int> widths = {150, 125, 75, 75, 75, 150, 100, 125, 200, 120, 100, 150, 50};
  return widths;
}

// Bars count from 1, as in the key and the object names. A number outside the range, or a call
// before CreateToolBars has filled fToolBars, gives null.
QToolBar* TForm1::ToolBar(int bar) const {
  return bar >= 1 && bar <= int(fToolBars.size()) ? fToolBars[size_t(bar - 1)] : nullptr;
}

// The caption must match exactly, trailing blank included: bar 5 has "Twain/WIA ", not
// "Twain/WIA". It uses find, not operator[], because that would leave a null button in fButtons
// for UpdateControls to dereference.
QToolButton* TForm1::ToolButton(int bar, const QString& caption) const {
  auto it = fButtons.find(ButtonKey(bar, caption));
  return it == fButtons.end() ? nullptr : it->second;
}

QMenu* TForm1::DropDown(int bar, const QString& caption) const {
  QToolButton* b = ToolButton(bar, caption);
  return b ? b->menu() : nullptr;
}

// Builds one tool bar per caption list and registers each button in fButtons, which ToolButton,
// DropDown and UpdateControls rely on. It is meant to run once, as another run would append
// further bars to fToolBars.
void TForm1::CreateToolBars() {
  const auto& captions = ToolBarCaptions();
  for (size_t i = 0; i < captions.size(); ++i) {
    const int bar = int(i) + 1;
    auto* tb = new TLXGradientToolBar(QString("ToolBar%1").arg(bar), this);
    tb->setObjectName(QString("ToolBar%1").arg(bar));
    for (const QString& caption : captions[i]) {
      auto* b = new QToolButton(tb);
      b->setText(caption);
      // For example, "Save Pages" on bar 2 becomes "SavePagesButton2", and its menu
      // "SavePagesMenu2".
      b->setObjectName(ObjectName(caption, "Button") + QString::number(bar));
      b->setToolButtonStyle(Qt::ToolButtonTextOnly);
      b->setAutoRaise(true);
      QMenu* menu;
      if (bar == 2 && caption == "Open") {
        menu = PopupMenuMostRecentFiles1 = new QMenu(b);
        menu->setObjectName("PopupMenuMostRecentFiles1");
        // The signal comes just before the menu opens, so the handler rebuilds the entries from
        // the current list each time. Nothing needs to touch the menu when a path is added.
        connect(menu, &QMenu::aboutToShow, this, &TForm1::PopupMenuMostRecentFiles1Popup);
      } else if (bar == 2 && caption == "Folder") {
        menu = PopupMenuMostRecentFolders1 = new QMenu(b);
        menu->setObjectName("PopupMenuMostRecentFolders1");
        connect(menu, &QMenu::aboutToShow, this, &TForm1::PopupMenuMostRecentFolders1Popup);
      } else {
        menu = new QMenu(b);
        menu->setObjectName(ObjectName(caption, "Menu") + QString::number(bar));
      }
      b->setMenu(menu);
      // "Open" and "Folder" act on a click and offer their recent list on the arrow.
      const bool split = bar == 2 && (caption == "Open" || caption == "Folder");
      b->setPopupMode(split ? QToolButton::MenuButtonPopup : QToolButton::InstantPopup);
      if (bar == 2 && caption == "Enhance") b->setCheckable(true);
      tb->addWidget(b);
      fButtons[ButtonKey(bar, caption)] = b;
    }
    // The break must come before the bar it moves to a new row. The first bar needs none, so bars
    // 2 to 6 each start a row of their own.
    if (i > 0) addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, tb);
    fToolBars.push_back(tb);
  }
  // FileMenu is called after the loop, when the buttons and their menus exist.
  Exit1 = FileMenu()->addAction("Exit");
  Exit1->setObjectName("Exit1");
  connect(Exit1, &QAction::triggered, this, &TForm1::Exit1Click);
}

void TForm1::CreateAcquisitionBar(QWidget* parent) {
  QHBoxLayout* l;
  AcquisitionBar = NewBar(parent, "AcquisitionBar", 32, l);
  AquireSource1 = AddButton(l, "AquireSource1", "Aquire Source", false, AcquisitionBar);
  TwainSourceLabel = AddLabel(l, "Twain Source", AcquisitionBar);
  ComboBox1 = new QComboBox(AcquisitionBar);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->setMinimumWidth(180);
  // Keeps long entries from widening the combo box, and with it the bar; the width comes from the
  // minimum and from the stretch below.
  ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  l->addWidget(ComboBox1, 1);
  // This box is not given to the layout, so it has no place of its own and would appear in the
  // bar's top left corner, over other controls, if it were not hidden.
  ComboBox2 = new QComboBox(AcquisitionBar);
  ComboBox2->setObjectName("ComboBox2");
  ComboBox2->hide();
  Aquire1 = AddButton(l, "Aquire1", "Aquire", false, AcquisitionBar);
  Select1 = AddButton(l, "Select1", "Select", true, AcquisitionBar);
  ColorBox1 = new TLXColorBox(AcquisitionBar);
  ColorBox1->setObjectName("ColorBox1");
  l->addWidget(ColorBox1);
  // Shares the spare width equally with ComboBox1, which also has stretch 1, and pushes the Exit
  // button to the right edge.
  l->addStretch(1);
  ExitButton1 = AddButton(l, "ExitButton1", "Exit", true, AcquisitionBar);
  connect(ExitButton1, &QPushButton::clicked, this, &TForm1::Exit1Click);
}

void TForm1::CreateThumbSizeBar(QWidget* parent) {
  QHBoxLayout* l;
  ThumbSizeBar = NewBar(parent, "ThumbSizeBar", 32, l);
  AddLabel(l, "Columns:", ThumbSizeBar);
  // The minimum of 1 matters to the change handlers, which pass this value on as the grid width.
  Columns1 = AddSpin(l, "Columns1", 1, 9999, 1, 1, ThumbSizeBar);
  AddLabel(l, "ThumbWidth", ThumbSizeBar);
  // Splitter1Moved also writes the computed cell width here; a width above 355 is shown as 355,
  // because the spin box clamps it.
  ThumbWidth2 = AddSpin(l, "ThumbWidth2", 1, 355, 10, 125, ThumbSizeBar);
  AddLabel(l, "ThumbHeight", ThumbSizeBar);
  ThumbHeight2 = AddSpin(l, "ThumbHeight2", 1, 355, 10, 100, ThumbSizeBar);
  AddLabel(l, "Horz Border", ThumbSizeBar);
  // Zero is a valid border, so the handlers read this value directly and not through ValueOr,
  // which would replace 0 by its fallback.
  HorzBorder1 = AddSpin(l, "HorzBorder1", 0, 100, 1, 5, ThumbSizeBar);
  AddLabel(l, "Vert Border", ThumbSizeBar);
  VertBorder1 = AddSpin(l, "VertBorder1", 0, 100, 1, 5, ThumbSizeBar);
  UseLXWin7FileDialogs1 = AddCheck(l, "UseLXWin7FileDialogs1", "UseLXWin7FileDialogs", ThumbSizeBar);
  l->addStretch(1);
}

QFrame* TForm1::CreateMaroonSeparator(QWidget* parent) {
  auto* f = new QFrame(parent);
  f->setFixedHeight(5);
  // Without this a plain frame doesn't paint its palette's Window colour and the line would not
  // show.
  f->setAutoFillBackground(true);
  QPalette p = f->palette();
  p.setColor(QPalette::Window, QColor(0x80, 0, 0));
  f->setPalette(p);
  return f;
}

// Pane order is a contract: 0 is the thumbnail view, 1 is LumivexView2 and 2 is LumivexView1.
// SetThumbnailView replaces index 0, and ApplyThumbViewWidth trades width between 0 and 1.
void TForm1::CreateWorkingArea(QWidget* parent) {
  Splitter1 = new QSplitter(Qt::Horizontal, parent);
  Splitter1->setObjectName("Splitter1");
  Splitter1->setHandleWidth(6);
  // Panes resize while the handle is dragged, so splitterMoved, and with it Splitter1Moved, fires
  // during the drag and not just at its end.
  Splitter1->setOpaqueResize(true);
  Splitter1->setChildrenCollapsible(false);
  Splitter1->setStyleSheet("QSplitter::handle { background-color: #800000; }");

  // Stands in index 0 until SetThumbnailView swaps in the real view, which carries the same object
  // name, so a lookup by name works before and after.
  auto* placeholder = new QFrame(Splitter1);
  placeholder->setObjectName("LumivexMView1");
  placeholder->setFrameShape(QFrame::StyledPanel);
  placeholder->setAutoFillBackground(true);
  QPalette pp = placeholder->palette();
  pp.setColor(QPalette::Window, Qt::white);
  placeholder->setPalette(pp);
  LumivexMView1 = placeholder;

  LumivexView2 = new TLumivexView(Splitter1);
  LumivexView2->setObjectName("LumivexView2");
  LumivexView2->SetMouseInteract(lxmiScroll);
  LumivexView2->SetBackground(Qt::white);

  LumivexView1 = new TLumivexView(Splitter1);
  LumivexView1->setObjectName("LumivexView1");
  LumivexView1->SetMouseInteract(lxmiZoom);
  LumivexView1->SetBackground(Qt::white);
  LumivexView1->setContextMenuPolicy(Qt::CustomContextMenu);
  PopupMenuPreview1 = new QMenu(LumivexView1);
  PopupMenuPreview1->setObjectName("PopupMenuPreview1");
  // The position arrives in the view's own coordinates, while popup wants screen coordinates.
  connect(LumivexView1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { PopupMenuPreview1->popup(LumivexView1->mapToGlobal(pos)); });

  // The panes joined the splitter when they were constructed with it as parent. Adding them again
  // moves each to the end, which states the order explicitly.
  Splitter1->addWidget(LumivexMView1);
  Splitter1->addWidget(LumivexView2);
  Splitter1->addWidget(LumivexView1);
  // Only the middle pane takes up extra width when the window grows; the outer two keep theirs.
  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);
  Splitter1->setStretchFactor(2, 0);
  // The 12 is the two handles of 6 pixels each, so panes and handles together add up to
  // kDesignWidth.
  Splitter1->setSizes({175, kDesignWidth - 175 - 407 - 12, 407});

  // Holds the replacement image of the "Replace Bitmap" commands; never shown.
  LumivexView3 = new TLumivexView(this);
  LumivexView3->setObjectName("LumivexView3");
  LumivexView3->hide();
}

void TForm1::SetThumbnailView(QWidget* view) {
  // Passing the view already in place must do nothing, since the code below would schedule the old
  // widget, here the same one, for deletion.
  if (!view || view == LumivexMView1) return;
  const QList<int> sizes = Splitter1->sizes();
  QWidget* old = Splitter1->replaceWidget(0, view);
  // replaceWidget hands the old widget back without a parent, so it has to be deleted here.
  // Deferring that lets events still being handled for it finish.
  if (old) old->deleteLater();
  // A widget of another type leaves ThumbView null, and the handlers that test it then return
  // without doing anything.
  ThumbView = qobject_cast<TLXQtMView*>(view);
  LumivexMView1 = view;
  // The stretch factor is kept in the size policy of the widget, not in the splitter, so the new
  // pane needs it set again.
  Splitter1->setStretchFactor(0, 0);
  Splitter1->setSizes(sizes);
}

void TForm1::CreateBottomBar(QWidget* parent) {
  QHBoxLayout* l;
  BottomBar = NewBar(parent, "BottomBar", 34, l);
  ProgressBar1 = new QProgressBar(BottomBar);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setFixedWidth(150);
  l->addWidget(ProgressBar1);
  AddLabel(l, "Index", BottomBar);
  // Frames count from 1 here and from 0 in the engine, so FrameIndex1Change subtracts 1. The
  // maximum of 100 lasts until LumivexMView1ImageSelect sets the frame count of the selected file.
  FrameIndex1 = AddSpin(l, "FrameIndex1", 1, 100, 1, 1, BottomBar);
  FrameIndex1->setToolTip("Multiframe image index");
  ZoomTrackBar1 = new QSlider(Qt::Horizontal, BottomBar);
  ZoomTrackBar1->setObjectName("ZoomTrackBar1");
  ZoomTrackBar1->setRange(0, 5000);
  ZoomTrackBar1->setTickInterval(100);
  ZoomTrackBar1->setTickPosition(QSlider::TicksBelow);
  // Agrees with the "100%" that Percent1 shows at the start.
  ZoomTrackBar1->setValue(100);
  ZoomTrackBar1->setMinimumWidth(120);
  l->addWidget(ZoomTrackBar1, 1);
  Percent1 = new QLabel("100%", BottomBar);
  Percent1->setObjectName("Percent1");
  Percent1->setMinimumWidth(50);
  l->addWidget(Percent1);
  Fit1 = AddCheck(l, "Fit1", "Fit", BottomBar);
  AlphaChannel1 = AddCheck(l, "AlphaChannel1", "AlphaChannel", BottomBar);
  ExitButton2 = AddButton(l, "ExitButton2", "Exit", true, BottomBar);
  connect(ExitButton2, &QPushButton::clicked, this, &TForm1::Exit1Click);
}
