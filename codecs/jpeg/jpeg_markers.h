#pragma once
// What the JPEG codec needs to know about marker segments: which APP1 holds EXIF or XMP,
// which APP2 is an ICC chunk, and the order segments are written in.
#include "model/params/marker_list.h"

bool LXJpegIsEXIF(const TLXMarkerList& m, int i);
// At least 30 bytes starting with the XMP namespace signature.
bool LXJpegIsXMP(const TLXMarkerList& m, int i);
bool LXJpegIsICC(const TLXMarkerList& m, int i);
// Ascending marker code, stable; ICC chunks by their sequence number; then the first EXIF
// APP1 is exchanged with the first APP1, so that EXIF comes before XMP.
void LXJpegSortMarkers(TLXMarkerList& m);
