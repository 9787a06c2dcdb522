/*
 * Lets the user pick a background style from a combo box and translates between its rows and the
 * style values. SetStyle and Style both go through one table, so row and value stay paired. A
 * style missing from the table selects no row, and Style then hands back the caller's fallback.
 */
#include "app/forms/background_style_form.h"

#include <QComboBox>
#include <QGroupBox>
#include <QVBoxLayout>

namespace {
// Must stay in the same order as the texts added to BackgroundStyle1, because the row number is
// the index here.
const TLXBackgroundStyle kEntryStyles[TFormBackgroundStyle::kEntries] = {
    lxbsCropped, lxbsCropShadow, lxbsChessboard, lxbsDiagonals, lxbsHorizontal, lxbsVertical, lxbsFDiagonal,
    lxbsBDiagonal, lxbsCross, lxbsDiagCross, lxbsGradient, lxbsSoftShadow, lxbsPhotoLike};
}  // namespace

TFormBackgroundStyle::TFormBackgroundStyle(QWidget* owner)
    : TLXOptionForm(owner, "BackgroundStyle", 303, 125, false) {
  setObjectName("FormBackgroundStyle");
  auto* lay = new QVBoxLayout(Body());
  auto* g = new QGroupBox("BackgroundStyle", Body());
  auto* gl = new QVBoxLayout(g);
  BackgroundStyle1 = new QComboBox(g);
  BackgroundStyle1->setObjectName("BackgroundStyle1");
  BackgroundStyle1->addItems({"(Cropped) 3d border around the image", "(CropShadow) shadow around the image ",
                              "(Chessboard) a chessboard picture ", "(Diagonals) two diagonals ", "Horizontal",
                              "Vertical ", "Foreward Diagonal", "Background Diagonal ", "Cross", "DiagCross",
                              "Gradient a gradient", "(SoftShadow) soft gaussian shadow around the image ",
                              "(PhotoLike) a chessboard inside the image with a black border"});
  gl->addWidget(BackgroundStyle1);
  lay->addWidget(g);
  AddButton("Ok", Accepted, "Ok1");
  AddButton("Cancel", Rejected, "Cancel1");
}

TLXBackgroundStyle TFormBackgroundStyle::EntryStyle(int entry) {
  return entry >= 0 && entry < kEntries ? kEntryStyles[entry] : lxbsSolid;
}

// Inverse of EntryStyle for listed styles: lxbsHorizontal gives 4, and EntryStyle(4) gives it
// back. The unlisted lxbsSolid gives -1.
int TFormBackgroundStyle::StyleEntry(TLXBackgroundStyle style) {
  for (int i = 0; i < kEntries; ++i)
    if (kEntryStyles[i] == style) return i;
  return -1;
}

// An index of -1 clears the combo box's current item.
void TFormBackgroundStyle::SetStyle(TLXBackgroundStyle style) { BackgroundStyle1->setCurrentIndex(StyleEntry(style)); }

TLXBackgroundStyle TFormBackgroundStyle::Style(TLXBackgroundStyle fallback) const {
  const int i = BackgroundStyle1->currentIndex();
  return i < 0 ? fallback : EntryStyle(i);
}
