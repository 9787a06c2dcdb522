#pragma once
// Members of the thumbnail view that the tour exercises but that the view may not offer yet.
// Each accessor calls the member when the view has it (as a field or as a getter/setter pair)
// and otherwise reports that it is missing, so the tour row can say so instead of failing;
// the row starts working as soon as the view gains the member.
#include <optional>
#include <string>

// Get##Name(v) -> std::optional<T>; Set##Name(v, x) -> bool (false: the view lacks it).
#define LX_TOUR_PROPERTY(Name, T)                                                        \
  template <class V>                                                                    \
  std::optional<T> TourGet##Name(V& v) {                                                \
    if constexpr (requires { T(v.Name()); }) return T(v.Name());                        \
    else if constexpr (requires { T(v.Name); }) return T(v.Name);                       \
    else return std::nullopt;                                                           \
  }                                                                                     \
  template <class V>                                                                    \
  bool TourSet##Name(V& v, T x) {                                                       \
    if constexpr (requires { v.Set##Name(x); }) {                                       \
      v.Set##Name(x);                                                                   \
      return true;                                                                      \
    } else if constexpr (requires { v.Name = x; }) {                                    \
      v.Name = x;                                                                       \
      return true;                                                                      \
    } else {                                                                            \
      return false;                                                                     \
    }                                                                                   \
  }

LX_TOUR_PROPERTY(LookAhead, int)
LX_TOUR_PROPERTY(ThreadPoolSize, int)
LX_TOUR_PROPERTY(MaintainInvisibleImages, int)
LX_TOUR_PROPERTY(EnableAdjustOrientation, bool)
LX_TOUR_PROPERTY(EnableLoadEXIFThumbnails, bool)
LX_TOUR_PROPERTY(CheckThumbBoundsOnSelect, bool)
LX_TOUR_PROPERTY(MultiSelecting, bool)
LX_TOUR_PROPERTY(Playing, bool)
LX_TOUR_PROPERTY(PlayLoop, bool)
LX_TOUR_PROPERTY(TransitionDuration, int)

#undef LX_TOUR_PROPERTY

// Calls that may be missing: each returns false when the view lacks the member.
template <class V> bool TourSelectAll(V& v) {
  if constexpr (requires { v.SelectAll(); }) { v.SelectAll(); return true; } else return false;
}
template <class V> bool TourBeginSelectImages(V& v) {
  if constexpr (requires { v.BeginSelectImages(false); }) { v.BeginSelectImages(false); return true; }
  else return false;
}
template <class V> bool TourEndSelectImages(V& v) {
  if constexpr (requires { v.EndSelectImages(); }) { v.EndSelectImages(); return true; } else return false;
}
template <class V> bool TourMultiSelectSortList(V& v) {
  if constexpr (requires { v.MultiSelectSortList(); }) { v.MultiSelectSortList(); return true; } else return false;
}
// Deselect(idx): one image out of the selection (-1: all).
template <class V> bool TourDeselect(V& v, int idx) {
  if constexpr (requires { v.Deselect(idx); }) { v.Deselect(idx); return true; }
  else if (idx < 0) { v.Deselect(); return true; }
  else return false;
}
template <class V> std::optional<int> TourJobsRunning(V& v) {
  if constexpr (requires { int(v.JobsRunning()); }) return int(v.JobsRunning()); else return std::nullopt;
}
template <class V> std::optional<int> TourJobsWaiting(V& v) {
  if constexpr (requires { int(v.JobsWaiting()); }) return int(v.JobsWaiting()); else return std::nullopt;
}
template <class V> bool TourRemoveBlankPages(V& v) {
  if constexpr (requires { v.RemoveBlankPages(0.1, true, false); }) { v.RemoveBlankPages(0.1, true, false); return true; }
  else return false;
}
template <class V> bool TourReloadImage(V& v, int idx) {
  if constexpr (requires { v.ReloadImage(idx); }) { v.ReloadImage(idx); return true; } else return false;
}
template <class V, class S> bool TourLoadFromFileOnDemand(V& v, const S& name) {
  if constexpr (requires { v.LoadFromFileOnDemand(name, false); }) { v.LoadFromFileOnDemand(name, false); return true; }
  else return false;
}
template <class V>
constexpr bool kTourHasLoadOnDemand = requires(V& v) { v.LoadFromFileOnDemand(std::string(), false); };
