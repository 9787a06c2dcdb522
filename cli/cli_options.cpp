/*
 * Holds three tables, of format options, compression describers and detail listers, filled by the
 * LXCliAdd functions and read by the lookups. Filling has to be finished before a lookup's pointer
 * is kept, because growing the option vector can move its entries.
 */
#include "cli/cli_options.h"
#include <algorithm>
#include <cctype>
#include <map>

// Built on first use, since registrations run from static initialisers whose order across source
// files is not fixed.
static std::vector<TLXCliFormatOption>& options() {
  static std::vector<TLXCliFormatOption> v;
  return v;
}

static std::map<TIOFileType, TLXCliCompressionName>& describers() {
  static std::map<TIOFileType, TLXCliCompressionName> m;
  return m;
}

int LXCliAddFormatOption(TLXCliFormatOption option) {
  options().push_back(std::move(option));
  return (int)options().size();
}

const std::vector<TLXCliFormatOption>& LXCliFormatOptions() { return options(); }

const TLXCliFormatOption* LXCliFindFormatOption(const std::string& name, TIOFileType fmt) {
  // A format's own entry wins over an entry for all formats.
  const TLXCliFormatOption* general = nullptr;
  for (auto& o : options()) {
    if (o.Name != name) continue;
    // A general entry is only remembered while the search goes on, so registration order cannot
    // hide a specific one.
    if (o.Formats.empty()) general = &o;
    else if (std::find(o.Formats.begin(), o.Formats.end(), fmt) != o.Formats.end()) return &o;
  }
  return general;
}

bool LXCliIsFormatOption(const std::string& name) {
  return std::any_of(options().begin(), options().end(), [&](auto& o) { return o.Name == name; });
}

bool LXCliIsFormatSwitch(const std::string& name) {
  bool any = false;
  for (auto& o : options())
    if (o.Name == name) {
      // One entry that takes a value settles it for the whole name.
      if (o.TakesValue) return false;
      any = true;
    }
  return any;
}

int LXCliAddCompressionName(TIOFileType fmt, TLXCliCompressionName describe) {
  // A second registration for the same format replaces the first.
  describers()[fmt] = std::move(describe);
  return (int)describers().size();
}

std::string LXCliCompressionOf(const TIOParams& p) {
  auto it = describers().find(p.FileType);
  return it == describers().end() ? std::string() : it->second(p);
}

static std::map<TIOFileType, TLXCliFormatDetails>& detailers() {
  static std::map<TIOFileType, TLXCliFormatDetails> m;
  return m;
}

int LXCliAddFormatDetails(TIOFileType fmt, TLXCliFormatDetails details) {
  detailers()[fmt] = std::move(details);
  return (int)detailers().size();
}

std::vector<std::pair<std::string, std::string>> LXCliDetailsOf(const TIOParams& p) {
  auto it = detailers().find(p.FileType);
  return it == detailers().end() ? std::vector<std::pair<std::string, std::string>>() : it->second(p);
}

bool LXCliIEquals(const std::string& a, const std::string& b) {
  // Comparing sizes first keeps std::equal from reading past the end of b.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower((unsigned char)x) == std::tolower((unsigned char)y); });
}
