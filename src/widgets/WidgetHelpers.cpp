#include "widgets/WidgetHelpers.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFocusFrame>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>
#include <QWidget>
#include <QWindow>

BusyCursor::BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
BusyCursor::~BusyCursor() { QApplication::restoreOverrideCursor(); }

void BusySwitch::Set(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  if (busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

QFont CourierNew(int pixelSize) {
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  if (pixelSize > 0) font.setPixelSize(pixelSize);
  return font;
}

void KeepSelectionVisible(QWidget* field) {
  QPalette palette = field->palette();
  palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   palette.color(QPalette::Active, QPalette::HighlightedText));
  field->setPalette(palette);
}

int GetColorDepth() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 0;
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->depth() : 0;
}

void CentreOnScreen(QWidget* window) {
  // A Wayland compositor places the windows itself; a client's position is not asked.
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return;
  const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame = window->frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window->move(frame.topLeft());
}

QWidget* OwnerWindow(const QWidget* window) {
  const auto usable = [window](QWidget* w) {
    return w && w->window() != window && w->window()->isVisible() && !w->window()->isMinimized();
  };
  if (QWidget* modal = QApplication::activeModalWidget(); usable(modal)) return modal->window();
  if (QWidget* active = QApplication::activeWindow(); usable(active)) return active->window();
  // Where nothing has the keyboard (a compositor that gives none, a window just closed): a window
  // of the program, one that covers the screen (the background window) only when there is no other.
  QWidget* covering = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    const Qt::WindowType type = top->windowType();
    if ((type != Qt::Window && type != Qt::Dialog) || !usable(top)) continue;
    if (!top->isFullScreen() && !top->isMaximized()) return top;
    if (!covering) covering = top;
  }
  return covering;
}

void OpenOver(QWidget* window, QWidget* owner) {
  if (owner == window) owner = nullptr;
  // A window with a parent widget has its parent's window as its transient parent already.
  if (window->parentWidget()) return;
  window->winId();  // makes the native window, whose parent is set below
  QWindow* handle = window->windowHandle();
  if (!handle) return;
  handle->setTransientParent(owner ? owner->window()->windowHandle() : nullptr);
  // A window already shown stays where the user has it.
  if (!owner || window->isVisible() || QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return;
  window->ensurePolished();
  if (!window->testAttribute(Qt::WA_Resized)) window->adjustSize();
  QRect frame = window->frameGeometry();
  frame.moveCenter(owner->window()->frameGeometry().center());
  // Kept on the owner's screen, title bar included.
  if (const QScreen* screen = owner->window()->screen()) {
    const QRect room = screen->availableGeometry();
    frame.moveLeft(qBound(room.left(), frame.left(), qMax(room.left(), room.right() - frame.width() + 1)));
    frame.moveTop(qBound(room.top(), frame.top(), qMax(room.top(), room.bottom() - frame.height() + 1)));
  }
  window->move(frame.topLeft());
}

namespace {

// Follows the keyboard focus over the push buttons of one window: frames the focused button,
// lets Enter press it and, in a dialog, lends it the default look while it has the focus (the
// dialog's own default button gets it back when the focus leaves). The frame belongs to the
// watcher: a focus frame drops its own event filter from a widget it leaves, which must not take
// the watching with it.
class ButtonFocusWatcher : public QObject {
 public:
  explicit ButtonFocusWatcher(QWidget* window) : QObject(window), frame_(new QFocusFrame(window)) {
    frame_->setObjectName(QStringLiteral("ButtonFocusFrame"));
    QPalette palette = frame_->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Active, QPalette::Highlight));
    frame_->setPalette(palette);
    frame_->hide();
    inDialog_ = qobject_cast<QDialog*>(window) != nullptr;
  }
  void watch(QPushButton* button) {
    // Auto-default buttons would let a dialog make the first of them its default button, which
    // Enter would then press from anywhere in the window.
    button->setAutoDefault(false);
    if (button->isDefault()) dialogDefault_ = button;
    button->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* button = qobject_cast<QPushButton*>(watched);
    if (!button) return false;  // a button being destroyed
    switch (event->type()) {
      case QEvent::FocusIn:
        if (frame_) {
          frame_->setWidget(button);
          frame_->show();
        }
        if (inDialog_) button->setDefault(true);
        break;
      case QEvent::FocusOut:
        if (frame_ && frame_->widget() == button) frame_->setWidget(nullptr);
        if (inDialog_ && button != dialogDefault_) {
          button->setDefault(false);
          if (dialogDefault_) dialogDefault_->setDefault(true);
        }
        break;
      case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && button->isEnabled()) {
          button->click();
          return true;
        }
        break;
      }
      default: break;
    }
    return false;
  }

 private:
  QPointer<QFocusFrame> frame_;
  QPointer<QPushButton> dialogDefault_;
  bool inDialog_ = false;
};

