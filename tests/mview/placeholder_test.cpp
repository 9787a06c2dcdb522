// What a cell shows without a picture of its own (the built-in loading and missing pictures,
// the question mark), the soft shadow of file icons and how icons are sized.
#include "mview/builtin_pictures.h"
#include "tests/mview/fake_host.h"
#include "tests/mview/recording_canvas.h"
#include <gtest/gtest.h>

namespace {

// A host whose desktop gives every file a 32 x 32 opaque icon (folders a blue one).
struct IconHost : FakeHost {
  mutable int asked = 0;
  bool FileIcon(const std::string&, bool isFolder, int size, TLXBitmap& out) const override {
    ++asked;
    const int s = std::min(size, 32);
    out.Allocate(s, s, lx24RGB);
    out.Fill(isFolder ? TRGBA{0, 0, 255, 255} : TRGBA{255, 0, 0, 255});
    return true;
  }
};

template <class Host = FakeHost>
struct Fixture {
  Host host;
  TLumivexMView view{host};
  RecordingCanvas canvas;
  void PaintAll() {
    canvas.ops.clear();
    view.Paint(canvas, LXRect(0, 0, host.ClientWidth(), host.ClientHeight()));
  }
  // The image box of entry idx in client pixels.
  TLXRect Box(int idx) const {
    const TLXRect g = view.GapRect();
    const TLXPoint b = view.ThumbSizeInfo(itsImage);
    const int l = view.ImageX(idx) - view.ViewX() + g.Left, t = view.ImageY(idx) - view.ViewY() + g.Top;
    return LXRect(l, t, l + b.X, t + b.Y);
  }
  std::vector<CanvasOp> ImagesIn(const TLXRect& r) const {
    std::vector<CanvasOp> v;
    for (auto& o : canvas.Of("image"))
      if (o.r.Left >= r.Left && o.r.Top >= r.Top && o.r.Right <= r.Right && o.r.Bottom <= r.Bottom) v.push_back(o);
    return v;
  }
};

// The built-in picture as the view draws it at its own size.
std::vector<uint8_t> PicturePixels(TLXBuiltinPicture which) {
  TLXLooksPicture p;
  p.Set(&LXBuiltinPicture(which));
  return p.Pixels;
}

enum class Shown { Loading, Missing, QuestionMark, Nothing };

Shown WhatIsShown(const Fixture<>& f, int idx) {
  const TLXRect box = f.Box(idx);
  for (auto& o : f.ImagesIn(box)) {
    if (o.pixels == PicturePixels(lxbpLoading)) return Shown::Loading;
    if (o.pixels == PicturePixels(lxbpMissing)) return Shown::Missing;
  }
  for (auto& o : f.canvas.Of("text"))
    if (o.text == "?" && o.color == 0x4E4E4Eu) return Shown::QuestionMark;
  return Shown::Nothing;
}

}  // namespace

TEST(Placeholders, TheBuiltInPicturesAreCompiledIn) {
  for (TLXBuiltinPicture p : {lxbpLoading, lxbpMissing}) {
    const TLXBitmap& b = LXBuiltinPicture(p);
    ASSERT_FALSE(b.IsEmpty()) << p;
    EXPECT_EQ(b.Width(), 64);
    EXPECT_EQ(b.Height(), 64);
    EXPECT_TRUE(const_cast<TLXBitmap&>(b).HasAlphaChannel()) << p;  // drawn over any cell fill
  }
  EXPECT_NE(PicturePixels(lxbpLoading), PicturePixels(lxbpMissing));
}

// Which picture stands in for an image, by the entry's state and the options.
TEST(Placeholders, WhichPictureStandsIn) {
  enum State { NoThumbnail, Loading, LoadFailed };
  struct Case {
    const char* what;
    State state;
    TLXMThumbnailOptionsEx options;
    Shown want;
  } cases[] = {
      {"an image that gives no thumbnail, unknown formats marked", NoThumbnail,
       lxtxEnableInternalIcons | lxtxShowIconForUnknownFormat, Shown::Missing},
      {"an image that gives no thumbnail", NoThumbnail, lxtxEnableInternalIcons, Shown::Loading},
      {"an image that gives no thumbnail, no internal icons", NoThumbnail, 0, Shown::QuestionMark},
      {"a file still loading", Loading, lxtxEnableInternalIcons, Shown::Loading},
      {"a file still loading, its icon wanted but none to be had", Loading,
       lxtxEnableInternalIcons | lxtxShowIconWhileLoading, Shown::Loading},
      {"a file still loading, no internal icons", Loading, 0, Shown::Nothing},
      {"a file that failed to load", LoadFailed, lxtxEnableInternalIcons, Shown::Missing},
  };
  for (const Case& c : cases) {
    Fixture<> f;
    f.view.SetThumbnailOptionsEx(c.options);
    if (c.state == NoThumbnail) {
      f.view.AppendImage(40, 30, lx24RGB);
      f.view.OnImageOut = [](TLXCustomMView*, int, TLXBitmap& b) { b.FreeImage(); };
    } else if (c.state == Loading) {
      f.view.BackgroundDecoder = [](const TLXLoadRequest&, const std::atomic<bool>&, TLXLoadResult&) { return false; };
      f.view.AppendImage(std::string("/somewhere/x.png::0"));
    } else {
      f.view.SetThreadPoolSize(0);
      f.view.AppendImage(std::string("/nonexistent/x.png::0"));
    }
    f.view.Deselect();
    f.PaintAll();
    EXPECT_EQ(WhatIsShown(f, 0), c.want) << c.what;
    if (c.want == Shown::QuestionMark) {
      // The question mark sits on a white picture of the box's size.
      bool white = false;
      for (auto& o : f.canvas.Of("fill")) white |= o.r == f.Box(0) && o.color == 0xFFFFFFu;
      EXPECT_TRUE(white) << c.what;
    }
  }
}

