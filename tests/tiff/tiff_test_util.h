#pragma once
// Helpers of the TIFF tests: temporary files, running the oracle tools, comparing images.
#include "codecs/tiff/tiff_codec.h"
#include <string>
#include <vector>

struct TToolResult {
  int status = -1;
  std::string out, err;
};
// Runs a shell command, capturing stdout and stderr.
TToolResult RunTool(const std::string& cmd);
// A fresh temporary directory for one test (removed at exit).
std::string TestTempDir();
std::string CorpusTiff(const std::string& name);
std::string Fixtures(const std::string& script);
// Writes bmp (any format) as an 8-bit binary PPM.
bool WritePPM(TLXBitmap& bmp, const std::string& path);
// Decodes page `page` of a TIFF file with our codec.
bool DecodeFile(const std::string& path, int page, TLXBitmap& bmp, TIOParams* params = nullptr, std::string* error = nullptr);
// compare -metric AE (with -fuzz) of two image files: the number of differing pixels, or -1.
double CompareAE(const std::string& a, const std::string& b, const std::string& fuzz = "0");
double ComparePSNR(const std::string& a, const std::string& b);
bool Exists(const std::string& path);
