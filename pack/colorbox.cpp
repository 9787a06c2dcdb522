/*
 * Fills a combo box with named colours and lets the user mix one of their own. Each entry carries
 * its colour value as item data, and entry 0 is the custom slot, whose value is rewritten. A
 * user's pick goes through OnActivated, which emits ColorSelected; SetSelected changes the choice
 * from code without that signal. Both record the chosen row in fLastIndex, which a cancelled
 * dialog falls back to.
 */
#include "pack/colorbox.h"

#include "model/lxdefs.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

namespace {

struct NamedColor {
  const char* name;
  uint32_t value;
};

// The high bit marks a system colour and the low bits hold its index: Sys(15) is 0x8000000F.
constexpr uint32_t Sys(uint32_t index) { return 0x80000000u | index; }

// In the classic order: 16 standard, 4 extended, then the system colours.
constexpr NamedColor kColors[] = {
    {"Black", 0x000000}, {"Maroon", 0x000080}, {"Green", 0x008000}, {"Olive", 0x008080},
    {"Navy", 0x800000}, {"Purple", 0x800080}, {"Teal", 0x808000}, {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0x0000FF}, {"Lime", 0x00FF00}, {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000}, {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00}, {"White", 0xFFFFFF},
    {"MoneyGreen", 0xC0DCC0}, {"SkyBlue", 0xF0CAA6}, {"Cream", 0xF0FBFF}, {"MedGray", 0xA4A0A0},
    {"ActiveBorder", Sys(10)}, {"ActiveCaption", Sys(2)}, {"AppWorkSpace", Sys(12)}, {"Background", Sys(1)},
    {"BtnFace", Sys(15)}, {"BtnHighlight", Sys(20)}, {"BtnShadow", Sys(16)}, {"BtnText", Sys(18)},
    {"CaptionText", Sys(9)}, {"GradientActiveCaption", Sys(27)}, {"GradientInactiveCaption", Sys(28)},
    {"GrayText", Sys(17)}, {"Highlight", Sys(13)}, {"HighlightText", Sys(14)}, {"HotLight", Sys(26)},
    {"InactiveBorder", Sys(11)}, {"InactiveCaption", Sys(3)}, {"InactiveCaptionText", Sys(19)},
    {"InfoBk", Sys(24)}, {"InfoText", Sys(23)}, {"Menu", Sys(4)}, {"MenuBar", Sys(30)},
    {"MenuHighlight", Sys(29)}, {"MenuText", Sys(7)}, {"ScrollBar", Sys(0)}, {"3DDkShadow", Sys(21)},
    {"3DLight", Sys(22)}, {"Window", Sys(5)}, {"WindowFrame", Sys(6)}, {"WindowText", Sys(8)},
};

QColor ToQColor(uint32_t c) {
  TColor v = LXResolveColor(c);
  // Red sits in the low byte: a v of 0x000080 gives red 128 with no green or blue.
  return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

QIcon Swatch(const QColor& c) {
  QPixmap pm(14, 14);
  pm.fill(c);
  QPainter p(&pm);
  p.setPen(Qt::black);
  // A one-pixel outline reaches one past the given size, so 13 frames the full 14 by 14 pixmap.
  p.drawRect(0, 0, 13, 13);
  return QIcon(pm);
}

}  // namespace

TLXColorBox::TLXColorBox(QWidget* parent) : QComboBox(parent) {
  addItem(Swatch(Qt::black), tr("Custom..."), QVariant::fromValue<uint>(0));
  for (const auto& c : kColors) addItem(Swatch(ToQColor(c.value)), QString::fromLatin1(c.name), QVariant::fromValue<uint>(c.value));
  // Row 1 is Black, matching the initial fLastIndex.
  setCurrentIndex(1);
  connect(this, &QComboBox::activated, this, &TLXColorBox::OnActivated);
}

uint32_t TLXColorBox::Selected() const { return currentData().toUInt(); }

QColor TLXColorBox::DisplayColor(int index) const { return ToQColor(itemData(index).toUInt()); }

void TLXColorBox::SetCustom(uint32_t color) {
  setItemData(0, QVariant::fromValue<uint>(color));
  setItemIcon(0, Swatch(ToQColor(color)));
  setCurrentIndex(0);
}

void TLXColorBox::SetSelected(uint32_t color) {
  // Starts past the custom slot, so a listed value selects its named row even when the custom
  // entry holds the same value.
  for (int i = 1; i < count(); ++i)
    if (itemData(i).toUInt() == color) {
      setCurrentIndex(i);
      fLastIndex = i;
      return;
    }
  SetCustom(color);
  fLastIndex = 0;
}

void TLXColorBox::OnActivated(int index) {
  if (index == 0) {
    const QColor c = QColorDialog::getColor(DisplayColor(0), this);
    if (!c.isValid()) {
      setCurrentIndex(fLastIndex);
      return;
    }
    // Packs red lowest: (255, 128, 0) becomes 0x0080FF.
    SetCustom(uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16));
  }
  fLastIndex = index;
  emit ColorSelected(Selected());
}
