// lumivex pages: list, extract, delete, insert and move the pages of a multi-page file.
// Edits are atomic: the result is built beside the target and renamed over it only when complete.
// Where the format can insert or delete pages without decoding the others, that is used.
#include "cli/cli_common.h"
#include "io/file_formats.h"
#include "io/lumivex_mio.h"
#include "io/safe_save.h"
#include "platform/file_replace.h"
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <set>

namespace {

void help() {
  std::cout << "Usage: lumivex pages FILE --list\n"
               "       lumivex pages FILE --extract LIST -o OUT\n"
               "       lumivex pages FILE --delete LIST [-o OUT]\n"
               "       lumivex pages FILE --insert IMAGE --at N [-o OUT]\n"
               "       lumivex pages FILE --move FROM --to N [-o OUT]\n"
               "Pages are counted from 0; LIST is like 0,2-4. Without -o the file is changed in place.\n"
               "A failed edit leaves every file as it was.\n";
}

// Reports and returns the exit code in one step, so that callers can leave with a single return
// statement.
int fail(const std::string& file, const std::string& why) {
  LXCliReport(file, why);
  return kExitFailed;
}

// Loads every page of a file into a list; false with the reason.
bool loadAll(TLumivexMIO& mio, const std::string& file, std::string& why) {
  if (!mio.LoadFromFile(file, true)) {
    // The engine may stop without a message, and a general text then keeps the report from being
    // empty.
    why = mio.LastError().empty() ? "cannot read the file" : mio.LastError();
    return false;
  }
  return true;
}

// Success is judged by the engine's abort flag after the call, not by a return value, so Aborting
// must be asked before mio is used for anything else.
bool saveAll(TLumivexMIO& mio, const std::string& out, TIOFileType fmt, std::string& why) {
  mio.SaveToFile(out, fmt);
  if (mio.Aborting()) {
    why = mio.LastError().empty() ? "cannot write the file" : mio.LastError();
    return false;
  }
  return true;
}

// Lists what can be read: a page with a bad header gets an "unreadable" line and sets the exit
// code to failure, but the pages after it are still listed.
int listPages(const std::string& file) {
  std::string why;
  if (LXCliInputError(file, why)) return fail(file, why);
  const int n = LXCliFrameCount(file);
  if (n <= 0) return fail(file, "no pages could be read");
  const TIOFileType fmt = LXCliInputFormat(file);
  std::printf("%s: %s, %d page%s\n", file.c_str(), LXFormatShortName(fmt).c_str(), n, n == 1 ? "" : "s");
  int rc = kExitOK;
  // Every page's header in one pass where the reader offers it (time linear in the pages).
  std::vector<TIOParams> all;
  std::string allWhy;
  // The vector is used only if it has an entry for each page, since the loop takes page i from
  // position i. A short result falls back to reading the headers page by page.
  const bool haveAll = n > 1 && LXCliReadAllHeaders(file, all, allWhy) && (int)all.size() == n;
  for (int i = 0; i < n; ++i) {
    if (haveAll) {
      const TIOParams& p = all[(size_t)i];
      std::printf("  %d: %dx%d, %d bit x %d\n", i, p.Width, p.Height, p.BitsPerSample, p.SamplesPerPixel);
      continue;
    }
    TLumivexIO io;
    std::string why;
    if (!LXCliReadParams(io, file, i, why)) {
      std::printf("  %d: unreadable (%s)\n", i, why.c_str());
      rc = kExitFailed;
      continue;
    }
    const TIOParams& p = io.Params();
    std::printf("  %d: %dx%d, %d bit x %d\n", i, p.Width, p.Height, p.BitsPerSample, p.SamplesPerPixel);
  }
  return rc;
}

// Applies an edit through the codec's page hooks on a copy of the file, then commits the copy.
template <class Edit>
bool editInPlace(const std::string& file, const std::string& out, Edit&& edit, std::string& why) {
  // The edit hook changes a stream that already holds the whole file. OpenCopy provides that when
  // the target is the file itself. For another target the safe file starts empty, and the source's
  // bytes are copied in first.
  const std::string target = out.empty() ? file : out;
  TLXSafeFile f(target);
  if (target == file) {
    if (!f.OpenCopy(why)) return false;
  } else {
    if (!f.Open(why)) return false;
    TLXFileStream src(file, fmOpenRead);
    if (!src.IsOpen()) { why = src.ErrorText(); return false; }
    if (f.Stream().CopyFrom(src, -1) != src.Size()) { why = "cannot copy the file"; return false; }
  }
  // Copying leaves the position at the end, while the edit has to start from the beginning.
  f.Stream().SetPosition(0);
  TLXLocalProgress pr;
  bool ok = false;
  try {
    // A hook can fail by returning false, by raising the abort flag or by throwing. All three
    // leave ok false, and the function then returns without Commit, so the target keeps its old
    // content.
    ok = edit(f.Stream(), pr.rec) && !pr.aborting;
  } catch (const std::exception& e) {
    pr.error = e.what();
  }
  if (!ok) {
    why = pr.error.empty() ? "the edit failed" : pr.error;
    return false;
  }
  return f.Commit(why);
}

// Writes the pages of `file` listed in `order` to `target` (which may be the file itself) as
// they are stored, through the codec's raw copy: nothing is decoded or re-encoded.
bool copyPages(const TLXCodec& codec, const std::string& file, const std::string& target, const std::vector<int>& order,
               std::string& why) {
  // Source and target may be the same file because the new content is built in the safe file and
  // reaches the target only at Commit. The order list decides everything: a page left out is
  // dropped, and one listed twice is asked for twice.
  TLXFileStream in(file, fmOpenRead);
  if (!in.IsOpen()) { why = in.ErrorText(); return false; }
  TLXSafeFile f(target);
  if (!f.Open(why)) return false;
  TLXLocalProgress pr;
  bool ok = false;
  try {
    ok = codec.CopyFrames(in, f.Stream(), order, pr.rec) && !pr.aborting;
  } catch (const std::exception& e) {
    pr.error = e.what();
  }
  if (!ok) {
    why = pr.error.empty() ? "cannot copy the pages" : pr.error;
    // The half-written result is dropped here because the caller may go on to decode the pages and
    // write the same target another way.
    f.Discard();
    return false;
  }
  return f.Commit(why);
}

// TIFF pages are always copied as stored (a refusal is a damaged file). Other formats copy
// frames as stored where the format allows (GIF: frames that do not draw over others) and are
// decoded and written anew, with every pixel kept, where it does not.
bool decodeWhenCopyRefused(TIOFileType fmt) { return fmt != fmtTIFF; }

}  // namespace

