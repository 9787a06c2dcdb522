#pragma once
// What the option forms share: a QDialog of a fixed client size with its buttons on a 32-pixel
// panel at the bottom, the sandbox thumbnail views and their design values, and the helpers
// that copy the main view's images into a sandbox.
#include <QDialog>
#include <QString>

class QPushButton;
class QWidget;
class TIOParams;
class TLXQtMView;
class TLumivexMView;

class TLXOptionForm : public QDialog {
  Q_OBJECT
public:
  // sizeable false = a fixed dialog border. ptSize/fontName: the form's font.
  TLXOptionForm(QWidget* owner, const QString& caption, int clientWidth, int clientHeight, bool sizeable,
                const QString& fontName = "Segoe UI", int ptSize = 9);
  // The area above the button panel (it has no layout yet).
  QWidget* Body() const { return fBody; }
  QWidget* ButtonPanel() const { return fPanel; }
  // A button on the panel (right-aligned in the order added) closing with `result`
  // (QDialog::Accepted or Rejected), or doing nothing by itself when result < 0.
  QPushButton* AddButton(const QString& caption, int result, const QString& objectName = {});

private:
  QWidget* fBody = nullptr;
  QWidget* fPanel = nullptr;
};

// The three sets of design values the sandbox views start with.
enum TLXSandboxDesign {
  lxsdStandard,        // store-type, scroll-bars and load-from-stream forms
  lxsdInsertingPoint,  // the two views of the inserting-point form
  lxsdDragAndDrop,     // the drag-and-drop form
  lxsdProperties,      // the thumbnail-properties form
};

// A sandbox view named "LumivexMView1" (or `name`) with the design values of `design`.
TLXQtMView* LXCreateSandboxView(QWidget* parent, TLXSandboxDesign design, const QString& name = "LumivexMView1");
void LXApplySandboxDesign(TLXQtMView& view, TLXSandboxDesign design);

// "RGBA32-bit" when bits per sample x samples per pixel is 32, else "RGB" + product + "-bit".
QString LXBitText(const TIOParams& p);
QString LXBitText(int bitsPerSample, int samplesPerPixel);

// Appends to `to` a copy of every image of `from`, in order (GetTLXBitmap(k, false)); with
// withParams also a copy of each image's I/O parameters. Entries without pixels stay empty.
void LXCopyImagesInto(TLumivexMView& from, TLumivexMView& to, bool withParams);

// The colour boxes write system colours as 0x800000nn, the view as 0xFF0000nn.
uint32_t LXBoxToViewColor(uint32_t boxColor);
uint32_t LXViewToBoxColor(uint32_t viewColor);
