#pragma once
// The Qt implementation of Dialogs, and the standard message dialog it builds.
#include <QDialog>
#include <QList>

#include "core/Dialogs.h"

#include <memory>

class QColorDialog;
class QFileDialog;
class QInputDialog;
class QMessageBox;
class QPushButton;

// The standard message dialog: the kind's caption and icon, the text, one push button per member
// of the button set in the fixed order. Enter and Space press the focused button; Enter presses
// the default button (OK, else Yes, else Retry) while no button has the focus. Esc presses
// Cancel, else No, else OK, and does nothing without them; the close box gives Cancel (2).
class StandardMessageDialog : public QDialog {
  Q_OBJECT
 public:
  StandardMessageDialog(const QString& text, MsgKind kind, MsgButtons buttons, QWidget* parent = nullptr);
  // The push buttons in creation order, each carrying its modal result in the property "modalResult".
  QList<QPushButton*> pushButtons() const { return buttons_; }
  // Relabels the k-th push button with the k-th caption while both last.
  void relabel(const QStringList& captions);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  MsgButtons set_;
  QList<QPushButton*> buttons_;
};

// The dialogs QtDialogs shows, built but not shown, so that they can be looked at open.
std::unique_ptr<QMessageBox> MakeMessageBox(const QString& text, const QString& caption, BoxIcon icon,
                                            BoxButtons buttons);
std::unique_ptr<QInputDialog> MakeInputDialog(const QString& caption, const QString& prompt, const QString& value,
                                              QWidget* parent = nullptr);
std::unique_ptr<QFileDialog> MakeFileDialog(const FileDialogRequest& request, bool save, QWidget* parent = nullptr);
std::unique_ptr<QFileDialog> MakeFolderDialog(const QString& caption, const QString& startDir, bool newFolderButton,
                                              QWidget* parent = nullptr);
std::unique_ptr<QColorDialog> MakeColorDialog(const QColor& initial, const QList<QColor>& customColors,
                                              QWidget* parent = nullptr);

class QtDialogs : public Dialogs {
 public:
  int MessageBox(const QString& text, const QString& caption, BoxIcon icon, BoxButtons buttons) override;
  int MessageDlg(const QString& text, MsgKind kind, MsgButtons buttons, const QStringList& captions) override;
  bool InputQuery(const QString& caption, const QString& prompt, QString& value) override;
  QString OpenFileName(const FileDialogRequest& request) override;
  QString SaveFileName(const FileDialogRequest& request) override;
  QString BrowseFolder(const QString& caption, const QString& startDir, bool newFolderButton) override;
  QColor PickColor(const QColor& initial, const QList<QColor>& customColors) override;
  int ShowModal(QWidget* window) override;
};
