// TDRLabel: a label with a drop shadow. The text wraps at word boundaries;
// "&" marks a mnemonic. Window thread only.
#pragma once

#include <QColor>
#include <QLabel>

namespace zerun {

class TDRLabel : public QLabel {
 public:
  explicit TDRLabel(const QString& caption = QString(), QWidget* parent = nullptr);

  int Deep() const { return deep_; }
  void SetDeep(int v);  // 1 or 2; other values are ignored
  QColor ShadowColor() const { return shadowColor_; }
  void SetShadowColor(QColor c);
  bool Ctl3D() const { return ctl3d_; }
  void SetCtl3D(bool on);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool on);

  // The label's colour (its background) and its font colour.
  QColor Color() const;
  QColor FontColor() const;
  void SetFontColor(QColor c);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool ctl3d_ = true;
  int deep_ = 1;
  QColor shadowColor_;
  bool transparent_ = false;
};

}  // namespace zerun
