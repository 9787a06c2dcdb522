#pragma once
// TLXIniFile: a Windows-style INI file kept in memory and saved in one piece.
//
// Section and key names are kept exactly as written ("Main Form", keys "1", "2", ...), are
// compared without regard to ASCII case, and keep their order. Values are the raw text after
// the first '=' (trimmed, one pair of surrounding double quotes removed); there are no escapes
// and no line-length limit, so paths with ',', ';', '#', '=' or backslashes survive. Comments
// (';' or '#' at line start) and blank lines are kept when the file is saved again.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TLXIniFile {
public:
  TLXIniFile() = default;
  // Reads fileName when it exists; a missing or unreadable file gives an empty INI.
  explicit TLXIniFile(std::string fileName);

  const std::string& FileName() const { return fFileName; }
  // Re-reads the file; false when it exists but cannot be read (the contents are then empty).
  bool Load();
  // Replaces the contents by the parse of text (UTF-8, optional BOM, LF or CRLF).
  void SetText(std::string_view text);
  // The file text as UpdateFile writes it (LF line ends, no BOM).
  std::string Text() const;

  std::string ReadString(std::string_view section, std::string_view key, std::string_view def = {}) const;
  // Decimal with optional sign, or hexadecimal with "0x" or "$"; anything else gives def.
  int ReadInteger(std::string_view section, std::string_view key, int def) const;
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;

  // Returns false (and changes nothing) when the value holds CR or LF, or when the section or
  // key name cannot be written as a line of an INI file.
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);
  bool WriteInteger(std::string_view section, std::string_view key, int value);
  bool WriteBool(std::string_view section, std::string_view key, bool value);

  void EraseSection(std::string_view section);
  void DeleteKey(std::string_view section, std::string_view key);
  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  std::vector<std::string> ReadSections() const;
  std::vector<std::string> ReadSection(std::string_view section) const;  // keys in file order

  // Writes the file through a temporary file in the same folder and a rename, so an
  // interrupted save never leaves a truncated file. On failure returns false and, when
  // error is given, says why; the previous file is untouched.
  bool UpdateFile(std::string* error = nullptr) const;

  static bool ValidSectionName(std::string_view name);
  static bool ValidKeyName(std::string_view name);

private:
  struct Line {
    bool isValue = false;  // key=value; otherwise a comment, blank or unparsed line kept raw
    std::string key, value, raw;
  };
  struct Section {
    std::string name;
    bool hasHeader = true;  // false for lines before the first header
    std::vector<Line> lines;
  };
  const Section* FindSection(std::string_view name) const;
  Section* FindSection(std::string_view name);
  static const Line* FindKey(const Section& s, std::string_view key);

  std::string fFileName;
  std::vector<Section> fSections;
};
