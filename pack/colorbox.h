#pragma once
// TLXColorBox: a colour drop-down with the classic list of named colours (standard,
// extended and system colours, shown by their pretty names) and a "Custom..." entry.
#include <QComboBox>
#include <cstdint>

class TLXColorBox : public QComboBox {
  Q_OBJECT
public:
  explicit TLXColorBox(QWidget* parent = nullptr);

  // The chosen colour as 0x00BBGGRR, or 0x80000000 | index for a system colour.
  uint32_t Selected() const;
  // Selects the entry of that value; other values become the custom entry.
  void SetSelected(uint32_t color);
  // The display colour of an entry (system colours resolved).
  QColor DisplayColor(int index) const;

signals:
  void ColorSelected(uint32_t color);

private:
  void OnActivated(int index);
  void SetCustom(uint32_t color);
  int fLastIndex = 1;
};
