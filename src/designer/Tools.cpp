// The tools: readme and licence, logo, colour, folders, help, about, another design.
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QWindow>

#include "base/HostPath.h"
#include "base/NamedFiles.h"
#include "base/TextFile.h"
#include "core/Dialogs.h"
#include "core/FileHelpers.h"
#include "core/FolderTags.h"
#include "core/Programs.h"
#include "core/RunNames.h"
#include "core/SetupData.h"
#include "core/SetupKeys.h"
#include "designer/CommandHelpers.h"
#include "designer/DesignForm.h"
#include "distrib/DistributionHost.h"
#include "widgets/AboutCommForm.h"
#include "widgets/MessageBoxes.h"
#include "widgets/WidgetHelpers.h"
#include "platform/PlaceFiles.h"

namespace {

const QString kLogoName = QStringLiteral("setlogo.bmp");

QString InSourceDir(const QString& sourceDir, const QString& name) {
  return HostPath(QDir(sourceDir.isEmpty() ? QStringLiteral(".") : sourceDir).filePath(name));
}

}  // namespace

QList<QColor> DesignCustomColors() {
  // Stored as the system keeps colours: blue, green, red from the high-order byte down.
  QList<QColor> colors;
  for (unsigned bgr : {0xBBCCCCu, 0xF9D98Eu, 0xFFCEEDu, 0xF2FEE2u, 0x202020u, 0xD8E8FFu})
    colors << QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
  return colors;
}

QString FormColorValue(const QColor& color) {
  const unsigned bgr = unsigned(color.blue()) << 16 | unsigned(color.green()) << 8 | unsigned(color.red());
  return QStringLiteral("$") + QStringLiteral("%1").arg(bgr, 8, 16, QLatin1Char('0')).toUpper();
}

void TDesignForm::EditReadmeButton1Click() {
  if (hooks.EditReadme) hooks.EditReadme();
  RefreshFileList();
}

void TDesignForm::EditLogoPictureButton1Click() {
  const QString logo = InSourceDir(state.SourceDir, kLogoName);
  // The installer copies the logo to the target like any other file of the design.
  const QString line = QStringLiteral("-") + kLogoName.toUpper();
  if (!design.OutputList().contains(line, Qt::CaseInsensitive)) design.AppendOutputLine(line);

  if (!ExistsAt(logo)) {
    QByteArray picture;
    QBuffer buffer(&picture);
    buffer.open(QIODevice::WriteOnly);
    const QImage image = hooks.CurrentLogo ? hooks.CurrentLogo() : QImage();
    QString error;
    if (image.isNull() || !image.save(&buffer, "BMP") || !WriteFileAtomic(logo, picture, &error)) {
      ErrorBox(box::kFileNotWritten, QStringLiteral("Unable to write file: ") + logo + QStringLiteral("\r\n\r\n") + error);
      return;
    }
  }
  DesignerRunHost host;
  OpenDocument(logo, true, host, state.SourceDir);
  RefreshFileList();
}

void TDesignForm::mSetFormColor1Click() {
  const QColor chosen = dialogs().PickColor(palette().color(QPalette::Window), DesignCustomColors());
  if (!chosen.isValid()) return;
  QPalette colour = palette();
  colour.setColor(QPalette::Window, chosen);
  setPalette(colour);
  design.SetKey(setup_key::kFormColor, FormColorValue(chosen));
}

void TDesignForm::mOpenSetOut1Click() {
  DesignerRunHost host;
  OpenDocument(DistributionRoot(), false, host);
}

void TDesignForm::mOpenWorkDev1Click() {
  DesignerRunHost host;
  OpenDocument(state.SourceDir, false, host);
}

void TDesignForm::mOpenTarget1Click() {
  DesignerRunHost host;
  OpenDocument(ExpandFolderTags(design.Key(setup_key::kDefPath), state.AllUsersMode), false, host);
}

void TDesignForm::mHelp1Click() {
  // Help is optional: without a help file the key does nothing.
  for (const QString& help : {DistributionRoot() + QStringLiteral("/_SETUP HELP/setguide.chm"),
                              InSourceDir(state.SourceDir, QStringLiteral("setguide.chm"))}) {
    if (PathExists(help)) {
      DesignerRunHost host;
      OpenDocument(HostPath(help), false, host);
      return;
    }
  }
}

void TDesignForm::mAbout1Click() {
  if (!AboutCommForm) return;
  AboutCommForm->Panel1->show();
  // Over the modal designer the window would be shown but take no input, not even its close box:
  // as the designer's transient it stays usable. It opens over the designer.
  if (isVisible()) OpenOver(AboutCommForm, this);
  AboutCommForm->show();
  AboutCommForm->raise();
}

void TDesignForm::mNewOtherDesign1Click() {
  if (hooks.NewOtherDesign) hooks.NewOtherDesign();
}
