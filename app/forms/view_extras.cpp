#include "app/forms/view_extras.h"

TLXViewExtras& LXExtras(TLXQtMView& view) {
  if (auto* x = view.findChild<TLXViewExtras*>(QString(), Qt::FindDirectChildrenOnly)) return *x;
  return *new TLXViewExtras(&view);
}
