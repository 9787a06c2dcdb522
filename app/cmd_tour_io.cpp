// The Input/Output menu of the property tour: caching, background loading and moving single
// images in and out of files and streams. (Fill, and the snapshot commands, are the file
// commands' own.)
#include "app/cmd_tour_common.h"
#include "app/file_filters.h"
#include "app/unit1.h"
#include "io/file_formats.h"
#include "io/lumivex_io.h"
#include "io/lumivex_mio.h"
#include "mview/qt/qt_mview.h"
#include "platform/stream.h"

#include <QFileInfo>

namespace {
constexpr int kBar = 3;
constexpr const char* kMenu = "Input/Output";

void GetImageToFileCmd(TForm1& f) {
  TLumivexMView& v = f.MView();
  const int i = v.SelectedImage();
  // An entry may have no parameters. A null p gives an empty src, which the next test turns away,
  // so p can be used freely further down.
  const TIOParams* p = f.MIO().Params(i);
  const QString src = p ? QString::fromStdString(p->Filename) : QString();
  // The empty name is tested first, so frames are not counted for it. A file of one frame is
  // refused as well.
  if (src.isEmpty() || FileFrameCount(src.toStdString()) < 2) {
    f.Warn("The selected image does not come from a file of several frames.");
    return;
  }
  const QFileInfo fi(src);
  TLXFileDialog& d = f.SavePictureDialog1;
  d.DialogKind = TLXFileDialog::fdSave;
  d.Filter = LXPreviewSaveFilter();
  // Proposes a name from the part before the first dot, the frame number counted from 1, and the
  // last suffix: "clip.old.gif" with ImageIndex 2 becomes "clipFrame3.gif".
  d.FileName = fi.fileName().section('.', 0, 0) + "Frame" + QString::number(p->ImageIndex + 1) +
               (fi.suffix().isEmpty() ? QString() : "." + fi.suffix());
  if (!f.Execute(d) || d.FileName.isEmpty()) return;
  if (!v.GetImageToFile(i, d.FileName.toStdString())) f.Warn("Could not save " + d.FileName + ".");
}

// A new entry set from the stream; on failure it is removed again.
void AppendFromStream(TForm1& f, TLXMemoryStream& s, const QString& name) {
  TLumivexMView& v = f.MView();
  // The entry must exist before its pixels can be set, since SetImageFromStream addresses it by
  // index.
  const int k = v.AppendImage();
  // The stream has just been written and stands at its end, so it is rewound before reading.
  s.SetPosition(0);
  if (!v.SetImageFromStream(k, s, 0, 0)) {
    v.DeleteImage(k);
    f.Warn("Could not load " + name + ".");
  }
  // Runs after success and failure alike, since in both cases entries were added or removed.
  v.Update();
}

// The chosen file only supplies a format: the selected image is written to a stream in that format
// and read back as a new last entry. The file's own pixels are not used.
void GetImageToStreamCmd(TForm1& f) {
  QString name;
  if (!TourOpenFile(f, name)) return;
  // A separate engine does the loading, so the preview keeps its image.
  TLumivexIO io;
  if (!io.LoadFromFile(name.toStdString(), true)) {
    f.Warn("Could not load " + name + ".");
    return;
  }
  TLXMemoryStream s;
  if (!f.MView().GetImageToStream(f.MView().SelectedImage(), s, io.Params().FileType)) {
    f.Warn("Could not write the image in the format of " + name + ".");
    return;
  }
  AppendFromStream(f, s, name);
}

// Here the pixels do come from the chosen file, which is decoded, encoded again in its own format
// in memory, and then read into a new entry.
void SetImageFromStreamCmd(TForm1& f) {
  QString name;
  if (!TourOpenFile(f, name, true)) return;
  TLumivexIO io;
  TLXMemoryStream s;
  // If loading fails, saving is not tried; one warning covers both failures.
  if (!io.LoadFromFile(name.toStdString(), true) || !io.SaveToStream(s, io.Params().FileType)) {
    f.Warn("Could not load " + name + ".");
    return;
  }
  AppendFromStream(f, s, name);
}

void SetImageFromFileCmd(TForm1& f) {
  QString name;
  if (!TourOpenFile(f, name, true)) return;
  TLumivexMView& v = f.MView();
  const int k = v.AppendImage();
  // Reads straight from the file with no stream between. On failure the entry just appended is
  // deleted, so no blank one remains.
  if (!v.SetImageFromFile(k, name.toStdString(), 0, 0)) {
    v.DeleteImage(k);
    f.Warn("Could not load " + name + ".");
  }
  v.Update();
}

void LoadFromFileOnDemandCmd(TForm1& f) {
  QString name;
  if (!TourOpenFile(f, name)) return;
  // Clearing waits until a file has been chosen, so Cancel keeps the present images.
  f.MView().Clear();
  f.MView().LoadFromFileOnDemand(name.toStdString(), false);
}

void LoadIconOnUnknownFormat(TForm1& f) {
  const QString folder = f.Prompts().ChooseFolder("Select Folder", TForm1::GetDesktopFolder());
  // Cancel keeps the current folder.
  if (folder.isEmpty()) return;
  // The stored folder always ends in one slash added here if needed: "/pics" becomes "/pics/".
  f.AFolder = folder.endsWith('/') ? folder : folder + '/';
  // The check comes before Clear, so a path that is not a folder leaves the view's images alone.
  if (!QFileInfo(f.AFolder).isDir()) return;
  TLumivexMView& v = f.MView();
  v.Clear();
  f.BlankPreview();
  // The option is set before the fill so that it applies to the entries being made. It is not put
  // back afterwards.
  v.SetThumbnailOptionsEx(lxtxShowIconForUnknownFormat);
  v.FillFromDirectory(f.AFolder.toStdString(), -1, true, "", true, "", false, true, lxdtNone, lxdtNone,
                      lxdtFilename, false, false, "");
  // A folder that yields no entries ends here, with the preview blank and nothing selected.
  if (v.ImageCount() == 0) return;
  v.SetSelectedImage(0);
  const QString first = QString::fromStdString(v.ImageFileName(0));
  // The first entry is loaded into the preview only if its name is an existing file. A failed load
  // needs no handling here, as TourPreviewLoad gives the warning itself.
  if (QFileInfo(first).isFile()) TourPreviewLoad(f, first);
}

}  // namespace

