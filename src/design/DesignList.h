#pragma once
// Design list files (".lst"): a readable, editable form of a whole design. The setup lines stand
// as ";; " comment lines between ";; [main]" and ";; []", then, after an empty line, the output
// list in plain text, each entry followed by a comment with its index and its do-what item.
#include <QString>
#include <QStringList>

inline const QString kDesignListFileName = QStringLiteral("setdata.lst");

// One output list line of the file: the entry, blanks up to 56 characters, " ;", the index
// right-aligned in 3 characters (wider numbers in full), a blank and the item text.
QString DesignListEntryLine(const QString& entry, int index, const QString& itemText);

// The whole file: the setup block, the empty line and one line per entry, `itemTexts[n]` being the
// comment of entry n.
QStringList DesignListLines(const QStringList& setupLines, const QStringList& outputList, const QStringList& itemTexts);

struct ImportedDesignList {
  bool hasSetupBlock = false;  // a ";; [main]" line was found: the setup lines replace the design's
  QStringList setupLines;
  QStringList outputList;
  // The lines left out because they hold a control character (OutputLineHasControl), each as
  // "\r\n" + its line number in the file (from 1) + two blanks + the line as VisibleControls shows it.
  QString refusedText;
};

// Reads a design list file's lines. From a line holding ";; [main]" up to one holding ";; []"
// each line gives a setup line from its fourth character on (at most 255 characters); the block's
// last line is not added, so a file that ends inside the block loses its last line. Every other
// line (the closing ";; []" line and that last line included) is cut at its first ";" and trimmed,
// and gives an output list line when anything is left, unless it names the runtime folder beside
// Setup.exe or a file in it, or holds a control character (refused, see refusedText). A later
// ";; [main]" starts the setup lines afresh.
ImportedDesignList ParseDesignList(const QStringList& fileLines);
