#pragma once
// TLXIPTCInfoList: IPTC-IIM datasets (record, dataset number, bytes) in file order, with the
// standard IIM byte form and the Photoshop image-resource form (8BIM 0x0404) that JPEG APP13
// and TIFF tag 34377 carry.
#include <cstdint>
#include <string>
#include <vector>

class TLXIPTCInfoList {
public:
  struct Item {
    int Record = 2;
    int DataSet = 0;
    std::vector<uint8_t> Data;
  };

  int Count() const { return (int)fItems.size(); }
  const Item& operator[](int i) const { return fItems.at(i); }
  int AddItem(int record, int dataSet, const void* data, size_t len);
  int AddStringItem(int record, int dataSet, const std::string& s) { return AddItem(record, dataSet, s.data(), s.size()); }
  void DeleteItem(int i);
  void Clear();
  // The index of the first item with the record and dataset at or after `from`, -1 when none.
  int IndexOf(int record, int dataSet, int from = 0) const;
  std::string StringItem(int i) const;
  void SetStringItem(int i, const std::string& s);

  // IIM datasets (0x1C record dataset length data ...). Parsing stops at the first malformed
  // dataset; what came before is kept. Returns false when nothing could be read.
  bool LoadFromStandardBuffer(const uint8_t* data, size_t len);
  std::vector<uint8_t> SaveToStandardBuffer() const;
  // Photoshop image resources: the IPTC resource (0x0404) is found among others and parsed.
  bool LoadFromPhotoshopResources(const uint8_t* data, size_t len);
  // One 8BIM 0x0404 resource holding the datasets.
  std::vector<uint8_t> SaveToPhotoshopResource() const;

  // Set when the list was changed through its editing calls since the last load.
  bool UserChanged = false;
  bool operator==(const TLXIPTCInfoList& o) const;

private:
  std::vector<Item> fItems;
};

// The common Photoshop "File Info" fields, all in record 2 (IPTC_Photoshop[field]).
enum TLXIPTCPhotoshopField {
  lxipObjectName = 5, lxipUrgency = 10, lxipCategory = 15, lxipSupplementalCategory = 20,
  lxipKeywords = 25, lxipSpecialInstructions = 40, lxipDateCreated = 55, lxipTimeCreated = 60,
  lxipByline = 80, lxipBylineTitle = 85, lxipCity = 90, lxipProvinceState = 95, lxipCountryName = 101,
  lxipTransmissionReference = 103, lxipHeadline = 105, lxipCredit = 110, lxipSource = 115,
  lxipCopyrightNotice = 116, lxipCaption = 120, lxipCaptionWriter = 122
};