struct FittedText {
  QStringList lines;
  bool elided = false;
};

QString TrimmedRight(QString s) {
  while (!s.isEmpty() && s.back().isSpace()) s.chop(1);
  return s;
}

FittedText FitText(const QString& text, const QFont& font, int width, int maxLines, bool wrap) {
  maxLines = qMax(1, maxLines);
  width = qMax(1, width);
  // Every line the text would take with unlimited room, each with the text from its start on.
  struct Line {
    QString text, rest;
  };
  QList<Line> all;
  const QStringList paragraphs = text.split(QLatin1Char('\n'));
  for (qsizetype p = 0; p < paragraphs.size(); ++p) {
    const QString& paragraph = paragraphs[p];
    const QString following = paragraphs.mid(p + 1).join(QLatin1Char(' '));
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WordWrap : QTextOption::ManualWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      QString rest = paragraph.mid(line.textStart());
      if (!following.isEmpty()) rest += QLatin1Char(' ') + following;
      all.append({TrimmedRight(paragraph.mid(line.textStart(), line.textLength())), rest});
    }
    layout.endLayout();
  }

  FittedText fit;
  const QFontMetrics metrics(font);
  for (qsizetype i = 0; i < all.size(); ++i) {
    const bool lastRoom = fit.lines.size() == maxLines - 1;
    const bool moreFollow = i + 1 < all.size();
    if (metrics.horizontalAdvance(all[i].text) > width || (lastRoom && moreFollow)) {
      fit.lines << metrics.elidedText(TrimmedRight(all[i].rest), Qt::ElideRight, width);
      fit.elided = true;
      break;
    }
    fit.lines << all[i].text;
  }
  return fit;
}

}  // namespace

void UseKeyboardButtons(QWidget* window) {
  auto* watcher = new ButtonFocusWatcher(window);
  for (QPushButton* button : window->findChildren<QPushButton*>()) watcher->watch(button);
}

namespace {

// A ring in the highlight colour drawn inside a control, over its own painting: a frame around it
// would be clipped where the control fills its parent.
class FocusRing : public QWidget {
 public:
  explicit FocusRing(QWidget* control) : QWidget(control) {
    setObjectName(QStringLiteral("FocusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), 2));
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
  }
};

// Shows the ring of whichever watched control has the focus.
class FocusRingFollower : public QObject {
 public:
  using QObject::QObject;
  void watch(QWidget* control) {
    new FocusRing(control);
    control->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* control = qobject_cast<QWidget*>(watched);
    auto* ring = control ? control->findChild<QWidget*>(QStringLiteral("FocusRing"), Qt::FindDirectChildrenOnly)
                         : nullptr;
    if (!ring) return false;
    switch (event->type()) {
      case QEvent::FocusIn:
        ring->setGeometry(control->rect());
        ring->raise();
        ring->show();
        break;
      case QEvent::FocusOut: ring->hide(); break;
      case QEvent::Resize: ring->setGeometry(control->rect()); break;
      default: break;
    }
    return false;
  }
};

// Controls the styles mark plainly themselves when they have the focus. Push buttons get their
// frame from UseKeyboardButtons, except in a button box, which lays them out edge to edge, so
// that the frame around them is cut off.
bool MarksItsOwnFocus(const QWidget* w) {
  if (qobject_cast<const QPushButton*>(w)) return !qobject_cast<const QDialogButtonBox*>(w->parentWidget());
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QCheckBox*>(w) ||
         qobject_cast<const QRadioButton*>(w) || qobject_cast<const QLabel*>(w);
}

}  // namespace

void FrameFocusedControls(QWidget* window) {
  auto* follower = new FocusRingFollower(window);
  for (QWidget* w : window->findChildren<QWidget*>())
    if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && !MarksItsOwnFocus(w)) follower->watch(w);
}

namespace {

// Runs a label's action on Enter and Space while it has the focus.
class KeyActivation : public QObject {
 public:
  KeyActivation(QLabel* label, std::function<void()> action) : QObject(label), action_(std::move(action)) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & ~Qt::KeypadModifier) return false;
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter && key->key() != Qt::Key_Space) return false;
    if (!key->isAutoRepeat()) action_();
    return true;
  }

 private:
  std::function<void()> action_;
};

}  // namespace

