/*
 * Exercises the INI reader and writer both in memory, through SetText and Text, and on disk,
 * through a file name and UpdateFile. Writes change only the object until UpdateFile is called, so
 * the disk tests save first and then check with a new object or with the raw bytes. Together they
 * pin down the text format: names match without regard to case, order and comments survive, and an
 * entry that could not be read back is refused.
 */
#include "platform/ini.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Owns one temporary folder; the destructor removes it with its contents, also when a failed
// ASSERT leaves the test early.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string t = (fs::temp_directory_path() / "lxini-XXXXXX").string();
    path = mkdtemp(t.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

}  // namespace

// Values that other INI readers mangle must come back exactly, through the file.
TEST(IniFile, ValuesRoundTripThroughTheFile) {
  // 6 + 300 + 8 = 314 characters, more than a 256-byte line buffer would hold.
  const std::string longPath = "/data/" + std::string(300, 'x') + "/end.tif";
  const struct { const char* what; std::string value; } cases[] = {
      {"spaces", "/home/u/a b/pic 1.tif"},
      {"comma", "/home/u/a b/pic,1.tif"},
      {"semicolon", "/data/x;y.tif"},
      {"blank semicolon", "/data/x ;y.tif"},
      {"hash", "/data/#1/x.png"},
      {"equals", "/data/a=b/c==d.png"},
      {"backslashes", "C:\\Users\\u\\x.png"},
      {"leading and trailing blanks", "  /data/padded.png  "},
      {"tab at the end", "/data/tab.png\t"},
      {"quoted", "\"/data/quoted.png\""},
      {"single quote char", "\""},
      {"non-ASCII", "/home/u/Bilder/Äpfel – 東京.jpg"},
      {"long", longPath},
      {"empty", ""},
  };
  TempDir dir;
  const fs::path file = dir.path / "t.ini";
  {
    // The writing object lives in its own scope, so the values checked below can only come from
    // the file.
    TLXIniFile ini(file.string());
    int i = 1;
    for (const auto& c : cases) EXPECT_TRUE(ini.WriteString("Values", std::to_string(i++), c.value)) << c.what;
    ASSERT_TRUE(ini.UpdateFile());
  }
  TLXIniFile ini(file.string());
  int i = 1;
  // The default "?" tells a lost key from the "empty" case, whose stored value is itself an empty
  // string.
  for (const auto& c : cases) EXPECT_EQ(ini.ReadString("Values", std::to_string(i++), "?"), c.value) << c.what;
}

TEST(IniFile, NamesAreVerbatimAndOrderIsKept) {
  TLXIniFile ini;
  ini.WriteInteger("Main Form", "Width", 995);
  for (int k = 1; k <= 12; ++k) ini.WriteString("MostRecentFiles", std::to_string(k), "f" + std::to_string(k));
  ini.WriteInteger("Main Form", "Height", 657);
  const std::string text = ini.Text();
  // Height was written after the MostRecentFiles keys, yet it must join Width in the existing
  // section instead of opening a second one.
  EXPECT_EQ(text.find("[Main Form]\nWidth=995\nHeight=657\n"), 0u) << text;
  // Numeric keys stay in insertion order: 1, 2, ..., 10, 11, 12, not 1, 10, 11, 12, 2.
  const size_t k2 = text.find("\n2=f2\n"), k10 = text.find("\n10=f10\n");
  ASSERT_NE(k2, std::string::npos);
  // A missing key gives npos, the largest size_t, which would let the comparison below pass by
  // mistake.
  ASSERT_NE(k10, std::string::npos);
  EXPECT_LT(k2, k10);
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Main Form", "MostRecentFiles"}));
  auto keys = ini.ReadSection("MostRecentFiles");
  ASSERT_EQ(keys.size(), 12u);
  for (int k = 1; k <= 12; ++k) EXPECT_EQ(keys[k - 1], std::to_string(k));
}

