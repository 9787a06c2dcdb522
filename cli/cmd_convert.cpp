// lumivex convert: images of one format to another.
#include "cli/cli_common.h"
#include <cctype>
#include "cli/cli_options.h"
#include "io/file_formats.h"
#include "io/safe_save.h"
#include "io/save_depth.h"
#include "codecs/jpeg/jpeg_frame.h"
#include "codecs/tiff/tiff_coded.h"
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace {

// One frame of one input; the output is built from a list of these, and the same input may appear
// several times.
struct Item {
  std::string input;
  int frame;
};

struct Settings {
  // lxNull means that no conversion was asked for; colors uses 0 in the same way.
  TLXPixelFormat pixelFormat = lxNull;
  long colors = 0;
  bool native = false;
  bool orient = false;  // apply the EXIF orientation while loading
  int scale = 1;        // reduced JPEG decoding: 1, 2, 4 or 8
  // The pointers lead into the option table, so nothing may be registered while a Settings is in
  // use.
  std::vector<std::pair<const TLXCliFormatOption*, std::string>> formatOptions;
};

// Has to run before the load or the header read, since these settings steer how the input is
// decoded.
void applyLoadParams(TLumivexIO& io, const Settings& s) {
  io.SetNativePixelFormat(s.native);
  io.Params().SetEnableAdjustOrientation(s.orient);
  io.Params().JPEG_Scale = s.scale == 8 ? ioJPEG_EIGHTH : s.scale == 4 ? ioJPEG_QUARTER : s.scale == 2 ? ioJPEG_HALF : ioJPEG_FULLSIZE;
}

// The bitmap is converted first when --pixel-format asks; the depth then follows it, and
// --colors sets the palette size. Either is the user's choice, which the save keeps.
bool applyOutputParams(TLXBitmap& bmp, TIOParams& p, const Settings& s, TIOFileType fmt) {
  if (s.pixelFormat != lxNull) {
    // A palette is built as --colors 256 builds it (the quantizer's colours, each pixel its
    // nearest), with the alpha channel kept.
    if (s.pixelFormat == lx8p && bmp.PixelFormat() != lx8p) {
      // An input that is already lx8p skips this and keeps the palette it has.
      if (!LXReduceToColours(bmp, 256)) return false;
    }
    bmp.SetPixelFormat(s.pixelFormat);
    p.UpdateBitDepth(s.pixelFormat, fmt);
    LXMarkChosenDepth(p);
  }
  if (s.colors > 0) {
    // The bitmap itself holds at most N colours; the depth is then the smallest that holds
    // them in the target format (two colours other than black and white need more than one bit
    // in most formats).
    if (!LXReduceToColours(bmp, (int)s.colors)) return false;
    // Two colours start at 1 bit, 10 at 4 bits and 200 at 8. LXReconcileSaveParams runs last so
    // that it works from the reduced bitmap and these starting values.
    p.BitsPerSample = s.colors <= 2 ? 1 : s.colors <= 16 ? 4 : 8;
    p.SamplesPerPixel = 1;
    LXMarkLoadedDepth(p);
    LXReconcileSaveParams(bmp, p, fmt);
  }
  return true;
}

bool applyFormatOptions(TIOParams& p, const Settings& s, std::string& why) {
  // Options are applied in command-line order and stop at the first one refused. They run after
  // applyOutputParams, so an explicit option acts on the parameters it left.
  for (auto& [opt, value] : s.formatOptions)
    if (!opt->Apply(p, value, why)) return false;
  return true;
}

// The items of a multi-frame output, loaded one at a time.
class ItemSource : public TLXImageSource {
public:
  // Items and settings are held by reference, so both have to outlive this object.
  ItemSource(const std::vector<Item>& items, const Settings& s, TIOFileType fmt, bool progress)
      : fItems(items), fSettings(s), fFormat(fmt), fProgress(progress) {}
  int Count() override { return (int)fItems.size(); }
  bool GetImage(int i, TLXBitmap& bmp, TIOParams& params) override {
    TLumivexIO io(bmp);
    applyLoadParams(io, fSettings);
    if (fProgress) LXCliAttachProgress(io, "reading " + std::to_string(i + 1) + "/" + std::to_string(fItems.size()));
    if (!LXCliLoad(io, fItems[i].input, fItems[i].frame, Error)) {
      // The caller reports a failure under the output's name, so the input is named inside the
      // message.
      Error = fItems[i].input + ": " + Error;
      return false;
    }
    params = io.Params();
    if (!applyOutputParams(bmp, params, fSettings, fFormat)) {
      Error = fItems[i].input + ": cannot reduce the colours";
      return false;
    }
    if (!applyFormatOptions(params, fSettings, Error)) return false;
    // Reconciled again after the format options, because they may have changed the parameters
    // since the colour step.
    LXReconcileSaveParams(bmp, params, fFormat);
    return true;
  }
  // A JPEG input is handed over as its file holds it when nothing asked changes its pixels.
  bool Codable(int i) {
    // Each of these settings needs decoded pixels. --orient is absent because it matters only when
    // the EXIF tag asks for a turn, which GetCoded checks once it has the header.
    const Settings& s = fSettings;
    if (s.pixelFormat != lxNull || s.colors > 0 || s.scale != 1 || s.native) return false;
    const TIOFileType t = LXCliInputFormat(fItems[i].input);
    // A JPEG qualifies only for its first frame. A TIFF qualifies for any frame, but only when the
    // output is PDF.
    return (t == fmtJPEG && fItems[i].frame <= 0) || (t == fmtTIFF && fFormat == fmtPDF);
  }
  bool GetCoded(int i, TLXCodedImage& coded, TIOParams& params) override {
    if (!Codable(i)) return false;
    if (LXCliInputFormat(fItems[i].input) == fmtTIFF) return GetCodedTIFF(i, coded, params);
    TLumivexIO io;
    applyLoadParams(io, fSettings);
    std::string why;
    if (!LXCliReadParams(io, fItems[i].input, fItems[i].frame, why)) return false;
    // Orientation 1 is upright, so such a file can still be passed through under --orient.
    if (fSettings.orient && io.Params().EXIF_Orientation > 1) return false;  // turned upright: decoded
    TLXJpegFrame f;
    coded = TLXCodedImage{};
    if (!LXCliReadBytes(fItems[i].input, coded.Data, LXGlobalSettings().MaxDownloadBytes) ||
        !LXJpegScanFrame(coded.Data.data(), coded.Data.size(), f))
      return false;
    // Cuts off whatever follows the end of the scanned frame, so that only the image itself is
    // handed over.
    coded.Data.resize(f.End);
    coded.Kind = TLXCodedImage::lxcJPEG;
    coded.Width = f.Width;
    coded.Height = f.Height;
    coded.Components = f.Components;
    // Tells the writer that the user named a compression, which it could not otherwise tell from a
    // default.
    for (auto& [opt, value] : fSettings.formatOptions)
      if (opt->Name == "compression") coded.CompressionChosen = true;
    params = io.Params();
    return applyFormatOptions(params, fSettings, Error);
  }
  std::string Error;

private:
  // A TIFF page's strips as the file holds them, where the PDF can hold them so.
  bool GetCodedTIFF(int i, TLXCodedImage& coded, TIOParams& params) {
    // Works from the header alone: no pixels are decoded, and false sends the page back to the
    // decoding path.
    const Item& it = fItems[i];
    TLumivexIO io;
    applyLoadParams(io, fSettings);
    std::string why;
    if (!LXCliReadParams(io, it.input, it.frame, why)) return false;
    // Declared before the stream so that it is destroyed after it; the memory stream is built over
    // these bytes.
    std::vector<uint8_t> bytes;
    std::unique_ptr<TLXStream> in;
    // A regular file is read in place through its own stream, while a pipe, download or standard
    // input is served from the kept bytes.
    if (LXCliIsPlainFile(it.input)) {
      auto f = std::make_unique<TLXFileStream>(it.input, fmOpenRead);
      if (!f->IsOpen()) return false;
      in = std::move(f);
    } else {
      if (!LXCliReadBytes(it.input, bytes, LXGlobalSettings().MaxDownloadBytes)) return false;
      in = std::make_unique<TLXMemoryStream>(bytes.data(), (int64_t)bytes.size());
    }
    // A negative frame stands for the first.
    if (!LXTIFFReadCoded(*in, std::max(0, it.frame), coded)) return false;
    for (auto& [opt, value] : fSettings.formatOptions)
      if (opt->Name == "compression") coded.CompressionChosen = true;
    params = io.Params();
    return applyFormatOptions(params, fSettings, Error);
  }
  const std::vector<Item>& fItems;
  const Settings& fSettings;
  TIOFileType fFormat;
  bool fProgress;
};

TIOFileType formatByName(const std::string& name) {
  long id;
  // A name that parses as a number is taken as an identifier only; if no format has it, the result
  // is unknown and extensions are not tried.
  if (LXCliParseInt(name, 1, 1 << 30, id)) return FormatInfoById((TIOFileType)id) ? (TIOFileType)id : fmtUnknown;
  if (TIOFileType t = FormatFromExtension(name)) return t;
  // Formats outside the registry (AVI video) by their extension.
  std::string u;
  for (char ch : name) u += (char)std::toupper((unsigned char)ch);
  for (TIOFileType t : LXCliUnlistedFormats()) {
    // The added semicolons make the match cover a whole extension: "AVI" is found in ";AVI;", but
    // "AV" is not.
    const std::string exts = ";" + LXFindCodec(t)->Extensions + ";";
    if (!u.empty() && exts.find(";" + u + ";") != std::string::npos) return t;
  }
  return fmtUnknown;
}

bool writeStdout(const TLXMemoryStream& m) {
  const uint8_t* p = const_cast<TLXMemoryStream&>(m).Data();
  int64_t left = const_cast<TLXMemoryStream&>(m).Size();
  // write() may accept only part of the data, as with a pipe, so the loop goes on from where it
  // stopped.
  while (left > 0) {
    const ssize_t n = ::write(1, p, (size_t)left);
    if (n <= 0) return false;
    p += n;
    left -= n;
  }
  return true;
}

void help() {
  std::cout << "Usage: lumivex convert INPUT... -o OUTPUT [options]\n"
               "Converts images. The output format comes from --format, else from the extension of OUTPUT\n"
               "('-' writes to standard output and needs --format). Several inputs or frames make one\n"
               "multi-frame file when the output format holds several frames.\n"
               "  --format NAME        output format: short name, extension or identifier\n"
               "  --frames LIST        frames of each input (e.g. 0,2-4); default every frame when the\n"
               "                       output holds several, else the first\n"
               "  --pixel-format NAME  convert before saving (lx1g, lx8g, lx24RGB, ...)\n"
               "  --colors N           save with at most N colours (palette formats)\n"
               "  --native             keep the input's own pixel format when loading\n"
               "  --orient             turn images upright by their EXIF orientation when loading\n"
               "  --scale 1/2|1/4|1/8  decode JPEG inputs reduced (DCT scaling)\n"
               "  --progress           progress bar on stderr\n"
               "  --timeout S, --max-download BYTES  limits for web addresses\n"
                 "  --max-memory MB  memory one image may take to load (default: 1024 or a quarter of\n"
                 "                   physical memory, whichever is smaller; 0: no limit)\n"
               "Format options:\n";
  // Listed from the registration table, so a newly registered option shows up here without a
  // change to this text.
  for (auto& o : LXCliFormatOptions()) {
    std::string fmts;
    for (TIOFileType t : o.Formats) fmts += (fmts.empty() ? "" : ",") + LXFormatShortName(t);
    std::printf("  --%-18s %-14s %s\n", o.Name.c_str(), o.Values.c_str(), fmts.empty() ? "all formats" : fmts.c_str());
  }
}

}  // namespace

