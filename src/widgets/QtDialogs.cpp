/*
 * Shows the program's dialogs with Qt widgets and turns their outcomes into the modal results,
 * paths and colours the callers expect. The Make functions build and prepare a Qt dialog without
 * showing it and give it to the caller; the QtDialogs methods own it while it runs and read the
 * answer afterwards. StandardMessageDialog is built by hand and ends directly with a modal result,
 * whereas a QMessageBox answer has to be translated back. Message, input and modal windows are
 * placed with OpenOver before they run, while file, folder and colour dialogs take the active
 * window as parent.
 */
#include "widgets/QtDialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include "base/NamedFiles.h"
#include "widgets/WidgetHelpers.h"

namespace {

// The message dialog makes no picture for Custom, so the value returned at the end is only a
// fallback.
QStyle::StandardPixmap PixmapFor(MsgKind kind) {
  switch (kind) {
    case MsgKind::Warning: return QStyle::SP_MessageBoxWarning;
    case MsgKind::Error: return QStyle::SP_MessageBoxCritical;
    case MsgKind::Information: return QStyle::SP_MessageBoxInformation;
    case MsgKind::Confirmation: return QStyle::SP_MessageBoxQuestion;
    case MsgKind::Custom: break;
  }
  return QStyle::SP_CustomBase;
}

QMessageBox::Icon BoxIconFor(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Information: return QMessageBox::Information;
    case BoxIcon::Warning: return QMessageBox::Warning;
    case BoxIcon::Error: return QMessageBox::Critical;
    case BoxIcon::Question: return QMessageBox::Question;
    case BoxIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

// What the message box's picture says, in the words of the standard message dialog.
QString BoxIconName(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Information: return MsgKindCaption(MsgKind::Information);
    case BoxIcon::Warning: return MsgKindCaption(MsgKind::Warning);
    case BoxIcon::Error: return MsgKindCaption(MsgKind::Error);
    case BoxIcon::Question: return MsgKindCaption(MsgKind::Confirmation);
    case BoxIcon::None: break;
  }
  return {};
}

// Qt's file dialog leaves its two lists of choices without the labels beside them, so a screen
// reader would announce them by their current item only; and its accept button does not say why
// it is disabled. The parts are found by the names Qt gives them; a native dialog has none.
void CompleteFileDialog(QFileDialog& dialog, const QString& whyNotAccept) {
  const struct {
    const char* label;
    const char* field;
  } pairs[] = {{"lookInLabel", "lookInCombo"}, {"fileTypeLabel", "fileTypeCombo"}};
  for (const auto& pair : pairs) {
    auto* label = dialog.findChild<QLabel*>(QLatin1String(pair.label));
    auto* field = dialog.findChild<QWidget*>(QLatin1String(pair.field));
    // A missing part is skipped, and a label that already has a buddy keeps it.
    if (label && field && !label->buddy()) label->setBuddy(field);
  }
  if (auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
    for (QAbstractButton* b : box->buttons())
      if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) ExplainWhenDisabled(b, whyNotAccept);
}

// Used in both directions: to add the buttons of a message box, and to find which result a pressed
// button stands for. Two results must therefore never share a button here, or the first one in the
// box's list would win.
QMessageBox::StandardButton StandardButtonFor(int result) {
  switch (result) {
    case mrOk: return QMessageBox::Ok;
    case mrCancel: return QMessageBox::Cancel;
    case mrYes: return QMessageBox::Yes;
    case mrNo: return QMessageBox::No;
    case mrRetry: return QMessageBox::Retry;
    case mrAbort: return QMessageBox::Abort;
    case mrIgnore: return QMessageBox::Ignore;
    default: return QMessageBox::NoButton;
  }
}

}  // namespace

