/*
 * Holds DICOM elements as a plain list and turns their raw bytes into text or numbers. Lookups
 * scan that list and return the first match, and the setters and getters build on them. How a
 * value is read depends on its VR: text VRs are trimmed and split at backslashes, while binary
 * ones are loaded by index from little-endian bytes. The text form falls back on a hex dump for
 * bulk binary data. Searches and deletions work on one list only, whereas sorting also descends
 * into sequence items.
 */
#include "model/params/dicom_tags.h"
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Indexed by the TLXDicomVR ordinal, so both must keep the same order. Three characters hold two
// letters and the terminator.
static const char kVRNames[lxdvCount][3] = {
  "AE", "AS", "AT", "CS", "DA", "DS", "DT", "FL", "FD", "IS", "LO", "LT", "OB", "OD", "OF", "OL", "OV",
  "OW", "PN", "SH", "SL", "SQ", "SS", "ST", "SV", "TM", "UC", "UI", "UL", "UN", "UR", "US", "UT", "UV"};

// An ordinal past the table gives "UN" instead of reading beyond it.
const char* LXDicomVRName(TLXDicomVR vr) { return vr < lxdvCount ? kVRNames[vr] : "UN"; }

bool LXDicomVRFromName(const char* two, TLXDicomVR& vr) {
  // Just two characters are read, so the name needs no terminator; vr is left untouched when
  // nothing matches.
  for (int i = 0; i < lxdvCount; ++i)
    if (kVRNames[i][0] == two[0] && kVRNames[i][1] == two[1]) { vr = TLXDicomVR(i); return true; }
  return false;
}

bool LXDicomVRHasLongLength(TLXDicomVR vr) {
  switch (vr) {
    case lxdvOB: case lxdvOD: case lxdvOF: case lxdvOL: case lxdvOV: case lxdvOW: case lxdvSQ:
    case lxdvSV: case lxdvUC: case lxdvUN: case lxdvUR: case lxdvUT: case lxdvUV: return true;
    default: return false;
  }
}

int LXDicomVRUnitSize(TLXDicomVR vr) {
  switch (vr) {
    // AT is a pair of 16-bit numbers, so it is swapped in 2-byte halves although one value takes 4
    // bytes.
    case lxdvUS: case lxdvSS: case lxdvOW: case lxdvAT: return 2;
    case lxdvUL: case lxdvSL: case lxdvFL: case lxdvOF: case lxdvOL: return 4;
    case lxdvFD: case lxdvOD: case lxdvSV: case lxdvUV: case lxdvOV: return 8;
    default: return 1;
  }
}

bool LXDicomVRIsText(TLXDicomVR vr) {
  switch (vr) {
    case lxdvAE: case lxdvAS: case lxdvCS: case lxdvDA: case lxdvDS: case lxdvDT: case lxdvIS: case lxdvLO:
    case lxdvLT: case lxdvPN: case lxdvSH: case lxdvST: case lxdvTM: case lxdvUC: case lxdvUI: case lxdvUR:
    case lxdvUT: return true;
    default: return false;
  }
}

int TLXDicomTags::IndexOf(uint16_t group, uint16_t element) const {
  // With duplicates the lowest position wins. Items nested in Children are not searched.
  for (size_t i = 0; i < Items.size(); ++i)
    if (Items[i].Group == group && Items[i].Element == element) return (int)i;
  return -1;
}

const TLXDicomTag* TLXDicomTags::Find(uint16_t group, uint16_t element) const {
  int i = IndexOf(group, element);
  return i < 0 ? nullptr : &Items[(size_t)i];
}

TLXDicomTag* TLXDicomTags::Find(uint16_t group, uint16_t element) {
  int i = IndexOf(group, element);
  return i < 0 ? nullptr : &Items[(size_t)i];
}

TLXDicomTag& TLXDicomTags::Add(uint16_t group, uint16_t element, TLXDicomVR vr, std::vector<uint8_t> data) {
  TLXDicomTag t;
  t.Group = group;
  t.Element = element;
  t.VR = vr;
  t.Data = std::move(data);
  Items.push_back(std::move(t));
  // The reference points into Items, so a later Add or Delete can invalidate it.
  return Items.back();
}

