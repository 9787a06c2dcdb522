// Page removal of the PDF builder.
#include "codecs/pdf/pdf_builder.h"

void TLXPDFBuilder::RemovePage(int index) {
  if (index < 0 || index >= PageCount()) return;
  // The three lists run parallel by page index, so each loses the same entry; removing the last
  // remaining page leaves fPageIndex at -1.
  pages.erase(pages.begin() + index);
  contentStreams.erase(contentStreams.begin() + index);
  pagesSizes.erase(pagesSizes.begin() + index);
  if (fPageIndex >= PageCount()) fPageIndex = PageCount() - 1;
}
