#pragma once
// TFormLumivexMView: the thumbnail properties tried on a sandbox holding copies of the main
// view's images. With "Lock Preview" checked every control acts on the sandbox at once;
// otherwise only "Apply" (and the "ThumbsRounded" edit and "SetThumbnailSize") does. On Ok the
// opening command takes the result back into the main view (TakeBack); Cancel takes nothing.
#include "app/forms/option_form.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QSpinBox;
class QSplitter;
class TLXColorBox;

class TFormLumivexMView : public TLXOptionForm {
  Q_OBJECT
public:
  explicit TFormLumivexMView(QWidget* owner = nullptr);

  // Copies the main view's images, parameters and settings into the sandbox and presets the
  // controls (the opening command, before the form is shown). The main view must outlive the form.
  void LoadFrom(TLXQtMView& mainView);
  // Gives the main view the sandbox's result, in a fixed order.
  void TakeBack(TLXQtMView& mainView);
  // Pushes every control into the sandbox.
  void Apply();

  // True from creation until the form is shown.
  bool FStarting = true;

  TLXQtMView* LumivexMView1 = nullptr;
  QSplitter* Splitter1 = nullptr;
  QGroupBox* Properties1 = nullptr;
  QSpinBox* GridWidth1 = nullptr;
  QSpinBox* BottomGap1 = nullptr;
  QCheckBox* DrawImageBackground1 = nullptr;
  QCheckBox* FillThumbnail1 = nullptr;
  TLXColorBox* ImageBackground1 = nullptr;
  QPushButton* SetThumbnailSize1 = nullptr;
  QSpinBox* ThumbHeight1 = nullptr;
  QComboBox* ThumbnailDisplayFilter1 = nullptr;
  QSpinBox* FrameLeft1 = nullptr;
  QSpinBox* FrameTop1 = nullptr;
  QSpinBox* FrameRight1 = nullptr;
  QSpinBox* FrameBottom1 = nullptr;
  QComboBox* ThumbnailResampleFilter1 = nullptr;
  TLXColorBox* ThumbnailsBackground1 = nullptr;
  QComboBox* ThumbnailsBackgroundStyle1 = nullptr;
  TLXColorBox* ThumbnailsBorderColor1 = nullptr;
  QSpinBox* ThumbnailsBorderWidth1 = nullptr;
  TLXColorBox* ThumbnailsInternalBorderColor1 = nullptr;
  QCheckBox* ThumbnailsInternalBorder1 = nullptr;
  QSpinBox* ThumbsRounded1 = nullptr;
  QSpinBox* ThumbWidth1 = nullptr;
  QSpinBox* UpperGap1 = nullptr;
  QSpinBox* Width1 = nullptr;
  QCheckBox* LockPreview1 = nullptr;
  QPushButton* Apply1 = nullptr;

  // Hint and caption for the image under (x, y) of the sandbox; the hint text is returned.
  QString LumivexMView1MouseMove(int x, int y);
  void Splitter1Moved();

  // A view's width, also when it lies in a splitter.
  static void SetViewWidth(QWidget* view, int width);

protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void BuildControls();
  void ConnectLiveHandlers();
  bool Live() const;
  void Repaint();
  void ReloadFromSandbox();
  TLXQtMView* fMain = nullptr;
  bool fReloading = false;
};
