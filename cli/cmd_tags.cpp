// lumivex tags: lists the tags of a TIFF page and edits them in place (the page editor): values
// are set or deleted without decoding or re-encoding any image data; the file is rewritten
// beside the original and renamed over it only when complete.
#include "cli/cli_common.h"
#include "cli/cli_options.h"
#include "codecs/common/tiff_ifd.h"
#include "codecs/tiff/tiff_handler.h"
#include "platform/file_replace.h"
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

void help() {
  std::cout << "Usage: lumivex tags FILE [--page N] [--set TAG=VALUE]... [--delete TAG]... [-o OUT]\n"
               "Lists the tags of page N (default 0) of a TIFF file, or changes them. TAG is a number or a\n"
               "name (Artist, ImageDescription, Make, Model, Software, DateTime, Copyright, Orientation,\n"
               "XResolution, ...). Text tags take text; other values are integers or numbers (n/d allowed).\n"
               "Without -o the file is changed in place; a failed edit leaves it as it was.\n";
}

// The type code is the index into the table, so the entries must keep their places, including the
// "?" ones that fill gaps. Codes outside 0..18 also give "?".
const char* typeName(int t) {
  static const char* n[] = {"?", "BYTE", "ASCII", "SHORT", "LONG", "RATIONAL", "SBYTE", "UNDEFINED", "SSHORT",
                            "SLONG", "SRATIONAL", "FLOAT", "DOUBLE", "IFD", "?", "?", "LONG8", "SLONG8", "IFD8"};
  return t >= 0 && t < 19 ? n[t] : "?";
}

// Ties a tag's name to its code and to the type its value is stored as. The type matters when
// setting: it decides whether "2024" becomes text or a number.
struct Known {
  const char* name;
  int code, type;
};
const Known kKnown[] = {
    {"ImageDescription", 270, ttAscii}, {"Make", 271, ttAscii}, {"Model", 272, ttAscii}, {"Orientation", 274, ttShort},
    {"XResolution", 282, ttRational}, {"YResolution", 283, ttRational}, {"ResolutionUnit", 296, ttShort},
    {"Software", 305, ttAscii}, {"DateTime", 306, ttAscii}, {"Artist", 315, ttAscii}, {"HostComputer", 316, ttAscii},
    {"DocumentName", 269, ttAscii}, {"PageName", 285, ttAscii}, {"Copyright", 33432, ttAscii},
    {"XPosition", 286, ttRational}, {"YPosition", 287, ttRational}, {"NewSubfileType", 254, ttLong},
};

// Tries the table's names, then a number, then the handler's own descriptions, and returns -1 if
// none fits. type stays 0 when the tag is not in the table, and callers then choose a type from
// the value.
int tagCode(const std::string& s, int& type) {
  type = 0;
  for (const Known& k : kKnown)
    if (LXCliIEquals(s, k.name)) { type = k.type; return k.code; }
  char* end = nullptr;
  // Base 0 accepts 0x112 as well as 274, and both find Orientation with its type. A leading zero
  // means octal, so 0274 is tag 188.
  const long v = std::strtol(s.c_str(), &end, 0);
  if (end && *end == 0 && v > 0 && v < 65536) {
    for (const Known& k : kKnown) if (k.code == v) type = k.type;
    return (int)v;
  }
  // Searches every code from 254 up by description, so it comes last. A tag found this way keeps
  // type 0.
  for (int c = 254; c < 65536; ++c)
    if (LXCliIEquals(TLXTIFFHandler::GetTagDescription(c), s)) return c;
  return -1;
}

// Gives a short text for one tag's value: strings are shown whole in quotes, opaque data and long
// byte arrays only as a size, and other types as their first eight values.
std::string preview(const TLXTIFFHandler& h, int page, int i) {
  const int type = h.GetTagType(page, i), n = h.GetTagLength(page, i);
  if (type == ttAscii) return "\"" + h.GetString(page, i) + "\"";
  if (type == ttUndefined || (type == ttByte && n > 16)) return "(" + std::to_string(n) + " bytes)";
  std::string out;
  for (int k = 0; k < std::min(n, 8); ++k) {
    if (k) out += " ";
    if (type == ttRational || type == ttSRational || type == ttFloat || type == ttDouble) {
      char b[32];
      std::snprintf(b, sizeof b, "%g", h.GetFloat(page, i, k));
      out += b;
    } else {
      out += std::to_string(h.GetInteger(page, i, k));
    }
  }
  // Marks that values were left out: a tag with ten numbers shows eight and then the dots.
  if (n > 8) out += " ...";
  return out;
}

