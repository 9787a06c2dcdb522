/*
 * Wraps one JSON object and converts its values on request. The root stays an object through
 * construction, clearing and parsing, which the key-based methods rely on; code that uses Json()
 * directly must keep it so. Copies are deep, so dictionaries share no data, and the getters return
 * the default or an empty result when a value is absent or has no usable form.
 */
#include "model/params/dictionary.h"
#include <nlohmann/json.hpp>

using nlohmann::json;

TLXDictionary::TLXDictionary() : fJson(std::make_unique<json>(json::object())) {}
// Defined here because the header only forward-declares the JSON type, and unique_ptr needs it
// complete to delete it.
TLXDictionary::~TLXDictionary() = default;
TLXDictionary::TLXDictionary(const TLXDictionary& o) : fJson(std::make_unique<json>(*o.fJson)) {}
TLXDictionary& TLXDictionary::operator=(const TLXDictionary& o) {
  if (this != &o) *fJson = *o.fJson;
  return *this;
}

bool TLXDictionary::Contains(const std::string& key) const { return fJson->contains(key); }
int TLXDictionary::Count() const { return (int)fJson->size(); }
std::vector<std::string> TLXDictionary::Keys() const {
  std::vector<std::string> k;
  // Keys come in sorted order, not insertion order, as the default JSON object is a sorted map.
  for (auto it = fJson->begin(); it != fJson->end(); ++it) k.push_back(it.key());
  return k;
}
void TLXDictionary::Clear() { *fJson = json::object(); }
void TLXDictionary::Remove(const std::string& key) { fJson->erase(key); }

void TLXDictionary::Insert(const std::string& key, const std::string& value) { (*fJson)[key] = value; }
void TLXDictionary::Insert(const std::string& key, double value) { (*fJson)[key] = value; }
void TLXDictionary::Insert(const std::string& key, int64_t value) { (*fJson)[key] = value; }
void TLXDictionary::Insert(const std::string& key, bool value) { (*fJson)[key] = value; }
// The content is copied, so later changes to sub do not show up here.
void TLXDictionary::Insert(const std::string& key, const TLXDictionary& sub) { (*fJson)[key] = *sub.fJson; }

static std::string asText(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_array()) {
    std::string s;
    for (auto& e : v) {
      // The separator depends on s having text, so empty leading elements add none: "", "a", "b"
      // gives "a; b". Nested lists are flattened the same way.
      if (!s.empty()) s += "; ";
      s += asText(e);
    }
    return s;
  }
  if (v.is_null()) return {};
  // Numbers, Booleans and objects take their JSON form, such as true or 1.5.
  return v.dump();
}

std::string TLXDictionary::GetString(const std::string& key, const std::string& def) const {
  auto it = fJson->find(key);
  return it == fJson->end() ? def : asText(*it);
}

double TLXDictionary::GetNumber(const std::string& key, double def) const {
  auto it = fJson->find(key);
  if (it == fJson->end()) return def;
  if (it->is_number()) return it->get<double>();
  if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
  if (it->is_string()) {
    // stod throws when the text has no leading number or is out of range, which gives def; "12 mm"
    // gives 12.
    try { return std::stod(it->get<std::string>()); } catch (...) { return def; }
  }
  return def;
}

TLXDictionary TLXDictionary::GetDictionary(const std::string& key) const {
  TLXDictionary d;
  auto it = fJson->find(key);
  if (it != fJson->end() && it->is_object()) *d.fJson = *it;
  return d;
}

bool TLXDictionary::IsDictionary(const std::string& key) const {
  auto it = fJson->find(key);
  return it != fJson->end() && it->is_object();
}

std::string TLXDictionary::ToJSON(int indent) const { return fJson->dump(indent); }

bool TLXDictionary::FromJSON(const std::string& text) {
  // The false argument turns off exceptions, so bad text yields a discarded value.
  json j = json::parse(text, nullptr, false);
  // Tested before the move below, so a failure leaves the old content in place.
  if (j.is_discarded() || !j.is_object()) return false;
  *fJson = std::move(j);
  return true;
}

bool TLXDictionary::operator==(const TLXDictionary& o) const { return *fJson == *o.fJson; }
