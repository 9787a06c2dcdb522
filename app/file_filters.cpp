// Filter texts of the file commands.
#include "app/file_filters.h"

#include "codecs/codec_api.h"
#include "io/dialog_filter.h"

QString LXLongOpenFilter(bool withPsd) {
  // The masks behind the first filter entry. A type added to the pairs below needs its mask here
  // too, or the combined entry will not show its files.
  QString all = "*.tif;*.gif;*.jpg;*.pcx;*.bmp;*.ico;*.cur;*.png;*.wmf;*.emf;*.tga;*.pxm;*.jp2;*.j2k;*.avi;*.wbmp;"
                "*.ps;*.pdf;*.dcx;*.raw;*.bmpraw;*.wmv;*.mpg;*.psd;*.lxv;*.lyr;*.hdp;*.wdp";
  QString f = "All Supported File Types|" + (withPsd ? "*.psd;" + all : all) + "|";
  // The extra pair shifts the positions after it: TIFF is entry 2 without withPsd and entry 3 with
  // it. A stored filter index is therefore tied to one value of the flag.
  if (withPsd) f += "Adobe PSD Image (PSD)|*.psd|";
  f += "TIFF Bitmap (TIF)|*.tif|"
       "CompuServe Bitmap (GIF)|*.gif|"
       "JPeg Bitmap (JPG)|*.jpg|"
       "PaintBrush (PCX)|*.pcx|"
       "Windows Bitmap (BMP)|*.bmp|"
       "Windows Icon (ICO)|*.ico|"
       "Windows Cursor (CUR)|*.cur|"
       "Portable Network Graphics (PNG)|*.png|"
       "Windows Metafile (WMF)|*.wmf|"
       "Windows Enhanced Metafile (EMF)|*.emf|"
       "Targa Bitmap (TGA)|*.tga|"
       "Portable Pixmap, GreyMap, BitMap (PXM)|*.pxm|"
       "Jpeg2000 (JP2)|*.jp2|"
       "Jpeg2000 (J2K)|*.j2k|"
       "AVI Video (AVI)|*.avi|"
       "Wireless Bitmap (WBMP)|*.wbmp|"
       "Postscript (PS)|*.ps|"
       "Adobe PDF (PDF)|*.pdf|"
       "Multipage PCX (DCX)|*.dcx|"
       "Digital Camera RAW (RAW)|*.raw|"
       "Bitmap RAW (RAW)|*.bmpraw|"
       "Windows Media (WMV)|*.wmv|"
       "Video MPEG (MPEG)|*.mpg|"
       "Adobe Photoshop PSD (PSD)|*.psd|"
       "LX Vectorial objects (LXV)|*.lxv|"
       "LX Layers (LYR)|*.lyr|"
       "Microsoft HD Photo (HDP)|*.hdp|"
       "Microsoft Media Photo (WDP)|*.wdp|";
  return f;
}

// The order of the pairs is a contract with FilterIndexOfType, which returns positions in this
// list. Inserting, removing or moving a pair means renumbering the cases there.
QString LXPreviewSaveFilter() {
  return "JPEG Bitmap (*.jpg; *.jpeg)|*.jpg;*.jpeg|"
         "TIF Bitmap (*.tif; *.tiff)|*.tif;*.tiff|"
         "Compuserve Bitmap (*.gif)|*.gif|"
         "PaintBrush (*.pcx)|*.pcx|"
         "Windows Bitmap (*.bmp; *.dib)|*.bmp;*.dib|"
         "Windows Icon (*.ico)|*.ico|"
         "Portable Network Graphics (*.png)|*png|"
         "Targa Bitmap (*.tga)|*.tga|"
         "Portable Pixmap (*.pxm)|*.pxm|"
         "Wireless Bitmap (*.wbmp)|*.wbmp|"
         "JPeg 2000 (*.jp2)|*.jp2|"
         "JPeg2k (*.j2k)|*.j2k|"
         "PostScript Level 2 (*.ps;*.eps)|*.ps;*.eps|"
         "Adobe PDF (*.pdf)|*.pdf|"
         "Multipage PCX (*.dcx)|*.dcx|"
         "Photoshop PSD (*.psd)|*.psd|"
         "Microsoft HD Photo (*.hdp;*.wdp) |*.hdp;*.wdp|";
}

// The first pair joins the masks of the three that follow, so a new video type has to be added in
// both places.
QString LXVideoFilter() {
  return "Video Files (*.avi;*.wmv;*.mp4)|*.avi;*.wmv;*.mp4|"
         "AVI Video (*.avi)|*.avi|"
         "WMV Video (*.wmv)|*.wmv|"
         "MP4 Video (*.mp4)|*.mp4|";
}

// A shorter list with its own positions, so results of FilterIndexOfType do not fit it: GIF is 3
// there and 2 here.
QString LXSavePagesFilter() {
  return "TIF Bitmap (*.tif; *.tiff)|*.tif;*.tiff|"
         "GIF (*.gif)|*gif|"
         "Windows Icon (*.ico)|*.ico|"
         "Multipage PCX (*.dcx)|*.dcx|";
}

// The text comes from BuildDialogFilter and not from a fixed list, so its positions should not be
// assumed to match the other filters.
QString LXGraphicFilter(bool saveDialog) {
  return QString::fromStdString(BuildDialogFilter(saveDialog, lxsfImagesAndVideos));
}

// Counts description and mask pairs, not single masks: JPEG has two masks but is one entry, so
// TIFF is 2. PNG, the seventh pair, gives 7.
int FilterIndexOfType(int t) {
  switch (t) {
    case fmtJPEG: return 1;
    case fmtTIFF: return 2;
    case fmtGIF: return 3;
    case fmtPCX: return 4;
    case fmtBMP: return 5;
    case fmtICO: return 6;
    case fmtPNG: return 7;
    case fmtTGA: return 8;
    case fmtPXM: return 9;
    case fmtWBMP: return 10;
    case fmtJP2: return 11;
    case fmtJ2K: return 12;
    case fmtPS: return 13;
    case fmtPDF: return 14;
    case fmtDCX: return 15;
    case fmtPSD: return 16;
    case fmtHDP: return 17;
    // A type without a pair of its own gives -1, which callers must check before using the result
    // as a filter index.
    default: return -1;
  }
}
