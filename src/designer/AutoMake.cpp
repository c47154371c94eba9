// The automatic design and the caption line text.

#include <QAction>
#include <QCoreApplication>
#include <QEvent>

#include "base/TextTrim.h"
#include "core/ReportLog.h"
#include "core/RunNames.h"
#include "core/SetupData.h"
#include "core/SetupKeys.h"
#include "design/AutoDesign.h"
#include "designer/CommandHelpers.h"
#include "designer/DesignForm.h"
#include "widgets/MessageBoxes.h"
#include "widgets/WidgetHelpers.h"

namespace {

const QString kWizardCaption = QStringLiteral("Auto make wizard");

// Takes the three lists from the setup lines into the designer's lists, which the file list
// clicks and "Add ^" go on using.
AutoMakeLists TakeLists(TDesignForm& form) {
  const AutoMakeLists lists = AutoMakeListsFrom(form.design.SetupLines());
  form.GroupIconExts = lists.groupIconExts;
  form.ExcludeFileExts = lists.excludeFileExts;
  form.ExcludeDirNames = lists.excludeDirNames;
  return lists;
}

// A new output list from the design folder, then ordering and the size check. Returns the number
// of file lines.
int ScanDesignFolder(TDesignForm& form, const AutoMakeLists& lists) {
  ScanResult scan;
  {
    BusyCursor busy;
    scan = ScanFolder(form.state.SourceDir, form.mAutoMakeWithSubdir1->isChecked(), lists);
    form.design.SetOutputList(scan.lines);
  }
  // Entries a list line cannot name, and folders that could not be read, would be missing from
  // the installation without a word: the report log names them.
  for (const QString& problem : scan.problems) Report(QStringLiteral("** ") + problem);
  if (!scan.problems.isEmpty()) ShowReport();
  form.OrderButtonClick(Sender::Code);
  form.CheckSizeButton1Click(Sender::Code);
  return scan.files;
}


}  // namespace

void TDesignForm::AutoMakeButton1Click() {
  ClearReport();
  QString name = design.AppName();
  QString group = design.Key(setup_key::kDefGroup);
  const AutoMakeLists lists = TakeLists(*this);
  if (!dialogs().InputQuery(kWizardCaption, QStringLiteral("Name of this application"), name)) return;
  if (!dialogs().InputQuery(kWizardCaption, QStringLiteral("Name of Group/ Directory"), group)) return;
  if (!EnterSourceDir(state.SourceDir)) return;
  design.SetSetupLines(AutoDesignSetupLines(BuiltInSetupLines(), name, group, lists));
  const int files = ScanDesignFolder(*this, lists);
  InfoBox(box::kAutoDesignDone, QStringLiteral("Automatic configuration done !\r\n\r\nRemember to click [Save All].\r\n\r\nFiles= ") +
          QString::number(files));
}

void TDesignForm::mAutoMakeOutputList1Click() {
  if (!EnterSourceDir(state.SourceDir)) return;
  ClearReport();
  ScanDesignFolder(*this, TakeLists(*this));
}

void TDesignForm::mAutoMakeWithSubdir1Click() {
  // The menu item is checkable, so a click through it has already inverted the mark.
  if (sender() == mAutoMakeWithSubdir1) return;
  mAutoMakeWithSubdir1->setChecked(!mAutoMakeWithSubdir1->isChecked());
}

void TDesignForm::SetDataLabel1DblClick() {
  QString text = UnmaskText(design.Key(setup_key::kVerDat));
  if (!dialogs().InputQuery(QStringLiteral("SETUP"), QStringLiteral("Enter label"), text)) return;
  design.SetKey(setup_key::kVerDat, UnmaskText(TrimBlanksAndControls(text)));
}
