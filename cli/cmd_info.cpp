// lumivex info: format and per-frame properties of image files.
#include "cli/cli_common.h"
#include "cli/cli_options.h"
#include <cstdio>
#include <iostream>
#include "platform/utf.h"
#include <nlohmann/json.hpp>

namespace {

// Video frames are read through the multi-image engine, not the registry, so their name comes
// from their codec entry.
std::string formatName(const TIOParams& p, bool full) {
  // The full form asks the parameters for their own text, and the short form takes the registry's
  // name, or nothing for an unregistered format. The codec's name is used only if that leaves the
  // text empty.
  std::string n = full ? p.FileTypeStr() : FormatInfoById(p.FileType) ? FormatInfoById(p.FileType)->FullName : "";
  if (const TLXCodec* c = LXFindCodec(p.FileType); n.empty() && c) n = c->Name;
  return n;
}

// Holds plain copies of a frame's values, because the TLumivexIO they come from lives only as long
// as one readFrame call. Without decoding, pixelFormat stays empty and alpha stays false, which
// then means "not looked at".
struct FrameInfo {
  int index = 0, width = 0, height = 0, bits = 0, samples = 0, dpiX = 0, dpiY = 0;
  std::string pixelFormat, compression;
  bool alpha = false;
};

// Shared by readFrame and the one-pass header path in LXCmdInfo, so both fill the same fields in
// the same way.
FrameInfo headerInfo(const TIOParams& p, int index) {
  FrameInfo fi;
  fi.index = index;
  fi.width = p.Width;
  fi.height = p.Height;
  fi.bits = p.BitsPerSample;
  fi.samples = p.SamplesPerPixel;
  fi.dpiX = p.DpiX;
  fi.dpiY = p.DpiY;
  fi.compression = LXCliCompressionOf(p);
  return fi;
}

// Reads one frame with an engine of its own, so no state carries over between frames. fi and
// params are written only on success, while result is set either way.
bool readFrame(const std::string& file, int index, bool headerOnly, FrameInfo& fi, TIOParams& params, std::string& why,
               TLXResult& result) {
  TLumivexIO io;
  const bool ok = headerOnly ? LXCliReadParams(io, file, index, why) : LXCliLoad(io, file, index, why);
  // Failures before the engine ran (no such file, no such frame) leave its kind at Ok.
  result = ok ? TLXResult::Ok : io.LastResult() == TLXResult::Ok ? TLXResult::Invalid : io.LastResult();
  if (!ok) return false;
  TIOParams& p = io.Params();
  TLXBitmap& b = io.Bitmap();
  fi = headerInfo(p, index);
  if (!headerOnly) {
    // After a decode the bitmap's own size replaces the header's, so the output describes the
    // pixels that were really produced.
    fi.width = b.Width();
    fi.height = b.Height();
    fi.pixelFormat = LXPixelFormatName(b.PixelFormat());
    fi.alpha = b.HasAlphaChannel();
  }
  params = p;
  return true;
}

// Text from files and file names need not be UTF-8 (Latin-1 DICOM names, a byte 0xFF in a file
// name): such text is taken as Latin-1, so the JSON stays valid and the text readable.
std::string asUtf8(const std::string& s) {
  if (LXIsValidUtf8(s)) return s;
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x80) {
      out += (char)c;
    } else {
      // Latin-1 byte values equal their Unicode code points, so each byte from 0x80 up becomes two
      // UTF-8 bytes. 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
      out += (char)(0xC0 | (c >> 6));
      out += (char)(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The indent of -1 keeps each object on one line, as the one-object-per-line output needs. The
// replace handler swaps invalid UTF-8 for a replacement character where dump would otherwise
// throw, which covers strings that did not pass through asUtf8.
std::string dumpJson(const nlohmann::ordered_json& j) {
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::vector<std::string> metadataKinds(const TIOParams& p) {
  static const std::pair<int, const char*> kinds[] = {
      {lxrAnnotations, "annotations"}, {lxrDicomTags, "dicom_tags"}, {lxrEXIF, "exif"}, {lxrICC, "icc"},
      {lxrIPTC, "iptc"}, {lxrJPEGMarkers, "jpeg_markers"}, {lxrXMP, "xmp"}, {lxrOtherTextMeta, "text"},
      {lxrOtherResources, "resources"}};
  std::vector<std::string> out;
  // One bit mask holds all the kinds present. The names come out in the order of the table, not in
  // the order of the file.
  const int have = p.ContainsInfo();
  for (auto& [bit, name] : kinds)
    if (have & bit) out.push_back(name);
  return out;
}

}  // namespace

// Describes each file in three steps: read the first wanted frame, gather the others, then print.
// Nothing is printed for a file until all its wanted frames are read, so a failure yields an error
// entry instead of half a description.
int LXCmdInfo(std::vector<std::string> args) {
  if (LXCliWantsHelp(args)) {
    std::cout << "Usage: lumivex info [--json] [--decode] [--frames LIST] FILE...\n"
                 "Prints the format and, for each frame, width, height, bits per sample, samples per pixel,\n"
                 "compression and resolution, from the headers. FILE may be a web address or '-'.\n"
                 "  --json         one JSON object per file per line\n"
                 "  --decode       decode the pixels too, to tell the pixel format and alpha\n"
                 "  --header-only  headers only (the default)\n"
                 "  --frames LIST  only these frames (e.g. 0,2-4)\n"
                 "  --timeout S, --max-download BYTES  limits for web addresses\n"
                 "  --max-memory MB  memory one image may take to load (default: 1024 or a quarter of\n"
                 "                   physical memory, whichever is smaller; 0: no limit)\n";
    return kExitOK;
  }
  std::string err;
  // Must run before the option loop, which knows nothing of --timeout, --max-download or
  // --max-memory and would reject them as unknown.
  if (!LXCliTakeNetworkOptions(args, err)) return LXCliUsage("info", err);
  bool json = false, headerOnly = true, optionsEnded = false;
  std::vector<int> only;
  std::vector<std::string> files;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (optionsEnded) files.push_back(a);
    else if (a == "--") optionsEnded = true;
    else if (a == "--json") json = true;
    else if (a == "--header-only") headerOnly = true;
    else if (a == "--decode") headerOnly = false;
    else if (a == "--frames") {
      if (i + 1 >= args.size() || !LXCliParseFrameList(args[i + 1], only)) return LXCliUsage("info", "--frames takes a list such as 0,2-4");
      ++i;
    } else if (a.size() > 1 && a[0] == '-') return LXCliUsage("info", "unknown option '" + a + "'");
    else files.push_back(a);
  }
  if (files.empty()) return LXCliUsage("info", "no file given");
  int rc = kExitOK;
  for (auto& f : files) {
    // One file that cannot be described never stops the output for the others.
    try {
      std::vector<FrameInfo> frames;
      TIOParams first;
      std::string why;
      FrameInfo fi;
      TLXResult result = TLXResult::Ok;
      // The first wanted frame also supplies the parameters for the format name, metadata and
      // details. With --frames 2,4 these come from frame 2.
      bool ok = readFrame(f, only.empty() ? 0 : only[0], headerOnly, fi, first, why, result);
      int count = 0;
      if (ok) {
        count = LXCliFrameCount(f);
        // A frame has already been read at this point, so the count falls back to the header's
        // figure and never below 1.
        if (count <= 0) count = std::max(1, first.ImageCount);
        frames.push_back(fi);
        std::vector<int> rest;
        // Without a list the rest is 1 up to count - 1. With one, it is the list after its first
        // entry, in the order given, repeats included.
        if (only.empty()) for (int k = 1; k < count; ++k) rest.push_back(k);
        else rest.assign(only.begin() + 1, only.end());
        // Headers of many frames in one pass where the reader offers it (time linear in frames).
        std::vector<TIOParams> all;
        std::string allWhy;
        // The size must match count because the loop below indexes this vector by frame number.
        // Otherwise the frames are read one by one. Decoding rules the shortcut out, since headers
        // carry neither the pixel format nor the alpha flag shown.
        const bool haveAll = headerOnly && rest.size() > 1 && LXCliReadAllHeaders(f, all, allWhy) && (int)all.size() == count;
        for (int k : rest) {
          // One frame number past the end fails the whole file, and the frames gathered so far are
          // dropped. result is still Ok here, so the JSON error entry below turns it into Invalid.
          if (k >= count) { ok = false; why = "frame " + std::to_string(k) + ": the file has " + std::to_string(count) + (count == 1 ? " frame" : " frames"); break; }
          if (haveAll) {
            frames.push_back(headerInfo(all[(size_t)k], k));
            continue;
          }
          TIOParams p;
          if (!readFrame(f, k, headerOnly, fi, p, why, result)) { ok = false; break; }
          frames.push_back(fi);
        }
      }
      if (!ok) {
        rc = kExitFailed;
        if (json) {
          nlohmann::ordered_json j;
          j["file"] = asUtf8(f);
          j["error"] = asUtf8(why);
          // What kind of failure, for scripts: "incomplete" files are worth a decode of what is there.
          j["result"] = LXResultName(result == TLXResult::Ok ? TLXResult::Invalid : result);
          std::cout << dumpJson(j) << "\n";
        }
        LXCliReport(f, why);
        continue;
      }
      const TIOFileType t = first.FileType;
      if (json) {
        nlohmann::ordered_json j;
        j["file"] = asUtf8(f);
        j["format"] = LXFormatShortName(t);
        j["format_name"] = formatName(first, false);
        j["file_type"] = t;
        j["frame_count"] = count;
        j["metadata"] = metadataKinds(first);
        j["frames"] = nlohmann::ordered_json::array();
        for (auto& x : frames) {
          nlohmann::ordered_json o;
          o["index"] = x.index;
          o["width"] = x.width;
          o["height"] = x.height;
          o["bits_per_sample"] = x.bits;
          o["samples_per_pixel"] = x.samples;
          // Null tells a script that the pixels were not looked at. An empty string or false would
          // read as a finding.
          if (headerOnly) o["pixel_format"] = nullptr; else o["pixel_format"] = x.pixelFormat;
          o["compression"] = asUtf8(x.compression);
          o["dpi_x"] = x.dpiX;
          o["dpi_y"] = x.dpiY;
          if (headerOnly) o["has_alpha"] = nullptr; else o["has_alpha"] = x.alpha;
          j["frames"].push_back(o);
        }
        // The "details" key is created by the first assignment, so it is absent when there are no
        // details.
        for (auto& [k, v] : LXCliDetailsOf(first)) j["details"][asUtf8(k)] = asUtf8(v);
        std::cout << dumpJson(j) << "\n";
      } else {
        std::cout << f << ": " << formatName(first, true) << ", " << count << (count == 1 ? " frame" : " frames");
        const std::string colours = first.ImageInfoStr();
        if (!colours.empty()) std::cout << ", " << colours;
        std::string meta;
        for (auto& k : metadataKinds(first)) meta += (meta.empty() ? "" : " ") + k;
        if (!meta.empty()) std::cout << "; metadata: " << meta;
        std::cout << "\n";
        for (auto& x : frames) {
          // This line uses printf while the heading used cout. They come out in order only as long
          // as iostreams stay synchronised with stdio, which is the default.
          std::printf("  frame %d: %d x %d, %d bits x %d samples%s%s, compression %s, %d x %d dpi%s\n", x.index, x.width, x.height,
                      x.bits, x.samples, x.pixelFormat.empty() ? "" : ", ", x.pixelFormat.c_str(),
                      x.compression.empty() ? "-" : x.compression.c_str(), x.dpiX, x.dpiY,
                      headerOnly ? "" : x.alpha ? ", alpha" : ", no alpha");
        }
        for (auto& [k, v] : LXCliDetailsOf(first)) std::cout << "  " << k << ": " << v << "\n";
      }
    } catch (const std::exception& e) {
      rc = kExitFailed;
      if (json) {
        // Unlike the error entry above, this one has no "result" key, because an exception brings
        // only its text.
        nlohmann::ordered_json j;
        j["file"] = asUtf8(f);
        j["error"] = asUtf8(e.what());
        std::cout << dumpJson(j) << "\n";
      }
      LXCliReport(f, e.what());
    }
  }
  return rc;
}