int LXCmdConvert(std::vector<std::string> args) {
  if (LXCliWantsHelp(args)) {
    help();
    return kExitOK;
  }
  std::string err;
  // Taken out first: the loop below does not know these options, and their limits have to be set
  // before an input is read.
  if (!LXCliTakeNetworkOptions(args, err)) return LXCliUsage("convert", err);
  std::vector<std::string> inputs;
  std::string output, formatName;
  std::vector<int> frames;
  bool progress = false;
  Settings s;
  // Kept by name until the output format is known, since a format option may come before -o or
  // --format and the same name can have different entries per format.
  std::vector<std::pair<std::string, std::string>> pendingOptions;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" is standard input, not an option. After "--", each remaining argument is an
    // input, even one that starts with a dash.
    if (optionsEnded || a == "-") {
      inputs.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    // Moves i onto the value, so the loop's own increment then steps past it.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "-o" || a == "--output") {
      if (!value(output)) return LXCliUsage("convert", "-o needs a file name");
    } else if (a == "--format") {
      if (!value(formatName)) return LXCliUsage("convert", "--format needs a name");
    } else if (a == "--frames") {
      if (!value(v) || !LXCliParseFrameList(v, frames)) return LXCliUsage("convert", "--frames takes a list such as 0,2-4");
    } else if (a == "--pixel-format") {
      if (!value(v) || !LXCliParsePixelFormat(v, s.pixelFormat)) return LXCliUsage("convert", "unknown pixel format '" + v + "'");
    } else if (a == "--colors") {
      if (!value(v) || !LXCliParseInt(v, 2, 256, s.colors)) return LXCliUsage("convert", "--colors takes 2 to 256");
    } else if (a == "--native") {
      s.native = true;
    } else if (a == "--orient") {
      s.orient = true;
    } else if (a == "--scale") {
      if (!value(v)) return LXCliUsage("convert", "--scale takes 1/2, 1/4 or 1/8");
      if (v == "1/2" || v == "2") s.scale = 2;
      else if (v == "1/4" || v == "4") s.scale = 4;
      else if (v == "1/8" || v == "8") s.scale = 8;
      else if (v == "1" || v == "1/1") s.scale = 1;
      else return LXCliUsage("convert", "--scale takes 1/2, 1/4 or 1/8");
    } else if (a == "--progress") {
      progress = true;
    } else if (a.rfind("--", 0) == 0 && LXCliIsFormatSwitch(a.substr(2))) {
      // Switches are tested before options with a value, because LXCliIsFormatOption is true for
      // both; in the other order a switch would swallow the next argument.
      pendingOptions.emplace_back(a.substr(2), "");
    } else if (a.rfind("--", 0) == 0 && LXCliIsFormatOption(a.substr(2))) {
      if (!value(v)) return LXCliUsage("convert", a + " needs a value");
      pendingOptions.emplace_back(a.substr(2), v);
    } else if (a.size() > 1 && a[0] == '-') {
      return LXCliUsage("convert", "unknown option '" + a + "'");
    } else {
      inputs.push_back(a);
    }
  }
  if (inputs.empty()) return LXCliUsage("convert", "no input given");
  if (output.empty()) return LXCliUsage("convert", "no output given (-o OUTPUT)");
  TIOFileType fmt = formatName.empty() ? (output == "-" ? fmtUnknown : SaveFormatFromFileName(output, true, true))
                                       : formatByName(formatName);
  if (fmt == fmtUnknown)
    return LXCliUsage("convert", formatName.empty() ? "cannot tell the output format; use --format" : "unknown format '" + formatName + "'");
  // A name can be known to the table and still have no entry for this output format, which is
  // refused here.
  for (auto& [name, value] : pendingOptions) {
    const TLXCliFormatOption* o = LXCliFindFormatOption(name, fmt);
    if (!o) return LXCliUsage("convert", "--" + name + " does not apply to " + LXFormatShortName(fmt));
    s.formatOptions.emplace_back(o, value);
  }
  {
    // Values are judged before any input is read.
    TIOParams probe;
    std::string why;
    if (!applyFormatOptions(probe, s, why)) return LXCliUsage("convert", why);
  }
  if (!LXCliCanWrite(fmt)) {
    auto e = FormatInfoById(fmt);
    LXCliReport(output, (e ? e->FullName : LXFormatShortName(fmt)) + " writing is not active in this build");
    return kExitFailed;
  }

  std::vector<Item> items;
  for (auto& in : inputs) {
    // An explicit --frames list is repeated for each input: two inputs with 0,2 make four items.
    if (!frames.empty()) {
      for (int f : frames) items.push_back({in, f});
    } else if (IsMultiFrameWriteFormat(fmt)) {
      // A multi-frame output takes every frame of every input.
      const int n = std::max(1, LXCliFrameCount(in));
      // n is at least 1 even for an input that cannot be read, so it still gets an item and the
      // load reports why.
      for (int f = 0; f < n; ++f) items.push_back({in, f});
    } else {
      items.push_back({in, 0});
    }
  }

  // A PDF of one JPEG keeps its data when it can: through the list writer, which asks for them.
  const bool keepCoded = items.size() == 1 && fmt == fmtPDF && ItemSource(items, s, fmt, false).Codable(0);
  const TLXCodec* listWriter = LXFindCodec(fmt);
  // Such a codec has no single-image writer, so even one item has to take the list path.
  const bool listOnly = listWriter && !listWriter->Write && listWriter->WriteMulti;  // AVI: a list of one frame
  if (items.size() > 1 || keepCoded || listOnly) {
    const TLXCodec* c = listWriter;
    if (!c || !c->WriteMulti) {
      LXCliReport(output, LXFormatShortName(fmt) + " holds one image; give one input and one frame");
      return kExitFailed;
    }
    ItemSource src(items, s, fmt, progress);
    TLXLocalProgress pr;
    bool ok;
    if (output == "-") {
      TLXMemoryStream m;
      // The chain stops at the first failure, so nothing reaches standard output unless the whole
      // file was built and not aborted.
      ok = c->WriteMulti(m, src, pr.rec) && !pr.aborting && writeStdout(m);
    } else {
      TLXSafeFile out(output);
      // Commit comes last and only after a complete write; on failure or abort it is not reached.
      ok = out.Open(err) && c->WriteMulti(out.Stream(), src, pr.rec) && !pr.aborting && out.Commit(err);
    }
    if (!ok) {
      // The most specific reason wins: the input that failed, then the codec's message, then the
      // file error.
      LXCliReport(output, !src.Error.empty() ? src.Error : !pr.error.empty() ? pr.error : err.empty() ? "cannot write the file" : err);
      return kExitFailed;
    }
    return kExitOK;
  }

  TLumivexIO io;
  applyLoadParams(io, s);
  if (progress) LXCliAttachProgress(io, "reading");
  std::string why;
  if (!LXCliLoad(io, items[0].input, items[0].frame, why)) {
    LXCliReport(items[0].input, why);
    return kExitFailed;
  }
  if (!applyOutputParams(io.Bitmap(), io.Params(), s, fmt)) {
    LXCliReport(items[0].input, "cannot reduce the colours");
    return kExitFailed;
  }
  // These run after the load, because they act on the parameters that the loaded frame left in io.
  // The earlier trial ran on default parameters, so an option can still refuse here.
  if (!applyFormatOptions(io.Params(), s, why)) return LXCliUsage("convert", why);
  // Replaces the reading callback, so the bar starts over with the new label.
  if (progress) LXCliAttachProgress(io, "writing");
  bool ok;
  if (output == "-") {
    TLXMemoryStream m;
    // The file is built in memory first, so a failed save sends no partial data to standard
    // output.
    ok = io.SaveToStream(m, fmt) && writeStdout(m);
  } else {
    ok = io.SaveToFile(output, fmt);
  }
  if (!ok) {
    std::string msg = io.LastError().empty() ? "cannot write the file" : io.LastError();
    // The hint depends on the wording of the save error; if that text changes, the addition
    // silently stops appearing.
    if ((fmt == fmtICO || fmt == fmtCUR) && msg.find("choose the icon sizes") != std::string::npos) msg += " with --sizes";
    LXCliReport(output, msg);
    return kExitFailed;
  }
  return kExitOK;
}
