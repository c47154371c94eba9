#include "widgets/QtDialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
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

#include "widgets/WidgetHelpers.h"

namespace {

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
  message->setTextFormat(Qt::PlainText);
  top->addWidget(message, 1);
  setAccessibleDescription(text);
  outer->addLayout(top);

  auto* row = new QHBoxLayout;
  row->addStretch(1);
  const int defaultResult = MessageDlgDefaultResult(buttons);
  for (MsgButton b : kMsgButtonOrder) {
    if (!(buttons & b)) continue;
    auto* button = new QPushButton(StandardButtonCaption(b), this);
    const int result = ModalResultOf(b);
    button->setProperty("modalResult", result);
    if (result != mrNone && result == defaultResult) button->setDefault(true);
    if (result != mrNone) connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    row->addWidget(button);
    buttons_ << button;
  }
  row->addStretch(1);
  outer->addLayout(row);
  UseKeyboardButtons(this);
}

void StandardMessageDialog::relabel(const QStringList& captions) {
  for (qsizetype k = 0; k < buttons_.size() && k < captions.size(); ++k) buttons_[k]->setText(captions[k]);
}

void StandardMessageDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    const int result = MessageDlgEscapeResult(set_);
    if (result != mrNone) done(result);
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void StandardMessageDialog::closeEvent(QCloseEvent* event) {
  event->accept();
  if (isVisible()) done(mrCancel);
}

void StandardMessageDialog::reject() { done(mrCancel); }

int QtDialogs::MessageBox(const QString& text, const QString& caption, BoxIcon icon, BoxButtons buttons) {
  QMessageBox box(BoxIconFor(icon), caption, text);
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  box.setTextFormat(Qt::PlainText);
  const QList<int> results = BoxButtonResults(buttons);
  for (int r : results) box.addButton(StandardButtonFor(r));
  const int defaultResult = buttons == BoxButtons::YesNoDefaultNo ? int(mrNo) : results.first();
  box.setDefaultButton(StandardButtonFor(defaultResult));
  // Closing the box is never a yes: cancel where there is one, else no.
  const int closedResult = results.contains(int(mrCancel)) ? int(mrCancel)
                           : results.contains(int(mrNo))   ? int(mrNo)
                                                           : results.first();
  box.setEscapeButton(StandardButtonFor(closedResult));
  box.exec();
  const auto pressed = box.standardButton(box.clickedButton());
  for (int r : results)
    if (StandardButtonFor(r) == pressed) return r;
  return closedResult;
}

int QtDialogs::MessageDlg(const QString& text, MsgKind kind, MsgButtons buttons, const QStringList& captions) {
  StandardMessageDialog dialog(text, kind, buttons);
  dialog.relabel(captions);
  return dialog.exec();
}

bool QtDialogs::InputQuery(const QString& caption, const QString& prompt, QString& value) {
  bool ok = false;
  const QString answer = QInputDialog::getText(nullptr, caption, prompt, QLineEdit::Normal, value, &ok);
  if (ok) value = answer;
  return ok;
}

namespace {

QString RunFileDialog(const FileDialogRequest& request, bool save) {
  QFileDialog dialog(QApplication::activeWindow(), request.caption, request.dir);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : (request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile));
  if (!request.confirmOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  const QStringList filters = QtFilterList(request.filter);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.value(request.filterIndex - 1, filters.first()));
  }
  if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog.selectedFiles();
  return chosen.isEmpty() ? QString() : chosen.first();
}

}  // namespace

QString QtDialogs::OpenFileName(const FileDialogRequest& request) { return RunFileDialog(request, false); }

QString QtDialogs::SaveFileName(const FileDialogRequest& request) { return RunFileDialog(request, true); }

QString QtDialogs::BrowseFolder(const QString& caption, const QString& startDir, bool newFolderButton) {
  QFileDialog::Options options = QFileDialog::ShowDirsOnly;
  // A read-only view offers no button to make a folder.
  if (!newFolderButton) options |= QFileDialog::ReadOnly;
  const QUrl chosen = QFileDialog::getExistingDirectoryUrl(QApplication::activeWindow(), caption,
                                                           QUrl::fromLocalFile(startDir), options,
                                                           {QStringLiteral("file")});
  if (chosen.isEmpty()) return {};
  return chosen.isLocalFile() ? chosen.toLocalFile() : QStringLiteral("?");
}

QColor QtDialogs::PickColor(const QColor& initial, const QList<QColor>& customColors) {
  for (int i = 0; i < customColors.size() && i < QColorDialog::customCount(); ++i)
    QColorDialog::setCustomColor(i, customColors[i]);
  return QColorDialog::getColor(initial, QApplication::activeWindow());
}

int QtDialogs::ShowModal(QWidget* window) {
  if (auto* dialog = qobject_cast<QDialog*>(window)) return dialog->exec();
  window->setWindowModality(Qt::ApplicationModal);
  window->show();
  while (window->isVisible()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return mrNone;
}
