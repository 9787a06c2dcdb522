#pragma once
// TLXDictionary: free-form key/value data of an image (TIOParams::Dict), kept as a JSON object.
// Values are texts, numbers, Booleans, lists or sub-dictionaries.
#include <nlohmann/json_fwd.hpp>
#include <memory>
#include <string>
#include <vector>

class TLXDictionary {
public:
  TLXDictionary();
  ~TLXDictionary();
  TLXDictionary(const TLXDictionary& o);
  TLXDictionary& operator=(const TLXDictionary& o);

  bool Contains(const std::string& key) const;
  int Count() const;
  std::vector<std::string> Keys() const;
  void Clear();
  void Remove(const std::string& key);

  void Insert(const std::string& key, const std::string& value);
  void Insert(const std::string& key, const char* value) { Insert(key, std::string(value)); }
  void Insert(const std::string& key, double value);
  void Insert(const std::string& key, int64_t value);
  void Insert(const std::string& key, int value) { Insert(key, (int64_t)value); }
  void Insert(const std::string& key, bool value);
  void Insert(const std::string& key, const TLXDictionary& sub);

  // A value as text (numbers formatted, lists joined with "; "), `def` when absent.
  std::string GetString(const std::string& key, const std::string& def = {}) const;
  double GetNumber(const std::string& key, double def = 0) const;
  // A copy of a sub-dictionary (empty when absent or not a dictionary).
  TLXDictionary GetDictionary(const std::string& key) const;
  bool IsDictionary(const std::string& key) const;

  std::string ToJSON(int indent = -1) const;
  // Replaces the content; false (content unchanged) when the text is not a JSON object.
  bool FromJSON(const std::string& text);

  nlohmann::json& Json() { return *fJson; }
  const nlohmann::json& Json() const { return *fJson; }
  bool operator==(const TLXDictionary& o) const;

private:
  std::unique_ptr<nlohmann::json> fJson;
};

// Parses XMP (RDF/XML) packets into a dictionary: each property becomes a key "prefix:Name";
// rdf:Seq/Bag/Alt values become lists of texts; nested structures become sub-dictionaries.
// Returns false when the text is not well-formed XML (the dictionary then holds what was read).
bool LXParseXMP(const std::string& xmp, TLXDictionary& out);
