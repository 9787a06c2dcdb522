#pragma once
// Steps shared by the file and format commands.
#include <QString>
#include <cstdint>
#include <functional>

class TForm1;

// Runs load (an engine call that inserts after the selection) and returns how many entries it
// inserted; first is where they start. Every inserted entry remembers its frame in the file and
// gets the file name as bottom text.
int LXLoadEntries(TForm1& f, const QString& fileName, const std::function<bool()>& load, int* first = nullptr);
// Copies entry idx (pixels and parameters) into the preview; a missing bitmap blanks it.
void LXShowEntryInPreview(TForm1& f, int idx);
// " RGB24-bit" / " RGBA32-bit" from bits per sample and samples per pixel.
QString LXBitsText(int bitsPerSample, int samplesPerPixel, bool leadingSpace);
// The file-name part of a path.
QString LXFilePart(const QString& path);
// Warns after a failed save, naming the file and the engine's reason; true when it succeeded.
bool LXCheckSaved(TForm1& f, const QString& fileName);
// "Open" for one existing file: clear, load, caption the entries, show image 0.
void LXOpenFile(TForm1& f, const QString& name);
// The file an entry came from and its frame there: the engine's parameters, else the entry's
// name, where on-demand entries carry "file::frame".
QString LXEntryFile(TForm1& f, int idx, int* frame = nullptr);
// The address the URL command starts from (a sample GIF on the web; tests point it elsewhere).
QString& LXSampleImageUrl();