TEST(IniFile, ParsesHandWrittenFiles) {
  TLXIniFile ini;
  // The text mixes a byte order mark, CRLF and LF line ends, stray blanks, comments and malformed
  // entries; the checks below take up these rules one by one.
  ini.SetText(
      "\xEF\xBB\xBF; written by hand\r\n"
      "[ Main Form ]\r\n"
      "  Width = 1024  \r\n"
      "HEIGHT=700\r\n"
      "# a comment=not a key\r\n"
      "Left=\"  12\"\r\n"
      "Top=0x20\r\n"
      "State=$2\r\n"
      "Bad=12abc\r\n"
      "Big=99999999999\r\n"
      "\r\n"
      "[mostrecentfiles]\n"
      "1=/a.png\n"
      "1=/shadowed.png\n"
      "no equals sign here\n"
      "2 = /b b.png\n");
  // Section and key are found in another case than written, and the blanks inside the brackets and
  // around the equals sign do not count.
  EXPECT_EQ(ini.ReadInteger("main form", "width", 0), 1024);
  EXPECT_EQ(ini.ReadInteger("Main Form", "Height", 0), 700);
  // Quotes keep the leading blanks of a string, while reading the same value as an integer skips
  // them and gives 12.
  EXPECT_EQ(ini.ReadString("Main Form", "Left"), "  12");
  EXPECT_EQ(ini.ReadInteger("Main Form", "Left", -1), 12);
  // Hexadecimal is accepted with either prefix: 0x20 is 2 * 16 = 32.
  EXPECT_EQ(ini.ReadInteger("Main Form", "Top", 0), 32);
  EXPECT_EQ(ini.ReadInteger("Main Form", "State", 0), 2);
  // A number must be valid as a whole: 12abc is not cut to 12, and 99999999999 exceeds the largest
  // 32-bit int, 2147483647. Both give the caller's default.
  EXPECT_EQ(ini.ReadInteger("Main Form", "Bad", -7), -7);
  EXPECT_EQ(ini.ReadInteger("Main Form", "Big", -7), -7);
  EXPECT_FALSE(ini.ValueExists("Main Form", "# a comment"));
  // With duplicate keys the first one wins.
  EXPECT_EQ(ini.ReadString("MostRecentFiles", "1"), "/a.png");
  EXPECT_EQ(ini.ReadString("MostRecentFiles", "2"), "/b b.png");
  EXPECT_EQ(ini.ReadString("MostRecentFiles", "3", "none"), "none");
  EXPECT_EQ(ini.ReadString("Nowhere", "1", "none"), "none");
  // Saving keeps the comments and the names as written.
  const std::string text = ini.Text();
  // Saving does normalise a little: CRLF becomes LF and the blanks inside the header brackets go.
  EXPECT_NE(text.find("; written by hand\n[Main Form]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("# a comment=not a key\n"), std::string::npos);
  EXPECT_NE(text.find("[mostrecentfiles]\n"), std::string::npos);
}

TEST(IniFile, RefusesWhatCannotBeWrittenAsOneLine) {
  TLXIniFile ini;
  // Each refused form would read back as something else. A line break splits the entry in two, an
  // equals sign moves the end of the key, a leading blank is trimmed, and a leading [ or ; turns
  // the line into a header or a comment.
  EXPECT_FALSE(ini.WriteString("S", "1", "/a\nb.png"));
  EXPECT_FALSE(ini.WriteString("S", "1", "/a\rb.png"));
  EXPECT_FALSE(ini.WriteString("S", "a=b", "v"));
  EXPECT_FALSE(ini.WriteString("S", " k", "v"));
  EXPECT_FALSE(ini.WriteString("S", "[k", "v"));
  EXPECT_FALSE(ini.WriteString("S", ";k", "v"));
  EXPECT_FALSE(ini.WriteString("S", "", "v"));
  EXPECT_FALSE(ini.WriteString("S]", "k", "v"));
  EXPECT_FALSE(ini.WriteString("", "k", "v"));
  // A refused write must not leave an empty section S behind.
  EXPECT_TRUE(ini.Text().empty());
  EXPECT_TRUE(ini.WriteString("S", "k", "v"));
  EXPECT_FALSE(ini.WriteString("S", "k", "x\ny"));
  // A refused overwrite keeps the old value.
  EXPECT_EQ(ini.ReadString("S", "k"), "v");
}

TEST(IniFile, EraseSectionAndDeleteKey) {
  TLXIniFile ini;
  ini.SetText("[A]\nx=1\n\n[List]\n1=a\n2=b\n3=c\n\n[B]\ny=2\n");
  ini.EraseSection("list");
  EXPECT_FALSE(ini.SectionExists("List"));
  EXPECT_EQ(ini.ReadString("B", "y"), "2");
  ini.WriteString("List", "1", "z");
  // The erased section has lost its place, so writing to List again appends it after B.
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"A", "B", "List"}));
  EXPECT_EQ(ini.Text(), "[A]\nx=1\n\n[B]\ny=2\n\n[List]\n1=z\n");
  ini.DeleteKey("A", "X");
  EXPECT_FALSE(ini.ValueExists("A", "x"));
  // Deleting the last key leaves the header of A in place, so the new key lands there and not in a
  // section at the end.
  ini.WriteString("A", "n", "1");
  EXPECT_EQ(ini.Text(), "[A]\nn=1\n\n[B]\ny=2\n\n[List]\n1=z\n");
}

