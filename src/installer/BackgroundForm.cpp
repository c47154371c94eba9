/*
 * Paints a vertical blue-to-black fade behind the installer window and closes on a click. Each
 * repaint derives the bands from the current height, so a resize needs no stored state. When this
 * window becomes active, it hands the front place and the focus to the visible installer window.
 */
#include "installer/BackgroundForm.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

TBackgroundForm* BackgroundForm = nullptr;

// The extra band covers the remainder: 768 pixels give 154 bands, reaching row 770.
int GradientBandCount(int clientHeight) { return clientHeight / 5 + 1; }

int GradientBandBlue(int band, int clientHeight) {
  if (clientHeight <= 0) return 255;  // nothing visible; avoid dividing by zero
  // 1275 is 5 * 255, so the fade ends at the bottom: at height 1000, band 100 gives 255 - 127 =
  // 128 and band 200 gives 0.
  return qBound(0, 255 - (band * 1275) / clientHeight, 255);
}

TBackgroundForm::TBackgroundForm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("BackgroundForm"));
  setWindowTitle(QStringLiteral("Korvex"));
  setWindowState(Qt::WindowMaximized);
  // Qt skips erasing the background, so paintEvent has to cover the whole window.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAccessibleName(QStringLiteral("Setup background"));
  HelloLabel1 = new QLabel(QStringLiteral("Hello"), this);
  HelloLabel1->setObjectName(QStringLiteral("HelloLabel1"));
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(32);
  font.setItalic(true);
  HelloLabel1->setFont(font);
  HelloLabel1->setAutoFillBackground(true);
  QPalette palette = HelloLabel1->palette();
  palette.setColor(QPalette::WindowText, Qt::yellow);
  palette.setColor(QPalette::Window, QColor(0, 0, 244));
  HelloLabel1->setPalette(palette);
  HelloLabel1->move(60, 24);
  HelloLabel1->adjustSize();
}

void TBackgroundForm::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int h = height();
  const int w = width();
  for (int i = 0; i < GradientBandCount(h); ++i)
    painter.fillRect(QRect(0, 5 * i, w, 5), QColor(0, 0, GradientBandBlue(i, h)));
}

void TBackgroundForm::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) close();
}

void TBackgroundForm::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) FormClick();
}

void TBackgroundForm::mouseDoubleClickEvent(QMouseEvent*) { FormClick(); }

void TBackgroundForm::changeEvent(QEvent* event) {
  // Keep the installer window in front of the background.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    // Activating the installer window makes this one inactive, so the event that follows fails the
    // test above and no loop starts.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String("SetupMainForm") && w->isVisible()) {
        w->raise();
        w->activateWindow();
      }
  }
  QWidget::changeEvent(event);
}
