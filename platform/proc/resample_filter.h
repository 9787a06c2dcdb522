#pragma once
// The resampling filters of the image processor, in their stored order.
enum TResampleFilter {
  rfNone, rfTriangle, rfHermite, rfBell, rfBSpline, rfLanczos3, rfMitchell, rfNearest,
  rfLinear, rfFastLinear, rfBilinear, rfBicubic, rfProjectBW, rfProjectWB,
  rfWICNearestNeighbor, rfWICLinear, rfWICCubic, rfWICFant, rfWICCubicHQ
};
constexpr int LX_RESAMPLEFILTER_COUNT = 19;
