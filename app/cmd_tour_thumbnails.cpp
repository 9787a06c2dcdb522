// The Thumbnails menu of the property tour: every item (and the button itself) opens the
// thumbnail-properties form on copies of the main view's images.
#include "app/cmd_tour_common.h"
#include "app/forms/thumbnail_properties_form.h"
#include "app/unit1.h"
#include "mview/qt/qt_mview.h"

void TourOpenThumbnailProperties(TForm1& f) {
  TFormLumivexMView form(&f);
  form.LoadFrom(*f.ThumbView);
  if (f.ShowModalForm(form) != QDialog::Accepted) return;
  form.TakeBack(*f.ThumbView);
  f.AThumbWidth = f.MView().ThumbWidth();
  f.AThumbHeight = f.MView().ThumbHeight();
}

TLXCommandTable TourThumbnailCommands() {
  TLXCommandTable t{{3, "Thumbnails", "", TourOpenThumbnailProperties}};
  for (const char* c : {"BottomGap", "DrawImageBackground", "FillThumbnail", "ImageBackground", "SetThumbnailSize",
                        "ThumbHeight", "ThumbnailDisplayFilter", "ThumbnailFrameRect", "ThumbnailFrameSelected",
                        "ThumbnailFrame", "ThumbnailResampleFilter", "ThumbnailsBackground",
                        "ThumbnailsBackgroundStyle", "ThumbnailsBorderColor", "ThumbnailsBorderWidth",
                        "ThumbnailsInternalBorderColor", "ThumbnailsInternalBorder", "ThumbsRounded", "ThumbWidth",
                        "UpperGap"})
    t.push_back({3, "Thumbnails", c, TourOpenThumbnailProperties});
  return t;
}
