// lumivexmview: the demonstration application.
//   lumivexmview [FILE|FOLDER...]   files, one thumbnail per frame; folders, their image files
//   lumivexmview --screenshot PNG [FILE|FOLDER...]   start, save a picture of the window, exit
#include "app/edit_state.h"
#include "app/screenshot.h"
#include "app/signal_exit.h"
#include "app/unit1.h"
#include "platform/folders.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {

void Usage(FILE* to) {
  std::fputs("usage: lumivexmview [--screenshot PNG] [FILE|FOLDER...]\n"
             "  --screenshot PNG  after start-up, save a picture of the main window to PNG and exit\n",
             to);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("lumivexmview");

  QString shot;
  QStringList files;
  const QStringList args = QApplication::arguments();
  bool optionsDone = false;
  for (qsizetype i = 1; i < args.size(); ++i) {
    const QString& a = args[i];
    if (!optionsDone && a == "--") {
      optionsDone = true;
    } else if (!optionsDone && a == "--screenshot") {
      if (i + 1 >= args.size()) {
        Usage(stderr);
        return 2;
      }
      shot = args[++i];
    } else if (!optionsDone && (a == "--help" || a == "-h")) {
      Usage(stdout);
      return 0;
    } else {
      files.append(a);
    }
  }

  // Installed before the window exists: a signal that arrives during start-up is acted on as
  // soon as the event loop runs, and the settings are still written.
  std::unique_ptr<TForm1> form;
  TLXSignalExit signalExit([&form](int) {
    if (form) form->Shutdown();
  });

  try {
    form = std::make_unique<TForm1>();
  } catch (const ELXFolderError& e) {
    std::fprintf(stderr, "lumivexmview: %s\n", e.what());
    if (shot.isEmpty()) QMessageBox::critical(nullptr, "Error", QString::fromUtf8(e.what()));
    return 1;
  }

  form->show();
  // After show: the acquisition devices are listed (in the background).
  QTimer::singleShot(0, form.get(), [&form] { LXAcquisitionAfterShow(*form); });
  form->OpenFiles(files);

  int shotResult = 0;
  if (!shot.isEmpty()) {
    // Give the window time to be mapped and laid out, and the event loop to go idle.
    QTimer::singleShot(500, form.get(), [&] {
      QApplication::processEvents();
      QString err;
      if (!LXSaveWindowShot(form.get(), shot, &err)) {
        std::fprintf(stderr, "lumivexmview: cannot write the screenshot %s: %s\n", qPrintable(shot),
                     qPrintable(err));
        shotResult = 1;
      }
      form->Shutdown();
    });
  }

  const int rc = QApplication::exec();
  form.reset();
  return rc != 0 ? rc : shotResult;
}
