/*
 * Parses INI text into sections of lines, answers lookups and edits on that list, and writes it
 * back out. Load and SetText replace the whole list. Reads and writes by key go through
 * FindSection and FindKey, which return the first match, so a repeated section or key is hidden
 * behind the earlier one. Lines that are not key=value keep their raw text and come out in place.
 * Edits stay in memory until UpdateFile is called.
 */
#include "platform/ini.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// CR and LF are left out: SetText splits lines itself, and HasLineBreak guards names and values on
// writing.
constexpr std::string_view kBlanks = " \t\v\f";

std::string_view Trim(std::string_view s) {
  size_t b = s.find_first_not_of(kBlanks);
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(kBlanks);
  return s.substr(b, e - b + 1);
}

// Folds only A to Z, so the result does not depend on the locale, and the bytes of non-ASCII
// letters must match exactly.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
    if (x >= 'A' && x <= 'Z') x = (unsigned char)(x + 32);
    if (y >= 'A' && y <= 'Z') y = (unsigned char)(y + 32);
    if (x != y) return false;
  }
  return true;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Raw value text after '=' -> stored value.
std::string DecodeValue(std::string_view raw) {
  std::string_view v = Trim(raw);
  // One pair of quotes is removed and blanks inside it stay; a lone quote is too short to be a
  // pair and is kept.
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return std::string(v);
}

// Stored value -> text after '='. Quoting keeps blanks at either end, and a value that is
// itself quoted, through the trimming and unquoting of DecodeValue.
std::string EncodeValue(std::string_view v) {
  if (v.empty()) return {};
  bool edgeBlank = kBlanks.find(v.front()) != std::string_view::npos ||
                   kBlanks.find(v.back()) != std::string_view::npos;
  // A value that is "x" including its quotes is written as ""x"", so that reading strips the added
  // pair and gives back the original.
  bool quoted = v.size() >= 2 && v.front() == '"' && v.back() == '"';
  std::string out;
  if (!edgeBlank && !quoted) return out.assign(v);
  out.reserve(v.size() + 2);
  out.push_back('"');
  out.append(v);
  out.push_back('"');
  return out;
}

// Takes an optional sign, then a base prefix, then digits that must fill the rest of the text:
// "-$10" gives -16, while "12px" and "0x" fail. out is written only on success.
bool ParseInteger(std::string_view s, int& out) {
  s = Trim(s);
  bool neg = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    neg = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s.front() == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return false;
  int64_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * base + d;
    // Stopping here keeps v from overflowing however long the text is. With a 32-bit int,
    // 2147483648 still passes, because a minus sign makes it the valid minimum; the range test
    // below rejects it without one.
    if (v > int64_t(std::numeric_limits<int>::max()) + 1) return false;
  }
  if (neg) v = -v;
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
  out = int(v);
  return true;
}

}  // namespace

TLXIniFile::TLXIniFile(std::string fileName) : fFileName(std::move(fileName)) { Load(); }

bool TLXIniFile::Load() {
  fSections.clear();
  if (fFileName.empty()) return true;
  std::ifstream in(fFileName, std::ios::binary);
  if (!in) return errno == ENOENT;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return false;
  SetText(ss.str());
  return true;
}

void TLXIniFile::SetText(std::string_view text) {
  fSections.clear();
  // A UTF-8 byte order mark would otherwise become part of the first line and hide a leading '['.
  if (text.size() >= 3 && (unsigned char)text[0] == 0xEF && (unsigned char)text[1] == 0xBB &&
      (unsigned char)text[2] == 0xBF)
    text.remove_prefix(3);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    std::string_view t = Trim(line);
    if (!t.empty() && t.front() == '[') {
      size_t close = t.find(']');
      // Text after ']' is dropped, and a header lacking ']' takes the rest of the line as its
      // name.
      std::string_view name = t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
      fSections.push_back(Section{std::string(Trim(name)), true, {}});
      continue;
    }
    // Lines ahead of the first header need a home: a section without header, which the name
    // lookups skip.
    if (fSections.empty()) fSections.push_back(Section{{}, false, {}});
    Line l;
    // The first '=' splits the line, so later ones belong to the value: "a=b=c" gives key a and
    // value b=c.
    size_t eq = t.find('=');
    if (!t.empty() && t.front() != ';' && t.front() != '#' && eq != std::string_view::npos &&
        !Trim(t.substr(0, eq)).empty()) {
      l.isValue = true;
      l.key = std::string(Trim(t.substr(0, eq)));
      l.value = DecodeValue(t.substr(eq + 1));
    } else {
      // Keeps the untrimmed line, so an indented comment comes back with its indent.
      l.raw = std::string(line);
    }
    fSections.back().lines.push_back(std::move(l));
  }
}

std::string TLXIniFile::Text() const {
  std::string out;
  for (const Section& s : fSections) {
    if (s.hasHeader) out += "[" + s.name + "]\n";
    for (const Line& l : s.lines) {
      // Value lines are rebuilt, so "key = 1" is written as "key=1".
      if (l.isValue) out += l.key + "=" + EncodeValue(l.value) + "\n";
      else out += l.raw + "\n";
    }
  }
  return out;
}

const TLXIniFile::Section* TLXIniFile::FindSection(std::string_view name) const {
  name = Trim(name);
  for (const Section& s : fSections)
    if (s.hasHeader && SameText(s.name, name)) return &s;
  return nullptr;
}

TLXIniFile::Section* TLXIniFile::FindSection(std::string_view name) {
  return const_cast<Section*>(static_cast<const TLXIniFile*>(this)->FindSection(name));
}

const TLXIniFile::Line* TLXIniFile::FindKey(const Section& s, std::string_view key) {
  key = Trim(key);
  for (const Line& l : s.lines)
    if (l.isValue && SameText(l.key, key)) return &l;
  return nullptr;
}

