// lumivex: the image engine from the command line.
#include "cli/cli_common.h"
#include <csignal>
#include <iostream>

// Picks the command named by the first argument and runs its function with the arguments that
// remain; the value that function returns becomes the exit status. With no argument the usage text
// goes out with kExitUsage, and an unknown name gets a line on stderr before the same text and
// status. Exceptions that leave a command end in main, which prints their message on stderr and
// turns them into a status.
static void usage() {
  std::cout << "Usage: lumivex COMMAND [options] [FILE...]\n"
               "Commands:\n"
               "  formats   list the registered formats\n"
               "  detect    tell the format of files by their content\n"
               "  info      format and frames of files\n"
               "  convert   convert images between formats\n"
               "  pages     list, extract, delete, insert and move pages of multi-page files\n"
               "  tags      list and edit the tags of a TIFF page in place\n"
               "  thumbnail write a desktop thumbnail (PNG) of an image\n"
               "'lumivex COMMAND --help' tells more. Exit status: 0 success, 1 a file could not be read or\n"
               "written, 2 usage error, 3 misuse.\n";
}

int main(int argc, char** argv) {
  // A write past the file size limit then fails like a full disk, with a message and the old
  // file kept, instead of killing the tool.
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    usage();
    return kExitUsage;
  }
  const std::string cmd = args[0];
  // From here args holds just the command's own arguments: `thumbnail a.jpg b.png` hands on two
  // strings.
  args.erase(args.begin());
  try {
    if (cmd == "formats") return LXCmdFormats(args);
    if (cmd == "detect") return LXCmdDetect(args);
    if (cmd == "info") return LXCmdInfo(args);
    if (cmd == "convert") return LXCmdConvert(args);
    if (cmd == "pages") return LXCmdPages(args);
    if (cmd == "tags") return LXCmdTags(args);
    if (cmd == "thumbnail") return LXCmdThumbnail(args);
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
      usage();
      return kExitOK;
    }
  } catch (const ELXException& e) {
    // Handlers are tried in order, so this one stays ahead of the std::exception one to keep
    // kExitMisuse apart from kExitFailed.
    std::cerr << "lumivex: " << e.what() << "\n";
    return kExitMisuse;
  } catch (const std::exception& e) {
    std::cerr << "lumivex: " << e.what() << "\n";
    return kExitFailed;
  }
  std::cerr << "lumivex: unknown command '" << cmd << "'\n";
  usage();
  return kExitUsage;
}
