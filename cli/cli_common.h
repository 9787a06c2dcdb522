#pragma once
// Shared pieces of the lumivex subcommands: exit codes, messages, argument helpers.
#include "io/lumivex_io.h"
#include <string>
#include <vector>

enum { kExitOK = 0, kExitFailed = 1, kExitUsage = 2, kExitMisuse = 3 };

// "lumivex: FILE: why" on stderr.
void LXCliReport(const std::string& file, const std::string& why);
// A usage error: message and the hint to --help; returns kExitUsage.
int LXCliUsage(const std::string& command, const std::string& message);
bool LXCliWantsHelp(const std::vector<std::string>& args);

// Reads standard input whole (for "-"): detection needs a seekable stream.
bool LXCliReadStdin(std::vector<uint8_t>& out);
// Loads one input (file, URL, "-", or name::N) into io; false with the reason in why.
bool LXCliLoad(TLumivexIO& io, const std::string& input, int frame, std::string& why);
// Header-only information of one frame (no pixels decoded).
bool LXCliReadParams(TLumivexIO& io, const std::string& input, int frame, std::string& why);
// Frames in an input (1 for formats without several).
int LXCliFrameCount(const std::string& input);
// The input's bytes as they are, when there are at most `limit` of them.
bool LXCliReadBytes(const std::string& input, std::vector<uint8_t>& out, int64_t limit);
// The format of an input by its content (fmtUnknown when it cannot be read).
TIOFileType LXCliInputFormat(const std::string& input);
// True for an input that is a regular file (not standard input, a web address or a pipe).
bool LXCliIsPlainFile(const std::string& input);
// True (with the reason) when an input cannot be read at all: missing, a folder, a failed download.
bool LXCliInputError(const std::string& input, std::string& why);
// Header-only parameters of every frame in one pass, for formats whose reader offers it; false
// otherwise (then frames are read one by one).
bool LXCliReadAllHeaders(const std::string& input, std::vector<TIOParams>& out, std::string& why);

bool LXCliParsePixelFormat(const std::string& name, TLXPixelFormat& pf);
// "0,2-4" -> {0,2,3,4}; false when malformed.
bool LXCliParseFrameList(const std::string& spec, std::vector<int>& out);
bool LXCliParseInt(const std::string& s, long lo, long hi, long& out);
// A progress bar on stderr when it is a terminal.
void LXCliAttachProgress(TLumivexIO& io, const std::string& label);
// Common download options: --timeout SECONDS, --max-download BYTES. Consumes them from args.
bool LXCliTakeNetworkOptions(std::vector<std::string>& args, std::string& error);  // and --max-memory MB

// Formats the tool writes: the registry's, and the writers it does not offer (cursors, AVI
// video), which are reached by identifier.
bool LXCliCanWrite(TIOFileType fmt);
// Codecs outside the registry that read or write files (AVI video).
std::vector<TIOFileType> LXCliUnlistedFormats();

int LXCmdFormats(std::vector<std::string> args);
int LXCmdDetect(std::vector<std::string> args);
int LXCmdInfo(std::vector<std::string> args);
int LXCmdConvert(std::vector<std::string> args);
int LXCmdPages(std::vector<std::string> args);
int LXCmdTags(std::vector<std::string> args);
int LXCmdThumbnail(std::vector<std::string> args);
