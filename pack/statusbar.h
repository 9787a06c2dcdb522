#pragma once
// TLXStatusBar: a status bar of fixed-width text panels, laid out from the left.
// Panels past the right edge are clipped rather than squeezed, and the panel widths never
// raise the window's minimum width.
#include <QStatusBar>
#include <QStringList>
#include <vector>

class TLXStatusBar : public QStatusBar {
  Q_OBJECT
public:
  explicit TLXStatusBar(QWidget* parent = nullptr);

  void SetPanelWidths(const std::vector<int>& widths);
  int PanelCount() const { return int(fWidths.size()); }
  int PanelWidth(int i) const;
  QString PanelText(int i) const;
  void SetPanelText(int i, const QString& text);  // ignored outside 0 .. PanelCount()-1
  void ClearPanels();
  // Where panel i lies in widget coordinates (may extend past the right edge).
  QRect PanelRect(int i) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent*) override;

private:
  std::vector<int> fWidths;
  QStringList fTexts;
};