TLXDicomTag& TLXDicomTags::Set(uint16_t group, uint16_t element, TLXDicomVR vr, std::vector<uint8_t> data) {
  if (TLXDicomTag* t = Find(group, element)) {
    t->VR = vr;
    t->Data = std::move(data);
    // Without this, an element that was a sequence would keep its old items beside the new value.
    t->Children.clear();
    return *t;
  }
  return Add(group, element, vr, std::move(data));
}

void TLXDicomTags::SetString(uint16_t group, uint16_t element, TLXDicomVR vr, const std::string& text) {
  std::vector<uint8_t> d(text.begin(), text.end());
  // DICOM values have an even length: "abc" is stored as "abc" plus a space, or plus a zero byte
  // for UI.
  if (d.size() & 1) d.push_back(vr == lxdvUI ? 0 : ' ');
  Set(group, element, vr, std::move(d));
}

void TLXDicomTags::SetUS(uint16_t group, uint16_t element, uint16_t v) {
  // The low byte goes first, so 0x0102 is stored as 02 01.
  Set(group, element, lxdvUS, {uint8_t(v), uint8_t(v >> 8)});
}

void TLXDicomTags::SetUL(uint16_t group, uint16_t element, uint32_t v) {
  Set(group, element, lxdvUL, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}

int TLXDicomTags::Delete(uint16_t group, uint16_t element) {
  auto n = Items.size();
  Items.erase(std::remove_if(Items.begin(), Items.end(),
                             [&](const TLXDicomTag& t) { return t.Group == group && t.Element == element; }),
              Items.end());
  return int(n - Items.size());
}

int TLXDicomTags::DeleteGroup(uint16_t group) {
  auto n = Items.size();
  Items.erase(std::remove_if(Items.begin(), Items.end(), [&](const TLXDicomTag& t) { return t.Group == group; }),
              Items.end());
  return int(n - Items.size());
}

void TLXDicomTags::Sort() {
  std::stable_sort(Items.begin(), Items.end(), [](const TLXDicomTag& a, const TLXDicomTag& b) { return a.Tag() < b.Tag(); });
  for (auto& t : Items)
    for (auto& c : t.Children) c.Sort();
}

static std::string trimText(const uint8_t* p, size_t n) {
  // Zero bytes are stripped at the end only, spaces at both ends; text that is all padding comes
  // out empty.
  size_t b = 0, e = n;
  while (e > b && (p[e - 1] == ' ' || p[e - 1] == 0)) --e;
  while (b < e && p[b] == ' ') ++b;
  return std::string(reinterpret_cast<const char*>(p + b), e - b);
}

template <class T>
static T load(const uint8_t* p) {
  T v;
  // Copying avoids unaligned access, as values may start at any offset in Data. The bytes are
  // taken in host order, so this relies on a little-endian host.
  std::memcpy(&v, p, sizeof v);
  return v;
}

static std::string fmtDouble(double v) {
  char buf[64];
  // Ten digits show each 32-bit integer in full, up to 4294967295.
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

// One binary value as text; empty when the VR has none at this index.
static bool binaryValue(const TLXDicomTag& t, size_t i, double& out) {
  const uint8_t* p = t.Data.data();
  size_t n = t.Data.size();
  // Null unless the whole value fits: 6 bytes of UL hold index 0, but index 1 would need 8.
  auto at = [&](size_t unit) { return (i + 1) * unit <= n ? p + i * unit : nullptr; };
  const uint8_t* q = nullptr;
  switch (t.VR) {
    case lxdvUS: case lxdvOW: if ((q = at(2))) out = load<uint16_t>(q); break;
    case lxdvSS: if ((q = at(2))) out = load<int16_t>(q); break;
    case lxdvUL: case lxdvOL: if ((q = at(4))) out = load<uint32_t>(q); break;
    case lxdvSL: if ((q = at(4))) out = load<int32_t>(q); break;
    case lxdvFL: case lxdvOF: if ((q = at(4))) out = load<float>(q); break;
    case lxdvFD: case lxdvOD: if ((q = at(8))) out = load<double>(q); break;
    case lxdvSV: if ((q = at(8))) out = (double)load<int64_t>(q); break;
    case lxdvUV: case lxdvOV: if ((q = at(8))) out = (double)load<uint64_t>(q); break;
    // The group comes first, so bytes 10 00 20 00 give 0x00100020. A double holds all 32 bits
    // exactly.
    case lxdvAT: if ((q = at(4))) out = (double)((uint32_t(load<uint16_t>(q)) << 16) | load<uint16_t>(q + 2)); break;
    case lxdvOB: case lxdvUN: if ((q = at(1))) out = *q; break;
    default: break;
  }
  // q stays null for a VR without a case above and for an index past the end; out is then
  // unchanged.
  return q != nullptr;
}

bool LXDicomTagNumber(const TLXDicomTag& t, int index, double& out) {
  if (index < 0) return false;
  if (LXDicomVRIsText(t.VR)) {
    std::string s = trimText(t.Data.data(), t.Data.size());
    size_t start = 0;
    // Each pass skips one value. For index 1 of "0.5\0.25", start becomes 4 and the value read is
    // 0.25.
    for (int k = 0; k < index; ++k) {
      size_t bs = s.find('\\', start);
      if (bs == std::string::npos) return false;
      start = bs + 1;
    }
    size_t end = s.find('\\', start);
    std::string one = s.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t b = one.find_first_not_of(' ');
    // An empty value between separators counts as absent.
    if (b == std::string::npos) return false;
    one = one.substr(b);
    char* endp = nullptr;
    double v = std::strtod(one.c_str(), &endp);
    // Fails only when no leading number is found; text after a number is ignored, so "12abc" gives
    // 12.
    if (endp == one.c_str()) return false;
    out = v;
    return true;
  }
  return binaryValue(t, (size_t)index, out);
}

std::string LXDicomTagValueText(const TLXDicomTag& t, size_t maxBytes) {
  if (t.VR == lxdvSQ) return "(sequence of " + std::to_string(t.Children.size()) + " items)";
  // At least 64 bytes of text are allowed even for a smaller maxBytes, and the cut is made before
  // trimming.
  if (LXDicomVRIsText(t.VR)) return trimText(t.Data.data(), std::min(t.Data.size(), std::max<size_t>(maxBytes, 64)));
  // Unit 0 sends OB and UN to the hex dump below.
  int unit = t.VR == lxdvOB || t.VR == lxdvUN ? 0 : LXDicomVRUnitSize(t.VR);
  // A printed AT value is the full group and element pair, not the 2-byte swap unit.
  if (t.VR == lxdvAT) unit = 4;
  std::string s;
  if (unit > 0 && t.VR != lxdvOW && t.VR != lxdvOF && t.VR != lxdvOD && t.VR != lxdvOL && t.VR != lxdvOV) {
    size_t count = t.Data.size() / (size_t)unit;
    // The limit is tested before each value, so the last one may run past maxBytes but is never
    // cut in half.
    for (size_t i = 0; i < count && s.size() < maxBytes; ++i) {
      double v = 0;
      binaryValue(t, i, v);
      if (i) s += '\\';
      if (t.VR == lxdvAT) {
        char buf[16];
        uint32_t a = (uint32_t)v;
        std::snprintf(buf, sizeof buf, "(%04X,%04X)", a >> 16, a & 0xFFFF);
        s += buf;
      } else {
        s += fmtDouble(v);
      }
    }
    return s;
  }
  static const char hx[] = "0123456789abcdef";
  // A byte takes two digits and a space, so the default limit of 256 shows up to 86 bytes.
  size_t n = std::min(t.Data.size(), maxBytes / 3 + 1);
  for (size_t i = 0; i < n; ++i) {
    if (i) s += ' ';
    s += hx[t.Data[i] >> 4];
    s += hx[t.Data[i] & 15];
  }
  if (n < t.Data.size()) s += " ...";
  return s;
}

std::string TLXDicomTags::GetTagString(uint16_t group, uint16_t element) const {
  const TLXDicomTag* t = Find(group, element);
  return t ? LXDicomTagValueText(*t) : std::string();
}

double TLXDicomTags::GetTagNumeric(uint16_t group, uint16_t element, double def, int index) const {
  const TLXDicomTag* t = Find(group, element);
  double v;
  // v is read only after a successful conversion has set it.
  return t && LXDicomTagNumber(*t, index, v) ? v : def;
}
