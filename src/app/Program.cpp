#include "app/Program.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "core/Design.h"
#include "core/Dialogs.h"
#include "core/InstallerState.h"
#include "designer/DesignForm.h"
#include "installer/BackgroundForm.h"
#include "installer/ReadmeForm.h"
#include "installer/SetupMainForm.h"
#include "widgets/AboutCommForm.h"
#include "widgets/QtDialogs.h"

namespace {

// The program's one installer state and its one design, living as long as the windows.
InstallerState& ProgramState() {
  static InstallerState state;
  return state;
}

Design& ProgramDesign() {
  static Design design;
  return design;
}

QtMessageHandler g_previousHandler = nullptr;

void StartupMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    if (g_previousHandler)
      g_previousHandler(type, context, message);
    else
      std::fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(type, context, message)));
    return;
  }
  std::fprintf(stderr,
               "%s\nkorvex: no display could be opened. Start it on a desktop, under xvfb-run, or with /s "
               "for an unattended run.\n",
               qUtf8Printable(message));
  std::fflush(stderr);
  std::_Exit(kNoDisplayStatus);
}

}  // namespace

QtMessageHandler ExplainMissingDisplay() {
  g_previousHandler = qInstallMessageHandler(StartupMessage);
  return g_previousHandler;
}

void CreateWindows(InstallerState& state, Design& design) {
  SetupMainForm = new TSetupMainForm(state, design);
  ReadmeForm = new TReadmeForm(state);
  DesignForm = new TDesignForm(state, design);
  AboutCommForm = new TAboutCommForm;
  BackgroundForm = new TBackgroundForm;

  // What the designer asks of the installer's windows, which it cannot reach itself.
  DesignForm->hooks.EditReadme = [] {
    ReadmeForm->Memo1->setReadOnly(false);
    dialogs().ShowModal(ReadmeForm);
    ReadmeForm->Memo1->setReadOnly(true);
  };
  DesignForm->hooks.CurrentLogo = [] { return SetupMainForm->Image1->pixmap().toImage(); };
  DesignForm->hooks.NewOtherDesign = [] { SetupMainForm->NewDesignButton1->click(); };
  // What the installer window asks of the designer window, its sibling.
  SetupMainForm->hooks.EditDesign = [](const QColor& color) {
    QPalette colour = DesignForm->palette();
    colour.setColor(QPalette::Window, color);
    DesignForm->setPalette(colour);
    return dialogs().ShowModal(DesignForm);
  };
  SetupMainForm->hooks.LoadDesign = [] { DesignForm->LoadButton1Click(Sender::Code); };
  SetupMainForm->hooks.ShowDesignTestPanel = [](bool shown) { DesignForm->DesignTestGroupBox1->setVisible(shown); };
}

void CreateProgramWindows(const QString& executablePath, const QStringList& arguments) {
  // A test hook: with KORVEX_TEST_DIALOGS=dismiss no dialogs are installed, so every question is
  // answered as its Esc key would answer it and its text goes to standard error (see dialogs()):
  // an end-to-end test runs the program as a process without a display or a user.
  static QtDialogs qtDialogs;
  SetDialogs(qEnvironmentVariable("KORVEX_TEST_DIALOGS") == QLatin1String("dismiss") ? nullptr : &qtDialogs);

  InstallerState& state = ProgramState();
  state = InstallerState();
  Design& design = ProgramDesign();
  design.Reset();
  state.ExecutablePath = executablePath;
  state.HasFirstParameter = !arguments.isEmpty();
  state.FirstParameter = arguments.value(0);

  CreateWindows(state, design);
  // "/d" has already started a new design elsewhere: nothing is shown, the program ends.
  if (SetupMainForm->programEnding()) {
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    return;
  }

  // The program ends when the main window closes, whatever else is still open.
  QApplication::setQuitOnLastWindowClosed(false);
  QObject::connect(SetupMainForm, &TSetupMainForm::closed, qApp, &QApplication::quit, Qt::QueuedConnection);
  SetupMainForm->show();
}

bool PreferWaylandSession() {
  if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariable("XDG_SESSION_TYPE") != QLatin1String("wayland"))
    return false;
  qputenv("QT_QPA_PLATFORM", "wayland;xcb");
  return true;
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