// An integer value must fit the tag's type (a SHORT holds 0..65535; stored wider it would wrap).
bool valueFits(int type, const std::string& val, std::string& why) {
  // Checks whole numbers only, against the range of the tag's table type: Orientation=70000 is
  // refused because a SHORT ends at 65535. Text, rationals and tags of unknown type have no range
  // here and pass.
  char* end = nullptr;
  errno = 0;
  const long long iv = std::strtoll(val.c_str(), &end, 10);
  if (val.empty() || !end || *end || errno == ERANGE) return true;  // not an integer: judged later
  long long lo = 0, hi = 0;
  switch (type) {
    case ttByte: hi = 255; break;
    case ttShort: hi = 65535; break;
    case ttLong: hi = 4294967295LL; break;
    case ttSShort: lo = -32768; hi = 32767; break;
    case ttSLong: lo = INT32_MIN; hi = INT32_MAX; break;
    default: return true;
  }
  if (iv >= lo && iv <= hi) return true;
  why = "value " + val + " is outside " + std::to_string(lo) + ".." + std::to_string(hi);
  return false;
}

}  // namespace

// Lists a page's tags, or changes them if any --set or --delete was given. The edits are made on
// the handler in memory, and the file is written once at the end, so an error on the way leaves it
// untouched.
int LXCmdTags(std::vector<std::string> args) {
  std::string file, out;
  int page = 0;
  std::vector<std::pair<std::string, std::string>> sets;
  std::vector<std::string> dels;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!optionsEnded && a == "--") {
      optionsEnded = true;
      continue;
    }
    if (optionsEnded) {
      if (!file.empty()) return LXCliUsage("tags", "one file at a time");
      file = a;
      continue;
    }
    auto value = [&](std::string& v) { if (i + 1 >= args.size()) return false; v = args[++i]; return true; };
    std::string v;
    if (a == "--help" || a == "-h") { help(); return kExitOK; }
    if (a == "--page") {
      long n;
      if (!value(v) || !LXCliParseInt(v, 0, 1 << 20, n)) return LXCliUsage("tags", "--page takes a page number");
      page = (int)n;
    }
    else if (a == "--set") {
      if (!value(v) || v.find('=') == std::string::npos) return LXCliUsage("tags", "--set takes TAG=VALUE");
      // Splits at the first '=', so the value may contain more of them: Artist=a=b stores "a=b".
      // Nothing after the sign gives an empty value.
      sets.emplace_back(v.substr(0, v.find('=')), v.substr(v.find('=') + 1));
    } else if (a == "--delete") { if (!value(v)) return LXCliUsage("tags", "--delete takes a tag"); dels.push_back(v); }
    else if (a == "-o") { if (!value(out)) return LXCliUsage("tags", "-o takes a file"); }
    else if (!a.empty() && a[0] == '-') return LXCliUsage("tags", "unknown option " + a);
    else if (file.empty()) file = a;
    else return LXCliUsage("tags", "one file at a time");
  }
  if (file.empty()) return LXCliUsage("tags", "no file given");
  // Every tag and value is checked before the file is read.
  for (auto& d : dels) {
    int type;
    if (tagCode(d, type) < 0) return LXCliUsage("tags", "unknown tag " + d);
  }
  for (auto& [tag, val] : sets) {
    int type;
    if (tagCode(tag, type) < 0) return LXCliUsage("tags", "unknown tag " + tag);
    std::string why;
    if (!valueFits(type, val, why)) return LXCliUsage("tags", tag + ": " + why);
  }
  // Editors of the same file take turns, so that neither loses the other's change.
  TLXEditLock lock;
  std::string lockWhy;
  // Needed only when the file itself will be changed. It must come before ReadFile, or another
  // editor could change the file between the reading and the writing.
  if ((!sets.empty() || !dels.empty()) && out.empty() && !lock.Acquire(file, 60, &lockWhy)) {
    LXCliReport(file, lockWhy);
    return kExitFailed;
  }
  TLXTIFFHandler h;
  try {
    // The reader has two ways to fail, a false result and an exception, and both end as a report
    // and a failed exit code.
    if (!h.ReadFile(file)) { LXCliReport(file, "not a TIFF file"); return kExitFailed; }
  } catch (const ELXException& e) {
    LXCliReport(file, e.what());
    return kExitFailed;
  }
  // The page number can be checked only now, since the number of pages is known only once the file
  // has been read.
  if (page < 0 || page >= h.PageCount()) { LXCliReport(file, "no page " + std::to_string(page)); return kExitFailed; }
  if (sets.empty() && dels.empty()) {
    // "II" and "MM" are the TIFF byte order marks for little-endian and big-endian.
    std::printf("%s: page %d of %d, %s\n", file.c_str(), page, h.PageCount(), h.LittleEndian() ? "II" : "MM");
    for (int i = 0; i < h.GetTagsCount(page); ++i) {
      const int code = h.GetTagCode(page, i);
      std::printf("  %5d %-28s %-9s %6d  %s\n", code, TLXTIFFHandler::GetTagDescription(code).c_str(),
                  typeName(h.GetTagType(page, i)), h.GetTagLength(page, i), preview(h, page, i).c_str());
    }
    return kExitOK;
  }
  // Deletions come before the new values, whatever their order on the command line. A tag named in
  // both therefore ends up with the value from --set.
  for (auto& d : dels) {
    int type;
    const int code = tagCode(d, type);
    if (code < 0) return LXCliUsage("tags", "unknown tag " + d);
    const int i = h.FindTag(page, code);
    // A tag that the page does not have is passed over, so deleting it is not an error.
    if (i >= 0) h.DeleteTag(page, i);
  }
  for (auto& [tag, val] : sets) {
    int type;
    const int code = tagCode(tag, type);
    if (code < 0) return LXCliUsage("tags", "unknown tag " + tag);
    char* end = nullptr;
    const long long iv = std::strtoll(val.c_str(), &end, 10);
    const bool isInt = !val.empty() && end && *end == 0;
    double dv = 0;
    bool isNum = false;
    if (!isInt) {
      // A fraction becomes a quotient: 300/2 gives 150. With a zero denominator the text does not
      // count as a number, and this also catches words with a slash such as "n/a", since atof
      // gives 0 for them.
      if (auto slash = val.find('/'); slash != std::string::npos) {
        const double n = std::atof(val.substr(0, slash).c_str()), d = std::atof(val.substr(slash + 1).c_str());
        if (d != 0) { dv = n / d; isNum = true; }
      } else {
        dv = std::strtod(val.c_str(), &end);
        isNum = !val.empty() && end && *end == 0;
      }
    }
    // Text tags come first, so Software=2024 stays text. For a tag of unknown type the value
    // decides: words become text, 1.5 a RATIONAL, 300 a SHORT, and 70000 a LONG because it does
    // not fit in 16 bits. A known integer tag given something else falls through to the usage
    // error.
    if (type == ttAscii || (type == 0 && !isInt && !isNum)) h.SetValue(page, code, val);
    else if (type == ttRational || (type == 0 && isNum)) h.SetValue(page, code, ttRational, isInt ? (double)iv : dv);
    else if (isInt) h.SetValue(page, code, type ? type : (iv >= 0 && iv < 65536 ? ttShort : ttLong), (int64_t)iv);
    else return LXCliUsage("tags", tag + " takes a number");
  }
  std::string why;
  // The first point at which anything reaches the disk, with all the changes together.
  if (!h.WriteFile(out.empty() ? file : out, -1, &why)) { LXCliReport(out.empty() ? file : out, why); return kExitFailed; }
  return kExitOK;
}
