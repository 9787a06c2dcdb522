// The parts of TIOParams that need the I/O layer: header-only reading and the format text.
#include "io/lumivex_io.h"

// Reads image parameters through a temporary TLumivexIO and describes the file type as text. The
// Read overloads differ only in the call they hand to readThrough, which lends the object's
// settings to the temporary engine, runs the call and takes the parameters back. FileTypeStr then
// works from the stored fields alone and reads no file.
template <class F>
static bool readThrough(TIOParams& self, F&& how) {
  TLumivexIO io;
  // Seeding the engine first lets settings made before the call take part in the read, and keeps
  // fields it does not touch from falling back to defaults.
  io.Params().Assign(self);
  const bool ok = how(io);
  // Copied back even when the read failed, so after false the object holds whatever the engine's
  // parameters were at that point.
  self.Assign(io.Params());
  return ok;
}

bool TIOParams::Read(const std::string& fileName, TIOFileType format) {
  return readThrough(*this, [&](TLumivexIO& io) { return io.ParamsFromFile(fileName, format); });
}
bool TIOParams::Read(const std::string& fileName, bool useExtension) {
  return readThrough(*this, [&](TLumivexIO& io) { return io.ParamsFromFile(fileName, useExtension); });
}
bool TIOParams::Read(TLXStream& stream, TIOFileType format) {
  return readThrough(*this, [&](TLumivexIO& io) { return io.ParamsFromStream(stream, format); });
}
bool TIOParams::Read(const void* buffer, int64_t size, TIOFileType format) {
  return readThrough(*this, [&](TLumivexIO& io) { return io.ParamsFromBuffer(buffer, size, format); });
}

std::string TIOParams::FileTypeStr() const {
  // An unregistered file type gives an empty string.
  auto e = FormatInfoById(FileType);
  if (!e) return {};
  std::string detail;
  auto pick = [&](const TIOParams& d) {
    switch (d.FileType) {
      case fmtTIFF:
        {
          static const char* names[] = {"Uncompressed", "Huffman", "Group 3 Fax", "Group 3 Fax 2D", "Group 4 Fax", "LZW",
                                        "Jpeg v5", "Jpeg", "PackBits RLE", "ZIP", "Deflate"};
          const int c = (int)d.TIFF_Compression;
          // The table is indexed by the enum's value, so its order must follow the enum. A value
          // outside it leaves the detail empty.
          if (c >= 0 && c < (int)std::size(names)) detail = names[c];
        }
        break;
      case fmtGIF:
        if (d.GIF_Interlaced) detail = "Interlaced";
        break;
      case fmtPNG:
        if (d.PNG_Interlaced) detail = "Interlaced";
        break;
      case fmtJPEG:
        {
          // Value 0 has an empty name and so adds no detail.
          static const char* names[] = {"", "Gray Scale", "YCbCr", "CMYK", "YCbCrK"};
          const int c = (int)d.JPEG_ColorSpace;
          if (c >= 0 && c < (int)std::size(names)) detail = names[c];
        }
        break;
      case fmtBMP: {
        static const char* names[] = {"v1", "v3", "OS/2 v1", "OS/2 v2", "v3", "v4", "v5"};
        const int v = (int)d.BMP_Version;
        if (v >= 0 && v < (int)std::size(names)) detail = names[v];
        break;
      }
      case fmtJP2: case fmtJ2K:
        {
          static const char* names[] = {"Gray Scale", "RGB", "YCbCr"};
          const int c = (int)d.J2000_ColorSpace;
          if (c >= 0 && c < (int)std::size(names)) detail = names[c];
        }
        break;
      case fmtRAW: {
        std::string cam = d.RAW_Camera;
        while (!cam.empty() && cam.back() == ' ') cam.pop_back();
        while (!cam.empty() && cam.front() == ' ') cam.erase(0, 1);
        // A camera name longer than 15 characters after trimming is left out entirely, not
        // shortened.
        if (cam.size() <= 15) detail = cam;
        break;
      }
      default: break;
    }
  };
  pick(*this);
  // Only the first extension is shown: "tif;tiff" gives "tif". Without a semicolon, find returns
  // npos and substr keeps the whole text.
  std::string ext = e->Extensions.substr(0, e->Extensions.find(';'));
  return detail.empty() ? e->FullName + " (" + ext + ")" : e->FullName + " (" + ext + " " + detail + ")";
}
