#pragma once
// The report log and the message boxes every command uses to tell the user what happened.
#include <QString>
#include <QStringList>

#include "platform/Dialogs.h"

// Executes a report command or appends a line: "s" shows the report window, "c" clears the log
// (and hides the information panel, 600 x 400), "f=NAME" replaces the log by a text file's lines,
// anything else is appended (a text with line breaks shows as several lines).
void Report(const QString& text);
// The lines of the report log as they stand.
QStringList ReportLines();

// System message boxes: caption "SETUP Info" / "SETUP Warning" / "SETUP Error", text + two blanks.
void InfoBox(const QString& text);
void WarningBox(const QString& text);  // logs "** " + text first; empty text shows "Error !"
void ErrorBox(const QString& text);    // raises ErrorsFound; logs "** " + text after the box

// The standard message dialog (MessageDlg) with its push buttons relabelled by `captions`.
int AskChoice(const QString& text, MsgKind kind, MsgButtons buttons, const QStringList& captions);
// The standard message dialog with its standard captions.
int MessageDlg(const QString& text, MsgKind kind, MsgButtons buttons);