// The pictures are fitted into the box without being enlarged, and centred.
TEST(Placeholders, FittedNeverEnlargedAndCentred) {
  for (int thumb : {200, 40}) {
    Fixture<> f;
    f.view.SetThumbnailSize(thumb, thumb);
    f.view.SetThumbnailOptionsEx(lxtxEnableInternalIcons);
    f.view.AppendImage(40, 30, lx24RGB);
    f.view.OnImageOut = [](TLXCustomMView*, int, TLXBitmap& b) { b.FreeImage(); };
    f.PaintAll();
    const TLXRect box = f.Box(0);
    const auto imgs = f.ImagesIn(box);
    ASSERT_EQ(imgs.size(), 1u) << thumb;
    const TLXRect r = imgs[0].r;
    const int want = std::min(64, std::min(box.Width(), box.Height()));
    EXPECT_EQ(std::max(r.Width(), r.Height()), want) << thumb;
    EXPECT_LE(std::abs((r.Left - box.Left) - (box.Right - r.Right)), 1) << thumb;
    EXPECT_LE(std::abs((r.Top - box.Top) - (box.Bottom - r.Bottom)), 1) << thumb;
  }
}

// File icons take the soft shadow when the options say so for their kind; the shadow shows
// past the icon's lower right corner and the icon keeps its own pixels.
TEST(IconShadow, ByKindAndOptions) {
  struct Case {
    bool folder;
    bool shadow;
    TLXMThumbnailOptionsEx options;
    bool shadowed;
  } cases[] = {
      {false, true, lxtxShowIconWhileLoading | lxtxShowShadowForIcons, true},
      {false, true, lxtxShowIconWhileLoading | lxtxShowShadowForFolders, false},
      {false, false, lxtxShowIconWhileLoading | lxtxShowShadowForIcons, false},
      {true, true, lxtxShowIconWhileLoading | lxtxShowShadowForFolders, true},
      {true, true, lxtxShowIconWhileLoading | lxtxShowShadowForIcons, false},
  };
  for (const Case& c : cases) {
    Fixture<IconHost> f;
    f.view.SoftShadow.Enabled = c.shadow;
    f.view.SetThumbnailOptionsEx(c.options);
    f.view.BackgroundDecoder = [](const TLXLoadRequest&, const std::atomic<bool>&, TLXLoadResult&) { return false; };
    f.view.InsertImageEx(0, "/somewhere/a.jpg", true, lxdtNone, lxdtNone, lxdtNone, false, c.folder);
    f.view.Deselect();
    f.PaintAll();
    const auto imgs = f.ImagesIn(f.Box(0));
    ASSERT_EQ(imgs.size(), 1u) << c.folder << c.options;
    const CanvasOp& icon = imgs[0];
    const int s = c.shadowed ? f.view.SoftShadow.Extent() : 0;
    EXPECT_EQ(icon.pw, 32 + s) << c.folder << c.options;
    EXPECT_EQ(icon.ph, 32 + s);
    const uint32_t body = c.folder ? 0xFFFF0000u : 0xFF0000FFu;  // TRGBA is b, g, r, a
    EXPECT_EQ(icon.At(s / 2 + 16, s / 2 + 16), body);  // the icon itself, unchanged
    if (c.shadowed) {
      const uint32_t past = icon.At(s / 2 + 32 + 1, s / 2 + 32 + 1);
      EXPECT_GT(past >> 24, 0u) << "a shadow below and right of the icon";
      EXPECT_EQ(past & 0xFFFFFF, 0u) << "in the shadow's colour, black";
      EXPECT_EQ(icon.At(0, 0) >> 24, 0u) << "the shadow is offset, the top left stays clear";
    }
  }
}

