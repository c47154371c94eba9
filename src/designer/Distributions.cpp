// The distributions: ZIP, EXE from ZIP.

#include <QApplication>
#include <QFile>

#include "base/NamedFiles.h"
#include "core/RunNames.h"
#include "designer/CommandHelpers.h"
#include "designer/DesignForm.h"
#include "distrib/SfxExe.h"
#include "distrib/Signing.h"
#include "distrib/ZipDistribution.h"
#include "widgets/WidgetHelpers.h"

void TDesignForm::CreateZIPButton1Click() {
  DesignerRunHost host;
  SigningKey key;
  if (mSignDistributions1->isChecked() && !LoadAuthorKey(key, host)) return;
  const ZipResult zip = RunZipDistribution(host, state, design, mCreateZIPWithSubdir1->isChecked());
  ListBox1->clear();
  // A signature of an earlier ZIP would not match this one.
  if (!key.loaded() && zip.outcome == ZipOutcome::Created) RemoveFileAt(zip.archive + kSignatureSuffix);
  QString error;
  if (key.loaded() && zip.outcome == ZipOutcome::Created && !key.SignDetached(zip.archive, error))
    host.Tell({box::kNotSigned, TellKind::Error, QStringLiteral("Not signed: ") + error});
}

void TDesignForm::mCreateZIPWithSubdir1Click() {
  // A checkable menu item has toggled itself when the menu triggers it; called by code, the
  // handler does the toggling.
  if (sender() != mCreateZIPWithSubdir1) mCreateZIPWithSubdir1->setChecked(!mCreateZIPWithSubdir1->isChecked());
}

void TDesignForm::Zip2ExeButton1Click() {
  DesignerRunHost host;
  SigningKey key;
  if (mSignDistributions1->isChecked() && !LoadAuthorKey(key, host)) return;
  RunSfxExe(host, state, key.loaded() ? &key : nullptr);
}