StandardMessageDialog::StandardMessageDialog(const QString& text, MsgKind kind, MsgButtons buttons, QWidget* parent)
    : QDialog(parent), set_(buttons) {
  setWindowTitle(MsgKindCaption(kind));
  setModal(true);
  auto* outer = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  if (kind != MsgKind::Custom) {
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("Image"));
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(PixmapFor(kind), nullptr, this).pixmap(size, size));
    icon->setAlignment(Qt::AlignTop);
    // The picture says what kind of message this is.
    icon->setAccessibleName(MsgKindCaption(kind));
    top->addWidget(icon);
  }
  auto* message = new QLabel(text, this);
  message->setObjectName(QStringLiteral("Message"));
  // Plain text shows a message with angle brackets or ampersands as it was written, not as markup.
  message->setTextFormat(Qt::PlainText);
  top->addWidget(message, 1);
  setAccessibleDescription(text);
  outer->addLayout(top);

  auto* row = new QHBoxLayout;
  row->addStretch(1);
  const int defaultResult = MessageDlgDefaultResult(buttons);
  // kMsgButtonOrder, not the order in which the caller combined the flags, decides the places from
  // left to right. The same order goes into buttons_, on which relabel depends.
  for (MsgButton b : kMsgButtonOrder) {
    if (!(buttons & b)) continue;
    auto* button = new QPushButton(StandardButtonCaption(b), this);
    const int result = ModalResultOf(b);
    button->setProperty("modalResult", result);
    if (result != mrNone && result == defaultResult) button->setDefault(true);
    // A button whose result is mrNone gets no handler here, so pressing it does not end the
    // dialog; its result can still be read from the modalResult property.
    if (result != mrNone) connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    row->addWidget(button);
    buttons_ << button;
  }
  row->addStretch(1);
  outer->addLayout(row);
  UseKeyboardButtons(this);
}

// Captions go by position among the buttons shown, not by their kind. With two buttons and one
// caption the first is renamed and the second keeps its standard text; captions beyond the last
// button are ignored.
void StandardMessageDialog::relabel(const QStringList& captions) {
  for (qsizetype k = 0; k < buttons_.size() && k < captions.size(); ++k) buttons_[k]->setText(captions[k]);
}

// Escape is handled before QDialog sees it, because QDialog would call reject and so answer
// mrCancel for any set of buttons. Here the set decides, and when it has no result for Escape the
// key is swallowed and the dialog stays open.
void StandardMessageDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    const int result = MessageDlgEscapeResult(set_);
    if (result != mrNone) done(result);
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Closing the window counts as mrCancel even when there is no Cancel button. The check for
// visibility keeps a close event that reaches an already hidden dialog from finishing it a second
// time.
void StandardMessageDialog::closeEvent(QCloseEvent* event) {
  event->accept();
  if (isVisible()) done(mrCancel);
}

// QDialog's own version would end with its Rejected code; this one gives callers a modal result
// instead.
void StandardMessageDialog::reject() { done(mrCancel); }

namespace {

// Closing a message box is never a yes: cancel where there is one, else no.
int ClosedResult(const QList<int>& results) {
  // The list must not be empty. Yes and No give mrNo; a lone OK gives mrOk, as there is nothing
  // else to answer.
  return results.contains(int(mrCancel)) ? int(mrCancel) : results.contains(int(mrNo)) ? int(mrNo) : results.first();
}

}  // namespace

