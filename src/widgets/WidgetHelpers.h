#pragma once
// Small helpers the windows share.
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QStringList>

#include <functional>

class QWidget;

// Shows the hourglass for the lifetime of the object.
struct BusyCursor {
  BusyCursor();
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

// The hourglass as a run switches it on and off; off again when the object goes.
class BusySwitch {
 public:
  BusySwitch() = default;
  ~BusySwitch() { Set(false); }
  BusySwitch(const BusySwitch&) = delete;
  BusySwitch& operator=(const BusySwitch&) = delete;
  void Set(bool busy);

 private:
  bool busy_ = false;
};

// "Courier New" (any fixed-pitch font where it is missing); a pixel size of 0 keeps the default.
QFont CourierNew(int pixelSize = 0);
// Keeps a text field's selection coloured as when it has the focus, so it stays visible.
void KeepSelectionVisible(QWidget* field);
// Bits per pixel of the primary screen; 0 when there is no screen.
int GetColorDepth();

// Places a window, frame included, in the centre of the usable area of its screen. Without a
// window manager nobody else would: the window would sit in the top left corner. On Wayland the
// compositor places windows, and nothing is done.
void CentreOnScreen(QWidget* window);

// The window a new window of its own (a message box, the licence, the report) belongs to: the
// modal window in front, else the active window, else a visible window of the program; never
// `window` itself. Null when the program shows nothing else.
QWidget* OwnerWindow(const QWidget* window);
// Opens `window` over `owner` (null: on its own): its transient parent, through which a Wayland
// compositor places a dialog over its parent instead of on its own and an X11 window manager keeps
// it above its parent; and, where the program places its windows itself (X11), centred over the
// owner's frame when it is not shown yet. Called before the window is shown.
void OpenOver(QWidget* window, QWidget* owner);

// Makes the push buttons of `window` work from the keyboard as users expect: Enter and Space
// press the focused button (a dialog's default button takes Enter only while no button has the
// focus), and the focused button wears a clear frame in the highlight colour.
void UseKeyboardButtons(QWidget* window);

// Frames the focused control of `window` in the highlight colour where the styles show its focus
// faintly or not at all: lists, text areas, tool buttons, the push buttons of a button box and
// the like (other push buttons, fields, combo and spin boxes, check and radio buttons show it).
void FrameFocusedControls(QWidget* window);

// Lets a label that answers the mouse be reached and used from the keyboard: it takes the focus
// (Tab and click), Enter and Space run `action` (what the mouse does on it), and a dotted frame in
// the highlight colour shows it has the focus, since the styles draw none around labels.
void ActivateOnKeys(QLabel* label, std::function<void()> action);

// Names `field` for assistive technology where no visible label does: sets its accessible name
// and gives it an unseen label (the label relation is what Linux screen readers announce for a
// combo box, whose accessible name there is always its current item).
void NameForAssistiveTechnology(QWidget* field, const QString& name);

// Enables or disables `control` and tells assistive technology why it is disabled: `whyNot`
// becomes its accessible description while it is disabled.
void SetEnabledWithReason(QWidget* control, bool enabled, const QString& whyNot);
// For a control that others enable and disable: keeps `whyNot` as its accessible description
// while it is disabled, and none while it is enabled.
void ExplainWhenDisabled(QWidget* control, const QString& whyNot);

// Splits `text` into the lines that fit `width` pixels, at most `maxLines` of them, breaking at
// word boundaries when `wrap` is set. When the text does not fit, the last line shown ends in
// "…" (a word too long for a line elides its line).
QStringList FitTextLines(const QString& text, const QFont& font, int width, int maxLines, bool wrap);

// A label that shows its whole text where it has room (wrapped at word boundaries when word wrap
// is on) and otherwise cuts it with "…", offering the whole text as its tooltip. text() stays
// the whole text, so callers read what was set.
class FittedLabel : public QLabel {
 public:
  using QLabel::QLabel;
  // The lines as painted.
  QStringList shownLines() const;
  bool isElided() const;
  // What hovering shows: the whole text when it is cut (followed by the label's own tooltip,
  // if any), else the label's own tooltip.
  QString effectiveToolTip() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QRect textRect() const;
};

// A combo box that says when its list is about to open, so the list can be filled first. With a
// caption, a list left without a choice (Escape, a click elsewhere) shows the caption again, not
// the entry that was merely highlighted or came first in the new list.
class DropDownComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit DropDownComboBox(QWidget* parent = nullptr);
  void setCaption(const QString& caption) { setPlaceholderText(caption); }
  void showPopup() override;
  void hidePopup() override;

 private:
  bool chosen_ = false;

 signals:
  void dropDown();
};
