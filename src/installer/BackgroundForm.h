#pragma once
// The full-screen background: a borderless, maximised window painted from pure blue at the top
// to black at the bottom in bands of 5 pixels, with the application's name, shown behind the
// installer window in full-screen setups.
#include <QLabel>
#include <QWidget>

// Number of bands painted for a client height: height / 5 + 1.
int GradientBandCount(int clientHeight);
// Blue of band i (rows 5i to 5i+5): 255 - i * 1275 / height (integer division).
int GradientBandBlue(int band, int clientHeight);

class TBackgroundForm : public QWidget {
  Q_OBJECT
 public:
  explicit TBackgroundForm(QWidget* parent = nullptr);

  QLabel* HelloLabel1 = nullptr;

  void FormClick() { close(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
};

extern TBackgroundForm* BackgroundForm;
