/*
 * Turns a design into commented text lines and reads such lines back. Writing puts everything
 * except the entries behind a ";", so reading recovers the entries by cutting comments; the setup
 * block is picked out by its marker lines before that cut.
 */
#include "design/DesignList.h"

#include "base/ControlText.h"
#include "core/RuntimeFiles.h"
#include "core/SetupData.h"

namespace {
constexpr qsizetype kEntryWidth = 56;
constexpr qsizetype kMaxSetupLine = 255;
}  // namespace

QString DesignListEntryLine(const QString& entry, int index, const QString& itemText) {
  // Padding never shortens: an entry over 56 characters stays whole and pushes its comment right.
  // Index 7 gives ";  7".
  return entry.leftJustified(kEntryWidth, QLatin1Char(' ')) + QStringLiteral(" ;") +
         QString::number(index).rightJustified(3, QLatin1Char(' ')) + QLatin1Char(' ') + itemText;
}

QStringList DesignListLines(const QStringList& setupLines, const QStringList& outputList, const QStringList& itemTexts) {
  QStringList lines;
  lines.reserve(setupLines.size() + outputList.size() + 2);
  // No opening marker is added here: a setup line "[main]" has to supply it, or ParseDesignList
  // finds no block.
  for (const QString& line : setupLines) lines << QStringLiteral(";; ") + line;
  lines << QStringLiteral(";; []") << QString();
  // value(n) yields an empty text where itemTexts is shorter than the list.
  for (qsizetype n = 0; n < outputList.size(); ++n) lines << DesignListEntryLine(outputList[n], int(n), itemTexts.value(n));
  return lines;
}

ImportedDesignList ParseDesignList(const QStringList& fileLines) {
  static const QString blockStart = QStringLiteral(";; [main]");
  static const QString blockEnd = QStringLiteral(";; []");
  ImportedDesignList out;
  const qsizetype last = fileLines.size() - 1;
  for (qsizetype i = 0; i <= last; ++i) {
    if (fileLines[i].contains(blockStart)) {
      out.hasSetupBlock = true;
      out.setupLines.clear();
      // Starts on the marker line itself, so "[main]" is kept as a setup line.
      while (!fileLines[i].contains(blockEnd) && i < last) {
        out.setupLines << fileLines[i].mid(3, kMaxSetupLine);
        ++i;
      }
    }
    const QString line = CleanListLine(fileLines[i]);
    if (OutputLineHasControl(line)) {
      out.refusedText += QStringLiteral("\r\n") + QString::number(i + 1) + QStringLiteral("  ") + VisibleControls(line);
      continue;
    }
    // The runtime beside Setup.exe is no application file: it travels by itself.
    if (!line.isEmpty() && !IsRuntimeLine(line)) out.outputList << line;
  }
  return out;
}