// Runs in a fixed order: parse, check the input, take the edit lock, count the pages, check the
// page list, then act. Each action tries the codec's own hook first, which leaves the other pages
// undecoded, and loads the whole file through TLumivexMIO only if there is no such hook or, for
// copies, if the format permits it after a refusal.
int LXCmdPages(std::vector<std::string> args) {
  if (LXCliWantsHelp(args) || args.empty()) {
    help();
    return args.empty() ? kExitUsage : kExitOK;
  }
  std::string file, out, action, listSpec, insertImage;
  // -1 means "not given". The parser accepts only numbers from 0 up, so the later tests for a
  // negative value find a missing --at or --to.
  long at = -1, from = -1, to = -1;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!optionsEnded && a == "--") {
      optionsEnded = true;
      continue;
    }
    if (optionsEnded) {
      if (!file.empty()) return LXCliUsage("pages", "one file at a time");
      file = a;
      continue;
    }
    // Moves i on to the operand, so the loop does not take it for an option or a file name. The
    // reference a was bound before that and still names the option itself.
    auto value = [&](std::string& v) {
      if (i + 1 >= args.size()) return false;
      v = args[++i];
      return true;
    };
    std::string v;
    // The upper limit of 1 << 30 keeps each page number within an int, which the casts further
    // down rely on.
    auto number = [&](long& n) { return value(v) && LXCliParseInt(v, 0, 1 << 30, n); };
    // One action per call: a second one is a mistake, not a change of mind.
    static const char* const kActions[] = {"--list", "--extract", "--delete", "--insert", "--move"};
    // Must come before the assignments below, while action still holds the earlier choice. It also
    // refuses the same action given twice.
    for (const char* act : kActions)
      if (a == act && !action.empty())
        return LXCliUsage("pages", "one action at a time (--" + action + " and " + a + ")");
    if (a == "--list") action = "list";
    else if (a == "--extract") { action = "extract"; if (!value(listSpec)) return LXCliUsage("pages", "--extract needs a page list"); }
    else if (a == "--delete") { action = "delete"; if (!value(listSpec)) return LXCliUsage("pages", "--delete needs a page list"); }
    else if (a == "--insert") { action = "insert"; if (!value(insertImage)) return LXCliUsage("pages", "--insert needs an image"); }
    else if (a == "--move") { action = "move"; if (!number(from)) return LXCliUsage("pages", "--move needs a page number"); }
    else if (a == "--at") { if (!number(at)) return LXCliUsage("pages", "--at needs a page number"); }
    else if (a == "--to") { if (!number(to)) return LXCliUsage("pages", "--to needs a page number"); }
    else if (a == "-o" || a == "--output") { if (!value(out)) return LXCliUsage("pages", "-o needs a file name"); }
    else if (a.size() > 1 && a[0] == '-') return LXCliUsage("pages", "unknown option '" + a + "'");
    else if (file.empty()) file = a;
    else return LXCliUsage("pages", "one file at a time");
  }
  if (file.empty()) return LXCliUsage("pages", "no file given");
  std::string why;
  if (action.empty()) return LXCliUsage("pages", "say what to do: --list, --extract, --delete, --insert or --move");
  // Listing leaves before the plain-file test and the lock, since it changes nothing and needs
  // neither.
  if (action == "list") return listPages(file);
  if (LXCliInputError(file, why)) return fail(file, why);
  // Pages are edited and extracted from files only (an address or a pipe has none to change).
  if (!LXCliIsPlainFile(file)) return fail(file, "pages can be changed or extracted in files only; save it to a file first");

  // Editors of the same file take turns, so that neither loses the other's change.
  TLXEditLock lock;
  // The lock is taken before the pages are counted, so the count and the checks based on it
  // describe the file that is then edited. It is held until the function returns. Writing to
  // another file leaves this one unchanged and takes no lock.
  if (out.empty() && action != "extract" && !lock.Acquire(file, 60, &why)) return fail(file, why);
  const int count = LXCliFrameCount(file);
  if (count <= 0) return fail(file, "no pages could be read");
  std::vector<int> pages;
  if (!listSpec.empty()) {
    if (!LXCliParseFrameList(listSpec, pages)) return LXCliUsage("pages", "a page list looks like 0,2-4");
    // Every page number is checked before any output is opened, so a bad list changes nothing.
    for (int p : pages)
      if (p < 0 || p >= count) return fail(file, "there is no page " + std::to_string(p) + " (the file has " + std::to_string(count) + ")");
  }
  const TIOFileType fmt = DetectFileFormat(file);
  const TLXCodec* codec = LXFindCodec(fmt);

  if (action == "extract") {
    if (out.empty()) return LXCliUsage("pages", "--extract needs -o OUT");
    TIOFileType outFmt = SaveFormatFromFileName(out, true, true);
    // Stored pages can be copied only between files of the same format. The codec pointer is
    // tested because a format may have no codec entry, and the hook because a codec may not offer
    // it.
    if (outFmt == fmt && codec && codec->CopyFrames) {
      if (copyPages(*codec, file, out, pages, why)) return kExitOK;
      if (!decodeWhenCopyRefused(fmt)) return fail(out, why);
    }
    TLumivexMIO mio;
    if (!loadAll(mio, file, why)) return fail(file, why);
    // A single page may go to a format that holds one image, and is then saved as an ordinary
    // image. Everything else goes through the multi-page writer.
    if (pages.size() == 1 && !IsMultiFrameWriteFormat(outFmt)) {
      if (!mio.LXMBitmap()->GetImageToFile(pages[0], out)) return fail(out, "cannot write the file");
      return kExitOK;
    }
    mio.SaveIndexesToFile(out, pages, outFmt);
    if (mio.Aborting()) return fail(out, mio.LastError());
    return kExitOK;
  }

  if (action == "delete") {
    // The set sorts the numbers and drops repeats. With the list 1,1 only page 1 goes; taken
    // twice, the page that moved up into its place would go as well.
    std::set<int> unique(pages.begin(), pages.end());
    if ((int)unique.size() >= count) return fail(file, "deleting every page would leave no image");
    if (codec && codec->DeleteFrame) {
      auto edit = [&](TLXStream& s, TProgressRec& pr) {
        // Deleting from the highest number down keeps the remaining numbers valid. For pages 1 and
        // 3 of five, 3 goes first and 1 is still page 1. The other way round, old page 3 would
        // have become page 2 and old page 4 would be lost.
        for (auto it = unique.rbegin(); it != unique.rend(); ++it) {
          // The hook is called once per page on the same stream, and each call has to start from
          // the beginning of the file.
          s.SetPosition(0);
          if (!codec->DeleteFrame(s, *it, pr)) return false;
        }
        return true;
      };
      if (!editInPlace(file, out, edit, why)) return fail(out.empty() ? file : out, why);
      return kExitOK;
    }
    TLumivexMIO mio;
    if (!loadAll(mio, file, why)) return fail(file, why);
    for (auto it = unique.rbegin(); it != unique.rend(); ++it) mio.LXMBitmap()->DeleteImage(*it);
    if (!saveAll(mio, out.empty() ? file : out, fmt, why)) return fail(out.empty() ? file : out, why);
    return kExitOK;
  }

  if (action == "insert") {
    if (at < 0) return LXCliUsage("pages", "--insert needs --at N");
    // at may equal count, which appends: in a file of three pages, 0 to 3 are valid.
    if (at > count) return fail(file, "--at " + std::to_string(at) + ": the file has " + std::to_string(count) + " pages (use --at " + std::to_string(count) + " to append)");
    TLXBitmap bmp;
    TLumivexIO io(bmp);
    // Only frame 0 of the inserted image is used, even if that file holds more.
    if (!LXCliLoad(io, insertImage, 0, why)) return fail(insertImage, why);
    if (codec && codec->InsertFrame) {
      auto edit = [&](TLXStream& s, TProgressRec& pr) {
        // Works on a copy, so the target position does not alter the parameters the image was
        // loaded with.
        TIOParams p = io.Params();
        p.ImageIndex = (int)at;
        return codec->InsertFrame(s, bmp, p, pr);
      };
      if (!editInPlace(file, out, edit, why)) return fail(out.empty() ? file : out, why);
      return kExitOK;
    }
    TLumivexMIO mio;
    if (!loadAll(mio, file, why)) return fail(file, why);
    mio.LXMBitmap()->InsertImage((int)at, bmp);
    if (!saveAll(mio, out.empty() ? file : out, fmt, why)) return fail(out.empty() ? file : out, why);
    return kExitOK;
  }

  if (action == "move") {
    if (to < 0) return LXCliUsage("pages", "--move needs --to N");
    // Only the upper end needs a test, because --move has already parsed a number from 0 up.
    if (from >= count) return fail(file, "there is no page " + std::to_string(from));
    if (to >= count) return fail(file, "--to " + std::to_string(to) + ": the file has " + std::to_string(count) + " pages (the last is " + std::to_string(count - 1) + ")");
    if (codec && codec->CopyFrames) {
      std::vector<int> order;
      for (int i = 0; i < count; ++i)
        if (i != from) order.push_back(i);
      // The target position counts in the finished file. With five pages, moving 1 to 3 starts
      // from 0,2,3,4 and inserts at position 3, giving 0,2,3,1,4. The largest allowed target,
      // count - 1, equals the size of the shortened list and so appends.
      order.insert(order.begin() + std::min<long>(to, (long)order.size()), (int)from);
      const std::string target = out.empty() ? file : out;
      if (copyPages(*codec, file, target, order, why)) return kExitOK;
      // For TIFF a refused copy ends the command here. Other formats go on to load all pages and
      // write them anew.
      if (!decodeWhenCopyRefused(fmt)) return fail(target, why);
    }
    TLumivexMIO mio;
    if (!loadAll(mio, file, why)) return fail(file, why);
    auto* list = dynamic_cast<TLXMultiBitmap*>(mio.LXMBitmap());
    list->MoveImage((int)from, (int)to);
    if (!saveAll(mio, out.empty() ? file : out, fmt, why)) return fail(out.empty() ? file : out, why);
    return kExitOK;
  }
  return LXCliUsage("pages", "unknown action");
}
