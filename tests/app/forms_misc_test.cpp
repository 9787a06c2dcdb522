// The small option forms: captions, sizes and buttons; the language, style and store-type
// mappings; the scroll-bar and store-type sandboxes; the index-list parser; the stream form's
// captions; the notice form.
#include "forms_test_util.h"

#include "app/forms/background_style_form.h"
#include "app/forms/capture_options_form.h"
#include "app/forms/display_mode_form.h"
#include "app/forms/drag_and_drop_form.h"
#include "app/forms/info_form.h"
#include "app/forms/inserting_point_form.h"
#include "app/forms/load_from_stream_form.h"
#include "app/forms/msg_language_form.h"
#include "app/forms/preset_frame_form.h"
#include "app/forms/scroll_bars_form.h"
#include "app/forms/select_images_form.h"
#include "app/forms/store_type_form.h"
#include "app/forms/thumbnail_properties_form.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <functional>
#include <set>

namespace {
// Only buttons whose direct parent is named "Panel1" count, so a button placed elsewhere on the
// form is left out. The result keeps the order in which findChildren meets them, so the button
// lists compared with it depend on order. A form without such buttons yields an empty list, as the
// caption-less TFormInfo row expects.
QStringList PanelButtons(QWidget* form) {
  QStringList out;
  for (auto* b : form->findChildren<QPushButton*>())
    if (b->parentWidget() && b->parentWidget()->objectName() == "Panel1") out << b->text();
  return out;
}
}  // namespace

TEST_F(AppTest, EveryFormHasItsCaptionSizeBorderAndButtons) {
  const struct {
    // Building is deferred to the loop, so each form is created only when its row runs. The caller
    // owns the raw pointer it gets back.
    std::function<QDialog*()> make;
    const char* caption;
    int w, h;
    // True when the minimum and maximum size must be equal, which leaves the user nothing to
    // resize; false demands that they differ.
    bool fixed;
    QStringList buttons;
    const char* font;
  } forms[] = {
      {[] { return new TFormLumivexMView; }, "LumivexMView", 602, 654, false, {"Ok", "Cancel", "Apply"}, "Segoe UI"},
      {[] { return new TFormDisplayMode; }, "DisplayMode", 229, 115, true, {"Ok", "Cancel"}, "Segoe UI"},
      {[] { return new TFormBackgroundStyle; }, "BackgroundStyle", 303, 125, true, {"Ok", "Cancel"}, "Segoe UI"},
      {[] { return new TFormStoreType; }, "StoreType", 429, 552, true, {"Ok", "Cancel"}, "Segoe UI"},
      {[] { return new TFormScrollbars; }, "ScrollBars", 369, 548, true, {"Ok"}, "Segoe UI"},
      {[] { return new TFormPresetThumbnailFrame(nullptr); }, "Preset Thumbnail Frame", 274, 211, true,
       {"Ok", "Cancel"}, "Tahoma"},
      {[] { return new TFormCaptureOptions; }, "Capture Options", 264, 281, true, {"Ok", "Cancel"}, "Segoe UI"},
      {[] { return new TFormMsgLanguage; }, "MsgLanguage", 203, 450, true, {"Ok", "Cancel"}, "Segoe UI"},
      {[] { return new TFormInsertingPoint; }, "InsertingPoint- Drag and Drop Between LumivexMViews", 490, 552,
       true, {"Ok", "Clear"}, "Tahoma"},
      {[] { return new TFormDragAndDrop; }, "Drag & Drop", 223, 555, false, {"Ok"}, "Segoe UI"},
      {[] { return new TFormSelectImages; }, "Select Images", 421, 107, true, {"Ok", "Cancel"}, "Tahoma"},
      {[] { return new TFormLoadFromStream; }, "LoadFromStream", 645, 373, true, {"Ok"}, "Segoe UI"},
      {[] { return new TFormInfo; }, "", 216, 101, true, {}, "Tahoma"},
  };
  for (const auto& t : forms) {
    SCOPED_TRACE(t.caption);
    // Takes ownership, so a form is destroyed at the end of its round and before the next row
    // builds another.
    std::unique_ptr<QDialog> f(t.make());
    // Showing the form and running the pending events lets the layout settle before geometry is
    // measured.
    f->show();
    QApplication::processEvents();
    EXPECT_EQ(f->windowTitle(), QString(t.caption));
    EXPECT_EQ(f->width(), t.w);
    EXPECT_EQ(f->height(), t.h);
    EXPECT_EQ(f->minimumSize() == f->maximumSize(), t.fixed);
    EXPECT_EQ(PanelButtons(f.get()), t.buttons);
    EXPECT_EQ(f->font().family(), QString(t.font));
    // Rows without expected buttons skip the panel check, and so would a form that has no Panel1
    // at all.
    if (auto* panel = f->findChild<QWidget*>("Panel1"); panel && !t.buttons.isEmpty()) {
      EXPECT_EQ(panel->height(), 32);
      // QRect::bottom() is top + height - 1, so a panel flush with the lower edge ends at the
      // form's height minus one. For the 115 high form, a 32 high panel starts at 83 and ends at
      // 114.
      EXPECT_EQ(panel->geometry().bottom(), f->height() - 1);
    }
    // Every sandbox view is called LumivexMView1.
    if (!f->findChildren<TLXQtMView*>().isEmpty()) {
      EXPECT_NE(f->findChild<TLXQtMView*>("LumivexMView1"), nullptr);
    }
  }
}

