#pragma once
// Steps the property-tour commands share: choosing a file to open, loading it into the preview,
// copying the main view's images into a form, the area comparison of the sort commands and the
// user-pointer records.
#include "app/commands.h"

#include <QString>
#include <cstdint>
#include <functional>

class QDialog;
class TForm1;
class TLumivexMView;
struct TFileDataRecord;

// The open-picture dialog with the long open filter (no PSD entries), or an empty filter;
// true when an existing file was chosen.
bool TourOpenFile(TForm1& f, QString& name, bool emptyFilter = false);
// Loads a file into the preview through its single-image engine (unknown formats checked);
// false, after a warning, when it could not be read.
bool TourPreviewLoad(TForm1& f, const QString& name);
// Image area in 64 bits (no overflow for any size the view can hold).
int64_t TourArea(TLumivexMView& v, int idx);
// -1, 0, 1 by area; descending reverses the signs.
int TourCompareArea(TLumivexMView& v, int a, int b, bool descending);

// The records attached to images as user pointers: owned by the form (one container, freed
// with it), one per image; attaching again replaces the image's old record.
TFileDataRecord* TourAttachRecord(TForm1& f, int idx, const QString& description);
// Forgets every record (the view's pointers to them are cleared first).
void TourFreeRecords(TForm1& f);

// Rows of the recurring kinds. `get`/`set` act on the main thumbnail view.
TLXCommand TourToggle(int bar, const char* menu, const char* caption, std::function<bool(TLumivexMView&)> get,
                      std::function<void(TLumivexMView&, bool)> set);
// Value query prefilled with the member's value; OK assigns an integer within [min, max].
TLXCommand TourQuery(int bar, const char* menu, const char* caption, const char* queryCaption, const char* prompt,
                     std::function<int(TLumivexMView&)> get, std::function<void(TLumivexMView&, int)> set, int min,
                     int max);
// The colour dialog preset with the member's colour; OK assigns the choice.
TLXCommand TourColor(int bar, const char* menu, const char* caption, std::function<uint32_t(TLumivexMView&)> get,
                     std::function<void(TLumivexMView&, uint32_t)> set);
// Rows that do nothing, as the tour has them.
TLXCommand TourNoAction(int bar, const char* menu, const char* caption);
// Pauses that let the user watch a step (0 in tests); events are processed meanwhile.
extern int TourPauseMs;
// The transition items' duration (1500 ms; 0 in tests).
extern int TourTransitionMs;
void TourPause(int ms);

// Wires what the tables cannot hold (after the drop-downs are built): the acquisition bar's
// "Select" button (the select-images form, then its indexes selected) and the Selections menu's
// default item.
void TourWireForm(TForm1& f);
void TourSelectImages(TForm1& f, const QString& text);
