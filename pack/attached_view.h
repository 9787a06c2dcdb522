#pragma once
// TLXAttachedImageView: lets a thumbnail view drive a single-image view. Hand it to the thumbnail
// view's SetAttachedLumivexView: the single-image view then shows the grid's current entry, and
// Prior/Next move the grid's selection as the view's previous and next buttons.
#include "mview/mview_attached.h"
#include <QObject>
#include <QPointer>
#include <functional>
#include <string>

class TLumivexView;

class TLXAttachedImageView : public QObject, public TLXMViewAttachedView {
  Q_OBJECT
public:
  explicit TLXAttachedImageView(TLumivexView* view, QObject* parent = nullptr);
  // Detaches from the thumbnail view it serves.
  ~TLXAttachedImageView() override;

  TLumivexView* View() const { return fView; }
  TLXCustomMView* MView() const { return fMView; }
  // The file name of the picture shown (the grid's SelectedFilename), empty when blank.
  const std::string& FileName() const { return fFileName; }
  // The previous and next buttons: enabled while an earlier (later) visible entry exists;
  // toEnd goes to the first (last) one.
  bool PriorEnabled() const { return fPrior; }
  bool NextEnabled() const { return fNext; }
  void Prior(bool toFirst = false);
  void Next(bool toLast = false);
  // Around a copy taken from the grid; the sender is the thumbnail view.
  std::function<void(TLXCustomMView* sender)> OnBeforeLoadImage, OnImageLoaded;

  // TLXMViewAttachedView
  void ShowCopy(const TLXBitmap& bmp, const std::string& fileName) override;
  bool LoadFile(const std::string& fileName) override;
  void Blank() override;
  void SetNavigation(bool hasPrior, bool hasNext) override;
  void AttachedTo(TLXCustomMView* view) override { fMView = view; }

signals:
  void NavigationChanged(bool hasPrior, bool hasNext);

private:
  QPointer<TLumivexView> fView;
  TLXCustomMView* fMView = nullptr;
  bool fPrior = false, fNext = false;
  std::string fFileName;
};