std::string TLXIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
  const Section* s = FindSection(section);
  const Line* l = s ? FindKey(*s, key) : nullptr;
  return l ? l->value : std::string(def);
}

int TLXIniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
  const Section* s = FindSection(section);
  const Line* l = s ? FindKey(*s, key) : nullptr;
  int v;
  return l && ParseInteger(l->value, v) ? v : def;
}

bool TLXIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  // Any non-zero number is true; a word such as "yes" does not parse and gives def.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TLXIniFile::ValidSectionName(std::string_view name) {
  // Names must survive being written and parsed again: outer blanks would be trimmed, and ']'
  // would end the header early.
  return !name.empty() && Trim(name) == name && !HasLineBreak(name) && name.find(']') == std::string_view::npos;
}

bool TLXIniFile::ValidKeyName(std::string_view name) {
  // A leading '[', ';' or '#' would make the written line read back as a header or a comment.
  return !name.empty() && Trim(name) == name && !HasLineBreak(name) && name.find('=') == std::string_view::npos &&
         name.front() != '[' && name.front() != ';' && name.front() != '#';
}

bool TLXIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  if (!ValidSectionName(section) || !ValidKeyName(key) || HasLineBreak(value)) return false;
  Section* s = FindSection(section);
  if (!s) {
    // Keep a blank line between sections, as hand-written files usually have.
    if (!fSections.empty()) {
      auto& prev = fSections.back();
      bool blank = !prev.lines.empty() && !prev.lines.back().isValue && Trim(prev.lines.back().raw).empty();
      if (!blank && (prev.hasHeader || !prev.lines.empty())) prev.lines.push_back(Line{});
    }
    fSections.push_back(Section{std::string(section), true, {}});
    // push_back may move the sections, so s is taken only after it.
    s = &fSections.back();
  }
  Line* l = const_cast<Line*>(FindKey(*s, key));
  if (l) {
    l->value = std::string(value);
    return true;
  }
  Line nl;
  nl.isValue = true;
  nl.key = std::string(key);
  nl.value = std::string(value);
  // A new key goes after the section's last key; in a section without keys, before its
  // trailing blank lines (those separate it from the next section).
  auto it = s->lines.end();
  while (it != s->lines.begin() && !(it - 1)->isValue) --it;
  // Reached when the section has no key. Its lines are then all raw, so testing raw is enough.
  // With a comment followed by one blank line, the new key lands between them.
  if (it == s->lines.begin()) {
    it = s->lines.end();
    while (it != s->lines.begin() && Trim((it - 1)->raw).empty()) --it;
  }
  s->lines.insert(it, std::move(nl));
  return true;
}

bool TLXIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  return WriteString(section, key, std::to_string(value));
}

bool TLXIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

void TLXIniFile::EraseSection(std::string_view section) {
  section = Trim(section);
  // Removes every section of that name; taking just the first would uncover a later duplicate.
  std::erase_if(fSections, [&](const Section& s) { return s.hasHeader && SameText(s.name, section); });
}

void TLXIniFile::DeleteKey(std::string_view section, std::string_view key) {
  Section* s = FindSection(section);
  if (!s) return;
  key = Trim(key);
  // All duplicates in the section go, or the next one would become the value that reads find.
  std::erase_if(s->lines, [&](const Line& l) { return l.isValue && SameText(l.key, key); });
}

bool TLXIniFile::SectionExists(std::string_view section) const { return FindSection(section) != nullptr; }

bool TLXIniFile::ValueExists(std::string_view section, std::string_view key) const {
  const Section* s = FindSection(section);
  return s && FindKey(*s, key);
}

std::vector<std::string> TLXIniFile::ReadSections() const {
  std::vector<std::string> names;
  for (const Section& s : fSections)
    if (s.hasHeader) names.push_back(s.name);
  return names;
}

std::vector<std::string> TLXIniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> keys;
  if (const Section* s = FindSection(section))
    for (const Line& l : s->lines)
      if (l.isValue) keys.push_back(l.key);
  return keys;
}

bool TLXIniFile::UpdateFile(std::string* error) const {
  namespace fs = std::filesystem;
  auto fail = [&](const std::string& what) {
    if (error) *error = what;
    return false;
  };
  if (fFileName.empty()) return fail("no file name");
  std::error_code ec;
  fs::path target(fFileName);
  // Replace what a symbolic link points at, not the link itself.
  if (fs::is_symlink(target, ec)) {
    fs::path real = fs::canonical(target, ec);
    if (!ec) target = real;
  }
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  // The temporary file has to sit beside the target, since rename cannot cross file systems.
  std::string tmpl = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return fail(std::string("cannot create a file in ") + dir.string() + ": " + std::strerror(errno));

  struct stat st;
  // mkostemp creates the file with mode 0600, so an existing target's permission bits are carried
  // over.
  if (::stat(target.c_str(), &st) == 0) (void)fchmod(fd, st.st_mode & 07777);

  const std::string text = Text();
  const char* p = text.data();
  size_t left = text.size();
  int err = 0;
  // write may take fewer bytes than asked, so p and left advance by what was taken; an interrupted
  // call is repeated.
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    p += n;
    left -= size_t(n);
  }
  // The data is forced to disk before the rename, so that after a crash the name does not lead to
  // a file whose contents never arrived.
  if (!err && ::fsync(fd) != 0) err = errno;
  // The first error is kept for the message, and any error blocks the rename, leaving the target
  // as it was.
  if (::close(fd) != 0 && !err) err = errno;
  if (!err && std::rename(name.data(), target.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(name.data());
    return fail("cannot write " + target.string() + ": " + std::strerror(err));
  }
  return true;
}
