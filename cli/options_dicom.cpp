// DICOM options of `convert` and the transfer syntax that `info` shows.
#include "cli/cli_options.h"
#include "codecs/codec_api.h"

// Links DICOM transfer syntaxes with words in both directions and lists the study's tags. The
// option function turns a word into DICOM_Compression; the name function turns that value back
// into a word through a table and adds the UID held in tag (0002,0010). The details function reads
// the same tag dictionary. All are registered by static initializers.
static const int regCompression = LXCliAddFormatOption(
    {"compression", {fmtDICOM}, "explicit|implicit|big-endian|rle|jpeg|jpeg12|j2k|j2k-lossless",
     [](TIOParams& p, const std::string& v, std::string& err) {
       if (LXCliIEquals(v, "explicit") || LXCliIEquals(v, "none")) p.DICOM_Compression = lxdcUncompressed;
       else if (LXCliIEquals(v, "implicit")) p.DICOM_Compression = lxdcUncompressed_Implicit;
       else if (LXCliIEquals(v, "big-endian")) p.DICOM_Compression = lxdcUncompressed_BE;
       else if (LXCliIEquals(v, "rle")) p.DICOM_Compression = lxdcRLE;
       else if (LXCliIEquals(v, "jpeg")) p.DICOM_Compression = lxdcJPEG;
       else if (LXCliIEquals(v, "jpeg12")) p.DICOM_Compression = lxdcJPEG12Bit;
       else if (LXCliIEquals(v, "j2k")) p.DICOM_Compression = lxdcJPEG2000;
       else if (LXCliIEquals(v, "j2k-lossless")) p.DICOM_Compression = lxdcLosslessJPEG2000;
       else { err = "DICOM compression is explicit, implicit, big-endian, rle, jpeg, jpeg12, j2k or j2k-lossless"; return false; }
       return true;
     }});

static const int regName = LXCliAddCompressionName(fmtDICOM, [](const TIOParams& p) -> std::string {
  // Indexed by DICOM_Compression, so the order must follow the enum from 0 to lxdcMPEG; a value
  // added in the middle needs its name at the same place. Names such as mpeg and lossless-jpeg are
  // only reported, as the option above does not take them.
  static const char* names[] = {"implicit", "explicit", "big-endian", "rle", "lossless-jpeg", "lossless-jpeg",
                                "jpeg", "jpeg12", "j2k", "j2k-lossless", "mpeg"};
  std::string uid = p.DICOM_Tags.GetTagString(0x0002, 0x0010);
  // The range test comes before the index, so a value outside the table gives an empty name.
  std::string n = p.DICOM_Compression >= 0 && p.DICOM_Compression <= lxdcMPEG ? names[p.DICOM_Compression] : "";
  // With the name explicit and the UID 1.2.840.10008.1.2.1 this gives "explicit
  // (1.2.840.10008.1.2.1)".
  return uid.empty() ? n : n + " (" + uid + ")";
});

// The main tags of a study, as `info` lists them.
static const int regDetails = LXCliAddFormatDetails(fmtDICOM, [](const TIOParams& p) {
  static const struct { uint16_t g, e; const char* name; } tags[] = {
      {0x0008, 0x0016, "SOP Class UID"}, {0x0008, 0x0060, "Modality"}, {0x0008, 0x0020, "Study Date"},
      {0x0008, 0x1030, "Study Description"}, {0x0008, 0x103E, "Series Description"}, {0x0010, 0x0010, "Patient's Name"},
      {0x0010, 0x0020, "Patient ID"}, {0x0020, 0x000D, "Study Instance UID"}, {0x0020, 0x000E, "Series Instance UID"},
      {0x0028, 0x0004, "Photometric Interpretation"}, {0x0028, 0x0008, "Number of Frames"},
      {0x0028, 0x0100, "Bits Allocated"}, {0x0028, 0x0101, "Bits Stored"}, {0x0028, 0x0103, "Pixel Representation"},
      {0x0028, 0x0030, "Pixel Spacing"}, {0x0028, 0x1050, "Window Center"}, {0x0028, 0x1051, "Window Width"},
      {0x0028, 0x1052, "Rescale Intercept"}, {0x0028, 0x1053, "Rescale Slope"}};
  std::vector<std::pair<std::string, std::string>> out;
  std::string ts = p.DICOM_Tags.GetTagString(0x0002, 0x0010);
  // This entry is listed even when the tag is absent or empty, unlike the ones below.
  out.emplace_back("Transfer Syntax UID", ts.empty() ? "(none: implicit VR little endian)" : ts);
  // The output follows the order of the table, and tags the file does not have are left out.
  for (auto& t : tags)
    if (p.DICOM_Tags.Has(t.g, t.e)) out.emplace_back(t.name, p.DICOM_Tags.GetTagString(t.g, t.e));
  return out;
});
