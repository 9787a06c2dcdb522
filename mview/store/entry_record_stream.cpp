#include "mview/store/entry_record_stream.h"
#include <algorithm>
#include <cmath>

namespace {

constexpr int kMaxJsonDepth = 200;

// The caption of the old form (versions up to 7) carried a dozen layout fields around its text.
std::string readOldCaption(TLXSnapReader& r) {
  r.Byte();
  std::string text = r.WStr(LX_SNAP_MAX_TEXT);
  r.Byte();
  r.I32();
  r.I32();
  r.AStr(LX_SNAP_MAX_FILENAME);  // the font name
  r.Byte();
  r.Byte();
  r.I32();
  r.Byte();
  r.Byte();
  r.Byte();
  return text;
}

}  // namespace

bool LXDictionaryFromUntrustedJSON(const std::string& text, TLXDictionary& d) {
  // The nesting depth is checked before parsing so that no input can exhaust the stack.
  int depth = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      if (++depth > kMaxJsonDepth) return false;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return d.FromJSON(text);
}

void LXWriteEntryRecord(TLXSnapWriter& w, const TLXImageInfo& e, int imageIndex, bool withCache, int cacheIndex) {
  w.I32(imageIndex);
  if (withCache) w.I32(cacheIndex);
  w.I32((int32_t)e.Background);
  w.WStr(e.Filename);
  w.I32(e.ID);
  w.Dbl(e.DTime);
  w.I64((int64_t)e.Tag);  // sign-extended
  w.WStr(e.TopText);
  w.WStr(e.InfoText);
  w.WStr(e.BottomText);
  w.Byte(e.Checked ? 1 : 0);
  w.WStr(e.userDict && e.userDict->Count() > 0 ? e.userDict->ToJSON() : std::string());
}

bool LXReadEntryRecord(TLXSnapReader& r, int v, bool withCache, TLXImageInfo& e, int& imageIndex, int& cacheIndex) {
  imageIndex = r.I32();
  cacheIndex = withCache ? r.I32() : -1;
  e.Background = (TColor)(uint32_t)r.I32();
  e.Filename = v == 1 ? LXLatin1ToUtf8(r.AStr(LX_SNAP_MAX_FILENAME)) : r.WStr(LX_SNAP_MAX_FILENAME);
  e.ID = r.I32();
  double delay = v < 5 ? (double)r.I32() : r.Dbl();
  if (!r.Ok()) return false;
  // The delay feeds timer intervals: only a finite, non-negative value within int range.
  if (std::isnan(delay)) {
    r.Fail("entry delay time is not a number");
    return false;
  }
  e.DTime = std::clamp(delay, 0.0, 2147483647.0);
  if (v > 132) e.Tag = (int)(int32_t)r.I64();
  else if (v > 5) e.Tag = r.I32();
  if (v > 7) {
    e.TopText = r.WStr(LX_SNAP_MAX_TEXT);
    e.InfoText = r.WStr(LX_SNAP_MAX_TEXT);
    e.BottomText = r.WStr(LX_SNAP_MAX_TEXT);
  } else {
    e.TopText = readOldCaption(r);
    e.InfoText = readOldCaption(r);
    e.BottomText = readOldCaption(r);
  }
  if (v > 6) {
    const uint8_t c = r.Byte();
    if (c > 1) r.Fail("entry check state is not 0 or 1");
    e.Checked = c == 1;
  }
  if (v > 8) {
    const std::string json = r.WStr(LX_SNAP_MAX_TEXT);
    if (r.Ok() && !json.empty()) {
      // Unreadable dictionary text loses the dictionary, not the entry.
      auto d = std::make_unique<TLXDictionary>();
      if (LXDictionaryFromUntrustedJSON(json, *d)) e.userDict = std::move(d);
    }
  }
  return r.Ok();
}