TEST_F(AppTest, MessageLanguageEntriesMapToLanguages) {
  TFormMsgLanguage f;
  ASSERT_EQ(f.Language1->buttons().size(), 23);
  EXPECT_EQ(f.Language1->button(0)->text(), QString("System"));
  EXPECT_EQ(f.Language1->button(17)->text(), QString("ChineseTraditional"));
  EXPECT_EQ(f.Language1->button(22)->text(), QString("User"));
  // An entry of -1 means no button is checked after the preset, and a choose of -1 means nothing
  // is clicked. Thus msArabic has no button and must come back unchanged, while msSerbian has none
  // either but gives msFrench once button 5 is clicked.
  const struct { TMsgLanguage preset; int entry; int choose; TMsgLanguage result; } cases[] = {
      {msSystem, 0, -1, msSystem},     {msHungarian, 21, -1, msHungarian}, {msUser, 22, -1, msUser},
      {msEnglish, 1, 22, msUser},      {msUser, 22, 3, msGerman},           {msArabic, -1, -1, msArabic},
      {msSlovenian, -1, -1, msSlovenian}, {msSerbian, -1, 5, msFrench},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.preset));
    // One form serves all rows, so setting a language must also clear the check left by the row
    // before: msGerman's button is still checked when msArabic is set, and checkedId() must then
    // be -1.
    f.SetLanguage(c.preset);
    EXPECT_EQ(f.Language1->checkedId(), c.entry);
    if (c.choose >= 0) f.Language1->button(c.choose)->click();
    EXPECT_EQ(f.Language(), c.result);
  }
}

