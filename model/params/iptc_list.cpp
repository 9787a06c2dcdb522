/*
 * Keeps IPTC datasets in an ordered list and converts it to and from two byte forms. The Photoshop
 * loader walks the resource blocks and hands the body of the IPTC one to the standard loader; the
 * Photoshop writer wraps what the standard writer produces. Both loaders replace the list and
 * reset UserChanged, even when they return false, while the editing calls set it.
 */
#include "model/params/iptc_list.h"
#include <cstring>

int TLXIPTCInfoList::AddItem(int record, int dataSet, const void* data, size_t len) {
  Item it;
  it.Record = record;
  it.DataSet = dataSet;
  auto* b = static_cast<const uint8_t*>(data);
  // With len 0 the pointer is never used, so data may be null for an empty dataset.
  if (len) it.Data.assign(b, b + len);
  fItems.push_back(std::move(it));
  UserChanged = true;
  return Count() - 1;
}

void TLXIPTCInfoList::DeleteItem(int i) {
  if (i < 0 || i >= Count()) return;
  fItems.erase(fItems.begin() + i);
  UserChanged = true;
}

void TLXIPTCInfoList::Clear() {
  // Clearing an already empty list is not counted as a change.
  if (!fItems.empty()) UserChanged = true;
  fItems.clear();
}

int TLXIPTCInfoList::IndexOf(int record, int dataSet, int from) const {
  for (int i = from < 0 ? 0 : from; i < Count(); ++i)
    if (fItems[i].Record == record && fItems[i].DataSet == dataSet) return i;
  return -1;
}

std::string TLXIPTCInfoList::StringItem(int i) const {
  if (i < 0 || i >= Count()) return {};
  return std::string(fItems[i].Data.begin(), fItems[i].Data.end());
}

void TLXIPTCInfoList::SetStringItem(int i, const std::string& s) {
  if (i < 0 || i >= Count()) return;
  fItems[i].Data.assign(s.begin(), s.end());
  UserChanged = true;
}

bool TLXIPTCInfoList::LoadFromStandardBuffer(const uint8_t* p, size_t len) {
  fItems.clear();
  size_t i = 0;
  // Five bytes are the smallest dataset: the 0x1C tag, record, dataset number and a two-byte
  // big-endian length.
  while (i + 5 <= len && p[i] == 0x1C) {
    Item it;
    it.Record = p[i + 1];
    it.DataSet = p[i + 2];
    uint64_t n = (uint64_t(p[i + 3]) << 8) | p[i + 4];
    i += 5;
    if (n & 0x8000) {  // extended length: the low bits give the count of length bytes
      size_t k = n & 0x7FFF;
      if (k == 0 || k > 4 || i + k > len) break;
      n = 0;
      for (size_t j = 0; j < k; ++j) n = (n << 8) | p[i + j];
      i += k;
    }
    // Comparing with the bytes left, rather than adding n to i, cannot overflow; i never exceeds
    // len here.
    if (n > len - i) break;
    it.Data.assign(p + i, p + i + n);
    i += (size_t)n;
    fItems.push_back(std::move(it));
  }
  UserChanged = false;
  return !fItems.empty();
}

std::vector<uint8_t> TLXIPTCInfoList::SaveToStandardBuffer() const {
  std::vector<uint8_t> out;
  for (auto& it : fItems) {
    size_t n = it.Data.size();
    out.push_back(0x1C);
    out.push_back(uint8_t(it.Record));
    out.push_back(uint8_t(it.DataSet));
    if (n < 0x8000) {
      out.push_back(uint8_t(n >> 8));
      out.push_back(uint8_t(n));
    } else {
      // Lengths from 0x8000 up would collide with the extended flag, so four length bytes follow:
      // 40000 is written as 80 04 00 00 9C 40.
      out.push_back(0x80);
      out.push_back(4);
      for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(n >> s));
    }
    out.insert(out.end(), it.Data.begin(), it.Data.end());
  }
  return out;
}

bool TLXIPTCInfoList::LoadFromPhotoshopResources(const uint8_t* p, size_t len) {
  size_t i = 0;
  // Optional APP13 signature.
  static const char sig[] = "Photoshop 3.0";
  // The 14 bytes compared include the terminating zero of the signature.
  if (len >= 14 && std::memcmp(p, sig, 14) == 0) i = 14;
  while (i + 12 <= len) {
    if (std::memcmp(p + i, "8BIM", 4) != 0) break;
    unsigned id = (unsigned(p[i + 4]) << 8) | p[i + 5];
    size_t nameLen = p[i + 6];
    // The name's length byte counts towards the padding: an empty name takes 2 bytes, 3 characters
    // take 4, and 4 characters take 6.
    size_t pos = i + 6 + ((nameLen + 2) & ~size_t(1));  // Pascal name padded to even
    if (pos + 4 > len) break;
    uint64_t size = (uint64_t(p[pos]) << 24) | (uint64_t(p[pos + 1]) << 16) | (uint64_t(p[pos + 2]) << 8) | p[pos + 3];
    pos += 4;
    if (size > len - pos) break;  // a resource length is bounded by what holds it
    if (id == 0x0404) return LoadFromStandardBuffer(p + pos, (size_t)size);
    // Odd bodies are followed by a pad byte that size does not count, so a size of 5 advances by
    // 6.
    i = pos + (size_t)size + (size & 1);
  }
  fItems.clear();
  UserChanged = false;
  return false;
}

std::vector<uint8_t> TLXIPTCInfoList::SaveToPhotoshopResource() const {
  std::vector<uint8_t> body = SaveToStandardBuffer();
  std::vector<uint8_t> out = {'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0};
  uint32_t n = (uint32_t)body.size();
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(n >> s));
  out.insert(out.end(), body.begin(), body.end());
  // The pad byte comes after the size was written and stays out of it, as the loader expects.
  if (n & 1) out.push_back(0);
  return out;
}

// Order matters, and UserChanged is not compared.
bool TLXIPTCInfoList::operator==(const TLXIPTCInfoList& o) const {
  if (Count() != o.Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (fItems[i].Record != o.fItems[i].Record || fItems[i].DataSet != o.fItems[i].DataSet || fItems[i].Data != o.fItems[i].Data)
      return false;
  return true;
}