TLXCommandTable TourIOCommands() {
  // Some rows go through setter methods, such as SetThreadPoolSize, and others assign a field
  // directly, such as LookAhead. The thread pool is limited to 1 to 64, so 0 cannot be entered,
  // while MaintainInvisibleImages may go down to -1.
  return {
      TourToggle(kBar, kMenu, "EnableAdjustOrientation", [](TLumivexMView& v) { return v.EnableAdjustOrientation; },
                 [](TLumivexMView& v, bool b) { v.EnableAdjustOrientation = b; }),
      TourToggle(kBar, kMenu, "EnableLoadEXIFThumbnails", [](TLumivexMView& v) { return v.EnableLoadEXIFThumbnails; },
                 [](TLumivexMView& v, bool b) { v.EnableLoadEXIFThumbnails = b; }),
      TourToggle(kBar, kMenu, "EnableImageCaching", [](TLumivexMView& v) { return v.EnableImageCaching(); },
                 [](TLumivexMView& v, bool b) { v.SetEnableImageCaching(b); }),
      TourNoAction(kBar, kMenu, "EnableResamplingOnMinor"),
      TourNoAction(kBar, kMenu, "RemoveCorrupted"),
      {kBar, kMenu, "GetImageToFile", GetImageToFileCmd, cfSel},
      {kBar, kMenu, "GetImageToStream", GetImageToStreamCmd, cfSel | cfUpdate},
      TourQuery(kBar, kMenu, "ImageCacheSize", "Set Image Cache Size", "Enter a cache size",
                [](TLumivexMView& v) { return v.ImageCacheSize(); },
                [](TLumivexMView& v, int x) { v.SetImageCacheSize(x); }, 0, 1000000),
      {kBar, kMenu, "ImageCacheUseDisk", [](TForm1& f) {
         // Flipped by hand and not with TourToggle, because this row blanks the preview and does
         // not have the thumbnails made again.
         f.MView().SetImageCacheUseDisk(!f.MView().ImageCacheUseDisk());
         f.BlankPreview();
       }},
      {kBar, kMenu, "JobsRunning", [](TForm1& f) {
         // The count is taken when the row runs; the message does not follow later changes.
         f.Info("Number of LumivexMView Jobs Running: " + QString::number(f.MView().JobsRunning()));
       }},
      {kBar, kMenu, "JobsWaiting", [](TForm1& f) {
         f.Info("Number of LumivexMView Jobs Waiting: " + QString::number(f.MView().JobsWaiting()) + ".");
       }},
      {kBar, kMenu, "LoadFromFileOnDemand", LoadFromFileOnDemandCmd, cfUpdate},
      {kBar, kMenu, "LoadIconOnUnknownFormat", LoadIconOnUnknownFormat, cfUpdate},
      TourQuery(kBar, kMenu, "LookAhead", "Set Look Ahead", "Enter a look ahead value",
                [](TLumivexMView& v) { return v.LookAhead; }, [](TLumivexMView& v, int x) { v.LookAhead = x; }, 0,
                100000),
      TourQuery(kBar, kMenu, "MaintainInvisibleImages", "Set Maintain Invisible Images",
                "Enter a maintain invisible images value", [](TLumivexMView& v) { return v.MaintainInvisibleImages; },
                [](TLumivexMView& v, int x) { v.MaintainInvisibleImages = x; }, -1, 10000000),
      {kBar, kMenu, "ReloadImage", [](TForm1& f) { f.MView().ReloadImage(f.MView().SelectedImage()); }, cfSel},
      {kBar, kMenu, "SetImageFromFile", SetImageFromFileCmd, cfUpdate},
      {kBar, kMenu, "SetImageFromStream", SetImageFromStreamCmd, cfUpdate},
      TourQuery(kBar, kMenu, "ThreadPoolSize", "Set Thread Pool Size", "Enter a thread pool size value",
                [](TLumivexMView& v) { return v.ThreadPoolSize(); },
                [](TLumivexMView& v, int x) { v.SetThreadPoolSize(x); }, 1, 64),
  };
}