TEST_F(AppTest, BackgroundStyleEntriesMapToStyles) {
  TFormBackgroundStyle f;
  ASSERT_EQ(f.BackgroundStyle1->count(), 13);
  EXPECT_EQ(f.BackgroundStyle1->itemText(1), QString("(CropShadow) shadow around the image "));
  EXPECT_EQ(TFormBackgroundStyle::EntryStyle(0), lxbsCropped);
  EXPECT_EQ(TFormBackgroundStyle::EntryStyle(7), lxbsBDiagonal);
  EXPECT_EQ(TFormBackgroundStyle::EntryStyle(12), lxbsPhotoLike);
  // Every entry stands for a different style and maps back to itself.
  std::set<int> seen;
  for (int e = 0; e < 13; ++e) {
    // insert() reports false for a value already in the set, so two entries sharing a style fail
    // here.
    EXPECT_TRUE(seen.insert(TFormBackgroundStyle::EntryStyle(e)).second);
    EXPECT_EQ(TFormBackgroundStyle::StyleEntry(TFormBackgroundStyle::EntryStyle(e)), e);
  }
  EXPECT_EQ(TFormBackgroundStyle::StyleEntry(lxbsSolid), -1);
  f.SetStyle(lxbsSolid);
  // The argument is what comes back when no entry matches the style that was set. Below, the same
  // argument must be ignored because lxbsGradient has an entry.
  EXPECT_EQ(f.Style(lxbsSolid), lxbsSolid);
  f.SetStyle(lxbsGradient);
  EXPECT_EQ(f.BackgroundStyle1->currentText(), QString("Gradient a gradient"));
  EXPECT_EQ(f.Style(lxbsSolid), lxbsGradient);
}

TEST_F(AppTest, StoreTypeFormTriesTheTypeOnItsSandbox) {
  TFormStoreType f;
  EXPECT_EQ(f.StoreType1->checkedId(), 1);  // "Thumbnails" as built
  // The checked button and the sandbox differ at first: button 1 is checked while the view still
  // holds lxtNormal.
  EXPECT_EQ(f.LumivexMView1->MView().StoreType(), lxtNormal);
  // Button 1 is already checked, so this click changes no check state and must still apply
  // lxtThumb to the view.
  f.StoreType1->button(1)->click();
  EXPECT_EQ(f.LumivexMView1->MView().StoreType(), lxtThumb);
  f.StoreType1->button(0)->click();
  EXPECT_EQ(f.LumivexMView1->MView().StoreType(), lxtNormal);
  f.SetChoice(lxtThumb);
  // The fallback differs from the expected type on purpose, so the result can only come from the
  // checked button.
  EXPECT_EQ(f.Choice(lxtNormal), lxtThumb);
  // A type without entry checks none, and no choice keeps it.
  f.SetChoice(lxtFastThumb);
  EXPECT_EQ(f.StoreType1->checkedId(), -1);
  EXPECT_EQ(f.Choice(lxtFastThumb), lxtFastThumb);
}

TEST_F(AppTest, ScrollBarsFormDrivesItsSandbox) {
  TFormScrollbars f;
  TLumivexMView& s = f.LumivexMView1->MView();
  EXPECT_EQ(f.ScrollBars1->checkedId(), 3);
  // Indexed by button id, so the order must match that of the buttons; the initially checked id 3
  // stands for ssBoth.
  const TLXScrollStyle styles[] = {ssNone, ssHorizontal, ssVertical, ssBoth};
  for (int i = 0; i < 4; ++i) {
    f.ScrollBars1->button(i)->click();
    EXPECT_EQ(s.ScrollBars(), styles[i]);
  }
  // setChecked() emits toggled but not clicked, so the form has to follow the state change itself.
  // While the option is on, the group of four choices is disabled.
  f.ScrollBarsAlwaysVisible1->setChecked(true);
  EXPECT_TRUE(s.ScrollBarsAlwaysVisible());
  EXPECT_FALSE(f.ScrollBarsGroup1->isEnabled());
  f.ScrollBarsAlwaysVisible1->setChecked(false);
  EXPECT_FALSE(s.ScrollBarsAlwaysVisible());
  EXPECT_TRUE(f.ScrollBarsGroup1->isEnabled());
}