// The icon cache keeps icons as drawn: a second cell of the same type is not asked of the
// desktop again, until the shadow's radius changes.
TEST(IconShadow, CachedAsDrawnUntilTheShadowChanges) {
  Fixture<IconHost> f;
  f.view.SoftShadow.Enabled = true;
  f.view.SetThumbnailOptionsEx(lxtxShowIconWhileLoading | lxtxShowShadowForIcons);
  f.view.BackgroundDecoder = [](const TLXLoadRequest&, const std::atomic<bool>&, TLXLoadResult&) { return false; };
  f.view.InsertImageEx(0, "/x/a.jpg", true, lxdtNone, lxdtNone, lxdtNone, false, false);
  f.view.InsertImageEx(1, "/x/b.jpg", true, lxdtNone, lxdtNone, lxdtNone, false, false);
  f.view.Deselect();
  f.PaintAll();
  EXPECT_EQ(f.host.asked, 1);
  const int before = f.ImagesIn(f.Box(1))[0].pw;
  f.view.SoftShadow.Radius = 6;
  f.PaintAll();
  EXPECT_EQ(f.host.asked, 2);
  EXPECT_EQ(f.ImagesIn(f.Box(1))[0].pw, 32 + f.view.SoftShadow.Extent());
  EXPECT_GT(f.ImagesIn(f.Box(1))[0].pw, before);
}

// Stored icons (an entry showing its file's icon) are sized by IconSize; pictures are not.
TEST(IconSize, HowStoredIconsAreSized) {
  struct Case {
    int size;
    TLXLumivexMViewIconSize mode;
    TLXSourceType source;
    const char* want;  // "own", "double" or "box"
  } cases[] = {
      {16, lxicStretchHD, lxstFileIcon, "double"},   {48, lxicStretchHD, lxstFileIcon, "box"},
      {16, lxicStretchAll, lxstFileIcon, "box"},     {16, lxicStandardSize, lxstFileIcon, "own"},
      {16, lxicDoubleSize, lxstFileIcon, "double"},  {48, lxicDoubleSize, lxstFileIcon, "double"},
      {64, lxicDoubleSize, lxstFileIcon, "own"},       {64, lxicStandardSize, lxstFileIcon, "own"},
      {16, lxicStretchAll, lxstDefault, "own"},      {48, lxicStretchHD, lxstFolderIcon, "box"},
  };
  for (const Case& c : cases) {
    Fixture<> f;
    f.view.SetThumbnailSize(120, 120);
    f.view.IconSize = c.mode;
    f.view.SetThumbnailOptionsEx(0);  // no stretching of small pictures
    TLXBitmap b(c.size, c.size, lx24RGB);
    b.Fill(TRGBA{0, 128, 0, 255});
    f.view.AppendImage(b);
    f.view.Entry(0)->SourceType = c.source;
    f.view.Deselect();
    f.PaintAll();
    const TLXRect box = f.Box(0);
    const auto imgs = f.ImagesIn(box);
    ASSERT_EQ(imgs.size(), 1u) << c.size << " " << c.mode;
    const int got = imgs[0].r.Width();
    const int want = std::string(c.want) == "own" ? c.size : std::string(c.want) == "double" ? 2 * c.size
                                                                                             : std::min(box.Width(), box.Height());
    EXPECT_EQ(got, want) << c.size << " " << c.mode << " " << c.source;
  }
}

// Without image caching each paint makes the thumbnails it draws and keeps none of them: the
// images show, not the stand-ins.
TEST(ImageCachingOff, ImagesShowAndNothingIsKept) {
  Fixture<> f;
  f.view.SetEnableImageCaching(false);
  for (int i = 0; i < 3; ++i) {
    TLXBitmap b(40, 30, lx24RGB);
    b.Fill(TRGBA{0, 0, 200, 255});  // red
    f.view.AppendImage(b);
  }
  f.view.Deselect();
  for (int pass = 1; pass <= 2; ++pass) {
    f.PaintAll();
    for (int i = 0; i < 3; ++i) {
      const auto imgs = f.ImagesIn(f.Box(i));
      ASSERT_EQ(imgs.size(), 1u) << i;
      EXPECT_EQ(imgs[0].At(imgs[0].pw / 2, imgs[0].ph / 2), 0xFFC80000u) << i;
      EXPECT_EQ(f.view.Entry(i)->cacheImage, nullptr) << i;
    }
    EXPECT_EQ(f.view.CacheList().GetImageCount(), 0) << pass;
    EXPECT_EQ(f.view.DisplayThumbnailsMade(), 3 * pass);
  }
}