void ActivateOnKeys(QLabel* label, std::function<void()> action) {
  label->setFocusPolicy(Qt::StrongFocus);
  label->installEventFilter(new KeyActivation(label, std::move(action)));
  // A transparent frame when unfocused keeps the text from moving when the focus comes.
  label->setStyleSheet(QStringLiteral("QLabel { border: 1px solid transparent; }"
                                      "QLabel:focus { border: 1px dotted palette(highlight); }"));
}

void NameForAssistiveTechnology(QWidget* field, const QString& name) {
  field->setAccessibleName(name);
  auto* label = new QLabel(name, field->parentWidget());
  label->setObjectName(field->objectName() + QStringLiteral("Name"));
  label->setTextFormat(Qt::PlainText);
  label->setBuddy(field);
  label->hide();
}

void SetEnabledWithReason(QWidget* control, bool enabled, const QString& whyNot) {
  control->setEnabled(enabled);
  control->setAccessibleDescription(enabled ? QString() : whyNot);
}

namespace {

class DisabledReason : public QObject {
 public:
  DisabledReason(QWidget* control, QString whyNot) : QObject(control), whyNot_(std::move(whyNot)) { update(control); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::EnabledChange) update(static_cast<QWidget*>(watched));
    return false;
  }

 private:
  void update(QWidget* control) { control->setAccessibleDescription(control->isEnabled() ? QString() : whyNot_); }
  QString whyNot_;
};

}  // namespace

void ExplainWhenDisabled(QWidget* control, const QString& whyNot) {
  control->installEventFilter(new DisabledReason(control, whyNot));
}

QStringList FitTextLines(const QString& text, const QFont& font, int width, int maxLines, bool wrap) {
  return FitText(text, font, width, maxLines, wrap).lines;
}

QRect FittedLabel::textRect() const {
  // As the label lays out its own text: inside the margin, and indented within a frame.
  QRect rect = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  int indent = this->indent();
  if (indent < 0 && frameWidth() > 0) indent = fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin();
  if (indent > 0) {
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    if (align & Qt::AlignLeft) rect.setLeft(rect.left() + indent);
    if (align & Qt::AlignRight) rect.setRight(rect.right() - indent);
    if (align & Qt::AlignTop) rect.setTop(rect.top() + indent);
    if (align & Qt::AlignBottom) rect.setBottom(rect.bottom() - indent);
  }
  return rect;
}

namespace {

// A line has room when its letters do: the descenders of the last line may touch the edge. Fonts
// standing in for Arial differ in how much room they claim below the line, and one that claims
// more would otherwise halve what a two-line title shows.
FittedText FitLabel(const QLabel& label, const QRect& rect) {
  const QFontMetrics metrics = label.fontMetrics();
  const int lineHeight = qMax(1, metrics.lineSpacing());
  const int lines = rect.height() < metrics.ascent() ? 0 : (rect.height() - metrics.ascent()) / lineHeight + 1;
  return FitText(label.text(), label.font(), rect.width(), lines, label.wordWrap());
}

}  // namespace

QStringList FittedLabel::shownLines() const { return FitLabel(*this, textRect()).lines; }

bool FittedLabel::isElided() const { return FitLabel(*this, textRect()).elided; }

QString FittedLabel::effectiveToolTip() const {
  if (!isElided()) return toolTip();
  return toolTip().isEmpty() ? text() : text() + QLatin1Char('\n') + toolTip();
}

void FittedLabel::paintEvent(QPaintEvent* event) {
  const QRect rect = textRect();
  const FittedText fit = FitLabel(*this, rect);
  if (!fit.elided) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  drawFrame(&painter);
  const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
  style()->drawItemText(&painter, rect, int(align), palette(), isEnabled(), fit.lines.join(QLatin1Char('\n')),
                        foregroundRole());
}

bool FittedLabel::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip && isElided()) {
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), effectiveToolTip(), this);
    return true;
  }
  return QLabel::event(event);
}

DropDownComboBox::DropDownComboBox(QWidget* parent) : QComboBox(parent) {
  connect(this, &QComboBox::activated, this, [this] { chosen_ = true; });
}

void DropDownComboBox::showPopup() {
  emit dropDown();
  chosen_ = false;
  QComboBox::showPopup();
}

void DropDownComboBox::hidePopup() {
  QComboBox::hidePopup();
  if (placeholderText().isEmpty()) return;
  // A choice is told (activated) right after the list closes: only a list left without one goes
  // back to the caption.
  QTimer::singleShot(0, this, [this] {
    if (!chosen_ && !view()->isVisible()) setCurrentIndex(-1);
  });
}