TEST_F(AppTest, IndexListParserTrimsAndDropsEmptyPieces) {
  // Pieces that are no whole number go to bad in their order while the rest are kept: "2, x, 4,
  // 1.5" gives 2 and 4, with "x" and "1.5" reported. Empty pieces are not reported. A negative
  // such as -1 is accepted, so range checks are left to the caller.
  const struct { const char* text; std::vector<int> want; QStringList bad; } cases[] = {
      {"1, 3,,5", {1, 3, 5}, {}},
      {"1,3,5", {1, 3, 5}, {}},
      {"  7  ", {7}, {}},
      {"", {}, {}},
      {",, ,", {}, {}},
      {"2, x, 4, 1.5", {2, 4}, {"x", "1.5"}},
      {"-1,0", {-1, 0}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh list for each case keeps rejected pieces of one text out of the next comparison.
    QStringList bad;
    EXPECT_EQ(LXParseIndexList(c.text, &bad), c.want);
    EXPECT_EQ(bad, c.bad);
  }
  TFormSelectImages f;
  EXPECT_EQ(f.Edit1->text(), QString("1,3,5"));
}

TEST_F(AppTest, LoadFromStreamFormCaptionsEveryImage) {
  auto src = MakeFilledView({{64, 48}, {10, 20}});
  TFormLoadFromStream f;
  LXCopyImagesInto(src->MView(), f.LumivexMView1->MView(), true);
  TLumivexMView& v = f.LumivexMView1->MView();
  v.LXMBitmap().Params(0)->Filename = "/tmp/a/first.tif";
  v.LXMBitmap().Params(1)->Filename = "/tmp/a/second.png";
  // Only the parameter changes, not the picture, yet the info text must turn from RGB24-bit to
  // RGBA32-bit, so that text follows the parameters.
  v.LXMBitmap().Params(1)->SamplesPerPixel = 4;
  f.show();
  QApplication::processEvents();
  EXPECT_EQ(v.ImageTopText(0), "first.tif");
  // Frame numbers start at one, so index 0 reads "Frame 1".
  EXPECT_EQ(v.ImageBottomText(0), "Frame 1");
  EXPECT_EQ(v.ImageInfoText(0), "64 x 48 RGB24-bit");
  EXPECT_EQ(v.ImageTopText(1), "second.png");
  EXPECT_EQ(v.ImageBottomText(1), "Frame 2");
  EXPECT_EQ(v.ImageInfoText(1), "10 x 20 RGBA32-bit");
  // The tool tip carries the full path, whereas the top text shows just the file name.
  EXPECT_EQ(f.LumivexMView1->toolTip(), QString("/tmp/a/second.png"));
}

TEST_F(AppTest, CaptureDisplayModeAndNoticeForms) {
  TFormCaptureOptions c;
  EXPECT_EQ(c.CaptureSource(), 0);
  EXPECT_EQ(c.Delay(), 500);
  EXPECT_FALSE(c.ShowCursor());
  EXPECT_TRUE(c.Label1->text().startsWith("To provide time to position the cursor before the capture, use a high "
                                          "delay time (3000-5000 ms)."));
  // QSpinBox clamps a value beyond its maximum, so 99999999 becomes 5000 rather than being
  // refused.
  c.Delay1->setValue(99999999);  // bounded as its up-down
  EXPECT_EQ(c.Delay(), 5000);
  EXPECT_EQ(c.Delay1->singleStep(), 100);
  c.SetCaptureSource(2);
  EXPECT_EQ(c.CaptureSource(), 2);

  TFormDisplayMode d;
  ASSERT_EQ(d.DisplayMode1->count(), 2);
  // The mode values serve directly as item indexes, so reordering either the list or the enum
  // breaks this match.
  EXPECT_EQ(d.DisplayMode1->itemText(mdGrid), QString("Grid"));
  EXPECT_EQ(d.DisplayMode1->itemText(mdSingle), QString("Single"));

  TFormInfo i;
  EXPECT_TRUE(i.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(i.isModal());
  EXPECT_EQ(i.Label1->text(), QString("Getting Scanner Information"));
  EXPECT_TRUE(i.Label1->font().bold());
  EXPECT_EQ(i.Label1->alignment(), Qt::AlignCenter);
}
