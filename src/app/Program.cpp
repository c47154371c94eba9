#include "app/Program.h"

#include <QApplication>
#include <QTextStream>
#include <QWidget>

#include "core/Dialogs.h"
#include "core/InstallerState.h"
#include "designer/DesignForm.h"
#include "installer/BackgroundForm.h"
#include "installer/ReadmeForm.h"
#include "installer/SetupMainForm.h"
#include "widgets/AboutCommForm.h"
#include "widgets/QtDialogs.h"

namespace {

// A test hook: with KORVEX_TEST_DIALOGS=dismiss every dialog is answered at once as its Esc key
// (or close box) would answer it, and its text goes to standard error after "[dialog] ", so an
// end-to-end test can run the program as a process without a display or a user.
class DismissingDialogs : public Dialogs {
 public:
  int MessageBox(const QString& text, const QString&, BoxIcon, BoxButtons buttons) override {
    tell(text);
    const QList<int> results = BoxButtonResults(buttons);
    if (results.contains(int(mrCancel))) return mrCancel;
    return results.contains(int(mrNo)) ? int(mrNo) : results.first();
  }
  int MessageDlg(const QString& text, MsgKind, MsgButtons buttons, const QStringList&) override {
    tell(text);
    const int result = MessageDlgEscapeResult(buttons);
    return result == mrNone ? int(mrCancel) : result;
  }
  bool InputQuery(const QString&, const QString& prompt, QString&) override { return tell(prompt), false; }
  QString OpenFileName(const QString& caption, const QString&, const QString&) override { return tell(caption), QString(); }
  QString SaveFileName(const QString& caption, const QString&, const QString&) override { return tell(caption), QString(); }
  QString BrowseFolder(const QString& caption, const QString&) override { return tell(caption), QString(); }
  QColor PickColor(const QColor&) override { return {}; }
  int ShowModal(QWidget* window) override { return tell(window->objectName()), int(mrNone); }

 private:
  static void tell(const QString& text) {
    QTextStream(stderr) << "[dialog] " << QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")) << Qt::endl;
  }
};

// The program's one installer state and its dialogs, living as long as the windows.
InstallerState& ProgramState() {
  static InstallerState state;
  return state;
}

}  // namespace

void CreateWindows(InstallerState& state) {
  SetupMainForm = new TSetupMainForm(state);
  ReadmeForm = new TReadmeForm(state);
  DesignForm = new TDesignForm(state);
  AboutCommForm = new TAboutCommForm;
  BackgroundForm = new TBackgroundForm;
}

void CreateProgramWindows(const QString& executablePath, const QStringList& arguments) {
  static QtDialogs qtDialogs;
  static DismissingDialogs dismissing;
  SetDialogs(qEnvironmentVariable("KORVEX_TEST_DIALOGS") == QLatin1String("dismiss") ? static_cast<Dialogs*>(&dismissing)
                                                                                    : &qtDialogs);

  InstallerState& state = ProgramState();
  state = InstallerState();
  state.ExecutablePath = executablePath;
  state.HasFirstParameter = !arguments.isEmpty();
  state.FirstParameter = arguments.value(0);

  CreateWindows(state);

  // The program ends when the main window closes, whatever else is still open.
  QApplication::setQuitOnLastWindowClosed(false);
  QObject::connect(SetupMainForm, &TSetupMainForm::closed, qApp, &QApplication::quit, Qt::QueuedConnection);
  SetupMainForm->show();
}

void DestroyProgramWindows() {
  delete BackgroundForm;
  delete AboutCommForm;
  delete DesignForm;
  delete ReadmeForm;
  delete SetupMainForm;
  BackgroundForm = nullptr;
  AboutCommForm = nullptr;
  DesignForm = nullptr;
  ReadmeForm = nullptr;
  SetupMainForm = nullptr;
}