TEST(IniFile, MissingAndPartialFiles) {
  TempDir dir;
  TLXIniFile missing((dir.path / "none.ini").string());
  // A missing file is not an error: the object starts empty and reads give their defaults.
  EXPECT_TRUE(missing.ReadSections().empty());
  EXPECT_EQ(missing.ReadInteger("Main Form", "Width", 995), 995);

  // A file cut off in the middle of a line.
  WriteAll(dir.path / "cut.ini", "[Main Form]\nWidth=800\nHeig");
  TLXIniFile cut((dir.path / "cut.ini").string());
  EXPECT_EQ(cut.ReadInteger("Main Form", "Width", 0), 800);
  // The cut line "Heig" has no equals sign, so it defines no key and the default applies.
  EXPECT_EQ(cut.ReadInteger("Main Form", "Height", 657), 657);

  // Binary garbage parses to something without crashing.
  std::string junk;
  // 131 is odd, so the low byte runs through all 256 values in every 256 steps; 4096 bytes hold
  // each value 16 times, among them NUL, brackets and line ends.
  for (int i = 0; i < 4096; ++i) junk += char((i * 131 + 7) & 0xFF);
  TLXIniFile g;
  g.SetText(junk);
  (void)g.Text();
}

TEST(IniFile, UpdateFileReplacesAtomically) {
  TempDir dir;
  const fs::path file = dir.path / "s.ini";
  WriteAll(file, "[Old]\nk=v\n");
  ::chmod(file.c_str(), 0640);
  TLXIniFile ini(file.string());
  ini.WriteString("New", "k", "w");
  ASSERT_TRUE(ini.UpdateFile());
  EXPECT_EQ(ReadAll(file), "[Old]\nk=v\n\n[New]\nk=w\n");
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The saved file must keep the permissions of the one it replaces, not take those of a newly
  // created file.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Only the file itself is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);

  // A save that cannot complete (the name is taken by a folder) reports it and leaves nothing behind.
  fs::create_directory(dir.path / "taken.ini");
  TLXIniFile blocked((dir.path / "taken.ini").string());
  blocked.WriteString("A", "b", "c");
  std::string err;
  EXPECT_FALSE(blocked.UpdateFile(&err));
  EXPECT_FALSE(err.empty());
  EXPECT_TRUE(fs::is_directory(dir.path / "taken.ini"));
  // The two entries are s.ini and the folder taken.ini; a third would be a leftover temporary
  // file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2);

  // A save into a folder that does not exist fails cleanly.
  TLXIniFile nowhere((dir.path / "no" / "such" / "x.ini").string());
  nowhere.WriteString("A", "b", "c");
  // UpdateFile does not create missing parent folders; the caller has to do that first.
  EXPECT_FALSE(nowhere.UpdateFile(&err));
}

TEST(IniFile, UpdateFileWritesThroughSymlinks) {
  TempDir dir;
  WriteAll(dir.path / "real.ini", "[A]\nx=1\n");
  fs::create_symlink(dir.path / "real.ini", dir.path / "link.ini");
  TLXIniFile ini((dir.path / "link.ini").string());
  EXPECT_EQ(ini.ReadString("A", "x"), "1");
  ini.WriteString("A", "x", "2");
  ASSERT_TRUE(ini.UpdateFile());
  // Replacing the link by name would turn it into a regular file and leave x=1 in real.ini, so the
  // save has to follow it to its target.
  EXPECT_TRUE(fs::is_symlink(dir.path / "link.ini"));
  EXPECT_EQ(ReadAll(dir.path / "real.ini"), "[A]\nx=2\n");
}
