#pragma once
// What the thumbnail view asks of an attached single-image view, which shows the view's current
// entry. The toolkit's single-image view implements it; the thumbnail view never owns it.
#include <string>

class TLXBitmap;
class TLXCustomMView;

class TLXMViewAttachedView {
public:
  virtual ~TLXMViewAttachedView() = default;
  // False while the picture shown is not the view's own (the refresh leaves it alone then).
  virtual bool OwnsBitmap() const { return true; }
  // Shows a copy of bmp, named fileName (the entry's SelectedFilename).
  virtual void ShowCopy(const TLXBitmap& bmp, const std::string& fileName) = 0;
  // Loads the file itself ("name::n" is frame n of name); false when it cannot.
  virtual bool LoadFile(const std::string& fileName) = 0;
  // Shows nothing.
  virtual void Blank() = 0;
  // Whether a visible entry lies before and after the current one (its previous/next buttons).
  virtual void SetNavigation(bool hasPrior, bool hasNext) {}
  // The thumbnail view attached it (view), or let it go (nullptr), also when being destroyed.
  virtual void AttachedTo(TLXCustomMView* view) {}
};
