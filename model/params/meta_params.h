#pragma once
// Metadata carried across formats: IPTC, XMP, colour profiles, annotations and the JPEG
// marker list. The objects are created on first use; the _Assigned queries never create them.
#include "model/params/blob.h"
#include "model/params/icc_profile.h"
#include "model/params/iptc_list.h"
#include "model/params/marker_list.h"
#include "model/params/owned.h"
#include <string>

struct TIOParamsMeta {
  TLXOwned<TLXIPTCInfoList> IPTC_Info;
  // XMP packet as found or to be written; Dict()["XMP"] follows it (parsed on demand).
  std::string XMP_Info;
  TLXOwned<TLXICC> InputICCProfile, OutputICCProfile, DefaultICCProfile;
  TLXOwned<TLXImagingAnnot> ImagingAnnot;
  TLXOwned<TLXLumivexAnnot> LumivexAnnot;
  // JPEG application and comment markers, written by the JPEG writer as they stand.
  TLXOwned<TLXMarkerList> JPEG_MarkerList;

  bool InputICCProfile_Assigned() const { return InputICCProfile.Assigned(); }
  bool OutputICCProfile_Assigned() const { return OutputICCProfile.Assigned(); }
  bool DefaultICCProfile_Assigned() const { return DefaultICCProfile.Assigned(); }
};
