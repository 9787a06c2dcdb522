#pragma once
// Rows of a bitmap in the pixel format a writer needs: the bitmap itself when it already has
// that format, otherwise a converted copy (the caller's bitmap is never changed).
#include "model/bitmap.h"
#include <memory>

class TLXRowsAs {
public:
  TLXRowsAs(TLXBitmap& b, TLXPixelFormat pf) : fBmp(&b) {
    if (b.PixelFormat() != pf) {
      fCopy = std::make_unique<TLXBitmap>();
      fCopy->AssignImage(b);
      fCopy->SetPixelFormat(pf);
      fBmp = fCopy.get();
    }
  }
  bool Ok() const { return !fBmp->IsEmpty(); }
  const uint8_t* Row(int y) { return static_cast<const uint8_t*>(fBmp->GetScanline(y)); }
  TLXBitmap& Bitmap() { return *fBmp; }

private:
  TLXBitmap* fBmp;
  std::unique_ptr<TLXBitmap> fCopy;
};
