// XMP packets into a dictionary through expat. RDF has three shapes that matter here:
// simple properties as attributes of rdf:Description, properties as elements holding text,
// and rdf:Seq/Bag/Alt lists of rdf:li. Anything else nested becomes a sub-dictionary.
#include "model/params/dictionary.h"
#include "platform/shared_library.h"
#include <expat.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

// expat is opened by the first XMP packet parsed, not at start-up.
#define LX_EXPAT_FUNCTIONS(X)     \
  X(XML_ParserCreateNS)           \
  X(XML_SetUserData)              \
  X(XML_SetElementHandler)        \
  X(XML_SetCharacterDataHandler)  \
  X(XML_Parse)                    \
  X(XML_ParserFree)

struct TLXExpatApi {
  LX_EXPAT_FUNCTIONS(LX_TABLE_SLOT)
};

const TLXExpatApi* expat() {
  return LX_LAZY_LIBRARY(TLXExpatApi, LX_EXPAT_FUNCTIONS, nullptr, "libexpat", "libexpat.so.1", "libexpat.so");
}

struct Frame {
  std::string name;  // qualified property name ("dc:title"), empty for rdf containers
  json value;        // object, array or string being built
  std::string text;
  bool container = false;  // rdf:Seq/Bag/Alt
  bool hasChildren = false;
};

struct XmpState {
  std::vector<Frame> stack;
  json root = json::object();
  int depthLimit = 64;
};

// expat reports names as "uri|local"; XMP keys use the conventional prefix.
std::string qualify(const char* n) {
  std::string s(n);
  auto bar = s.find('|');
  if (bar == std::string::npos) return s;
  std::string uri = s.substr(0, bar), local = s.substr(bar + 1);
  static const std::pair<const char*, const char*> known[] = {
      {"http://www.w3.org/1999/02/22-rdf-syntax-ns#", "rdf"}, {"http://purl.org/dc/elements/1.1/", "dc"},
      {"http://ns.adobe.com/xap/1.0/", "xmp"}, {"http://ns.adobe.com/xap/1.0/mm/", "xmpMM"},
      {"http://ns.adobe.com/xap/1.0/rights/", "xmpRights"}, {"http://ns.adobe.com/tiff/1.0/", "tiff"},
      {"http://ns.adobe.com/exif/1.0/", "exif"}, {"http://ns.adobe.com/photoshop/1.0/", "photoshop"},
      {"http://ns.adobe.com/camera-raw-settings/1.0/", "crs"}, {"http://ns.adobe.com/pdf/1.3/", "pdf"},
      {"http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/", "Iptc4xmpCore"}, {"adobe:ns:meta/", "x"},
      {"http://ns.adobe.com/xap/1.0/sType/ResourceEvent#", "stEvt"}, {"http://ns.adobe.com/xap/1.0/sType/ResourceRef#", "stRef"},
      {"http://ns.microsoft.com/photo/1.0/", "MicrosoftPhoto"}, {"http://ns.adobe.com/exif/1.0/aux/", "aux"}};
  for (auto& k : known)
    if (uri == k.first) return std::string(k.second) + ":" + local;
  return local;
}

bool isRdf(const std::string& q, const char* local) { return q == std::string("rdf:") + local; }

void put(json& target, const std::string& name, json v) {
  if (target.is_array()) target.push_back(std::move(v));
  else if (target.is_object()) target[name] = std::move(v);
}

void XMLCALL onStart(void* ud, const char* name, const char** attrs) {
  auto* st = static_cast<XmpState*>(ud);
  if ((int)st->stack.size() >= st->depthLimit) return;
  std::string q = qualify(name);
  Frame f;
  f.name = q;
  if (!st->stack.empty()) st->stack.back().hasChildren = true;
  if (isRdf(q, "Seq") || isRdf(q, "Bag") || isRdf(q, "Alt")) {
    f.container = true;
    f.value = json::array();
  } else {
    f.value = json::object();
  }
  // Attributes of rdf:Description (and of structured properties) are simple properties.
  for (int i = 0; attrs[i]; i += 2) {
    std::string an = qualify(attrs[i]);
    if (an.rfind("rdf:", 0) == 0 || an.rfind("xml:", 0) == 0 || an.rfind("x:", 0) == 0) continue;
    f.value[an] = attrs[i + 1];
    f.hasChildren = true;
  }
  st->stack.push_back(std::move(f));
}

void XMLCALL onEnd(void* ud, const char*) {
  auto* st = static_cast<XmpState*>(ud);
  if (st->stack.empty()) return;
  Frame f = std::move(st->stack.back());
  st->stack.pop_back();
  json v;
  if (f.container) v = std::move(f.value);
  else if (!f.hasChildren) v = f.text;
  else v = std::move(f.value);

  // Where does this value go? Skip the wrappers (x:xmpmeta, rdf:RDF, rdf:Description, rdf:li).
  const bool wrapper = f.name == "x:xmpmeta" || f.name == "x:xapmeta" || isRdf(f.name, "RDF") || isRdf(f.name, "Description");
  json* target = &st->root;
  std::string key = f.name;
  for (auto it = st->stack.rbegin(); it != st->stack.rend(); ++it) {
    if (it->container || !(it->name == "x:xmpmeta" || isRdf(it->name, "RDF") || isRdf(it->name, "Description"))) {
      target = &it->value;
      break;
    }
  }
  if (wrapper) {
    // Merge a Description's properties into where it lives.
    if (v.is_object()) {
      for (auto it = v.begin(); it != v.end(); ++it) put(*target, it.key(), it.value());
    }
    return;
  }
  if (isRdf(f.name, "li")) {
    if (target->is_array()) target->push_back(std::move(v));
    return;
  }
  // A property element whose only child is a container takes the container's list.
  if (v.is_object() && v.size() == 1 && v.begin()->is_array()) {
    const std::string k = v.begin().key();
    if (isRdf(k, "Seq") || isRdf(k, "Bag") || isRdf(k, "Alt")) v = json(*v.begin());
  }
  put(*target, key, std::move(v));
}

void XMLCALL onText(void* ud, const char* s, int len) {
  auto* st = static_cast<XmpState*>(ud);
  if (!st->stack.empty() && st->stack.back().text.size() < (1u << 20)) st->stack.back().text.append(s, (size_t)len);
}

}  // namespace

bool LXParseXMP(const std::string& xmp, TLXDictionary& out) {
  XmpState st;
  const TLXExpatApi* x = expat();
  if (!x) return false;
  XML_Parser p = x->XML_ParserCreateNS(nullptr, '|');
  if (!p) return false;
  x->XML_SetUserData(p, &st);
  x->XML_SetElementHandler(p, onStart, onEnd);
  x->XML_SetCharacterDataHandler(p, onText);
  // The packet wrapper (<?xpacket ...?>) is a processing instruction and is ignored by expat.
  bool ok = x->XML_Parse(p, xmp.data(), (int)std::min<size_t>(xmp.size(), 1u << 30), 1) != XML_STATUS_ERROR;
  x->XML_ParserFree(p);
  out.Json() = st.root;
  return ok;
}