std::unique_ptr<QMessageBox> MakeMessageBox(const QString& text, const QString& caption, BoxIcon icon,
                                            BoxButtons buttons) {
  auto box = std::make_unique<QMessageBox>(BoxIconFor(icon), caption, text);
  box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  box->setTextFormat(Qt::PlainText);
  const QList<int> results = BoxButtonResults(buttons);
  for (int r : results) box->addButton(StandardButtonFor(r));
  // The first result is the default except in the one set that asks for No.
  const int defaultResult = buttons == BoxButtons::YesNoDefaultNo ? int(mrNo) : results.first();
  box->setDefaultButton(StandardButtonFor(defaultResult));
  // Named outright so that Escape and the window's close button give the same answer as
  // ClosedResult, rather than leaving Qt to pick a button.
  box->setEscapeButton(StandardButtonFor(ClosedResult(results)));
  // The picture is found by Qt's internal object name; where no such label exists, it simply goes
  // without an accessible name.
  if (auto* picture = box->findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label")))
    picture->setAccessibleName(BoxIconName(icon));
  UseKeyboardButtons(box.get());
  FrameFocusedControls(box.get());
  return box;
}

int QtDialogs::MessageBox(const QString& text, const QString& caption, BoxIcon icon, BoxButtons buttons) {
  const std::unique_ptr<QMessageBox> box = MakeMessageBox(text, caption, icon, buttons);
  OpenOver(box.get(), OwnerWindow(box.get()));
  box->exec();
  // The return value of exec is not used, since it speaks of Qt's buttons and not of modal
  // results. If no button was clicked, this yields NoButton, the loop finds no match and
  // ClosedResult answers.
  const auto pressed = box->standardButton(box->clickedButton());
  const QList<int> results = BoxButtonResults(buttons);
  for (int r : results)
    if (StandardButtonFor(r) == pressed) return r;
  return ClosedResult(results);
}

int QtDialogs::MessageDlg(const QString& text, MsgKind kind, MsgButtons buttons, const QStringList& captions) {
  StandardMessageDialog dialog(text, kind, buttons);
  // Relabelled before the dialog is placed and shown, so that its size already fits the new
  // captions. An empty list changes nothing.
  dialog.relabel(captions);
  OpenOver(&dialog, OwnerWindow(&dialog));
  return dialog.exec();
}

std::unique_ptr<QInputDialog> MakeInputDialog(const QString& caption, const QString& prompt, const QString& value,
                                              QWidget* parent) {
  auto dialog = std::make_unique<QInputDialog>(parent);
  dialog->setWindowTitle(caption);
  dialog->setLabelText(prompt);
  dialog->setTextValue(value);
  dialog->setTextEchoMode(QLineEdit::Normal);
  // The dialog makes its buttons only when it is first laid out.
  dialog->adjustSize();
  UseKeyboardButtons(dialog.get());
  FrameFocusedControls(dialog.get());
  return dialog;
}

// On cancel the caller's value stays untouched. An empty text that was accepted still returns
// true, so the return value, not the text, tells the two apart.
bool QtDialogs::InputQuery(const QString& caption, const QString& prompt, QString& value) {
  const std::unique_ptr<QInputDialog> dialog = MakeInputDialog(caption, prompt, value);
  OpenOver(dialog.get(), OwnerWindow(dialog.get()));
  if (dialog->exec() != QDialog::Accepted) return false;
  value = dialog->textValue();
  return true;
}

std::unique_ptr<QFileDialog> MakeFileDialog(const FileDialogRequest& request, bool save, QWidget* parent) {
  auto dialog = std::make_unique<QFileDialog>(parent, request.caption, request.dir);
  dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Saving accepts a name that does not exist yet, whatever mustExist says; opening does so only
  // when mustExist is false.
  dialog->setFileMode(save ? QFileDialog::AnyFile
                           : (request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile));
  if (!request.confirmOverwrite) dialog->setOption(QFileDialog::DontConfirmOverwrite);
  const QStringList filters = QtFilterList(request.filter);
  if (!filters.isEmpty()) {
    dialog->setNameFilters(filters);
    // filterIndex counts from 1: 2 selects filters[1]. An index of 0 or one past the end falls
    // back to the first filter.
    dialog->selectNameFilter(filters.value(request.filterIndex - 1, filters.first()));
  }
  if (!request.fileName.isEmpty()) dialog->selectFile(request.fileName);
  CompleteFileDialog(*dialog, save || !request.mustExist ? QStringLiteral("Type or choose a file name first")
                                                         : QStringLiteral("Choose an existing file first"));
  UseKeyboardButtons(dialog.get());
  FrameFocusedControls(dialog.get());
  return dialog;
}

namespace {

// An empty string means that nothing was chosen, whether by cancelling or because the dialog
// returned no file.
QString RunFileDialog(const FileDialogRequest& request, bool save) {
  const std::unique_ptr<QFileDialog> dialog = MakeFileDialog(request, save, QApplication::activeWindow());
  if (dialog->exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog->selectedFiles();
  // Qt's own text for a name that is not UTF-8 names nothing: the name as its bytes read.
  return chosen.isEmpty() ? QString() : PathFromShownName(chosen.first());
}

}  // namespace

QString QtDialogs::OpenFileName(const FileDialogRequest& request) { return RunFileDialog(request, false); }

QString QtDialogs::SaveFileName(const FileDialogRequest& request) { return RunFileDialog(request, true); }

std::unique_ptr<QFileDialog> MakeFolderDialog(const QString& caption, const QString& startDir, bool newFolderButton,
                                              QWidget* parent) {
  auto dialog = std::make_unique<QFileDialog>(parent, caption, startDir);
  dialog->setFileMode(QFileDialog::Directory);
  QFileDialog::Options options = QFileDialog::ShowDirsOnly;
  // A read-only view offers no button to make a folder.
  if (!newFolderButton) options |= QFileDialog::ReadOnly;
  // setOptions replaces the whole set of options, so one set earlier on this dialog would be lost.
  dialog->setOptions(options);
  dialog->setSupportedSchemes({QStringLiteral("file")});
  CompleteFileDialog(*dialog, QStringLiteral("Choose an existing folder first"));
  UseKeyboardButtons(dialog.get());
  FrameFocusedControls(dialog.get());
  return dialog;
}

// Three outcomes: empty when nothing was chosen, the path of a local folder, or a question mark
// for a folder that is not local and so has no path to give. The choice is read as a URL to make
// that last case visible.
QString QtDialogs::BrowseFolder(const QString& caption, const QString& startDir, bool newFolderButton) {
  const std::unique_ptr<QFileDialog> dialog =
      MakeFolderDialog(caption, startDir, newFolderButton, QApplication::activeWindow());
  if (dialog->exec() != QDialog::Accepted) return {};
  const QUrl chosen = dialog->selectedUrls().value(0);
  if (chosen.isEmpty()) return {};
  return chosen.isLocalFile() ? PathFromShownName(chosen.toLocalFile()) : QStringLiteral("?");
}

std::unique_ptr<QColorDialog> MakeColorDialog(const QColor& initial, const QList<QColor>& customColors,
                                              QWidget* parent) {
  // Qt keeps the custom colours for the whole application, not for one dialog. Colours beyond
  // customCount are dropped, and with a shorter list the remaining slots keep what they held.
  for (int i = 0; i < customColors.size() && i < QColorDialog::customCount(); ++i)
    QColorDialog::setCustomColor(i, customColors[i]);
  auto dialog = std::make_unique<QColorDialog>(parent);
  dialog->setCurrentColor(initial);
  UseKeyboardButtons(dialog.get());
  FrameFocusedControls(dialog.get());
  return dialog;
}

QColor QtDialogs::PickColor(const QColor& initial, const QList<QColor>& customColors) {
  const std::unique_ptr<QColorDialog> dialog = MakeColorDialog(initial, customColors, QApplication::activeWindow());
  // Cancelling gives an invalid QColor, so callers can tell it from a chosen black with isValid.
  return dialog->exec() == QDialog::Accepted ? dialog->selectedColor() : QColor();
}

// A QDialog runs its own loop and returns its result. Any other window is made modal and events
// are processed here until it is hidden, which returns mrNone because such a window has no result.
// The window must outlive this loop, which asks it again after each round of events; it is not
// deleted here.
int QtDialogs::ShowModal(QWidget* window) {
  OpenOver(window, OwnerWindow(window));
  if (auto* dialog = qobject_cast<QDialog*>(window)) return dialog->exec();
  window->setWindowModality(Qt::ApplicationModal);
  window->show();
  while (window->isVisible()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return mrNone;
}
