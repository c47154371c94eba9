#pragma once
// The message boxes the windows' own handlers show, over Dialogs, each by its name in the question
// table (core/RunNames.h) as a run's are. A run never uses these: it tells through its host
// (core/RunHost).
#include <QString>
#include <QStringList>

#include "core/Dialogs.h"

// System message boxes: caption "SETUP Info" / "SETUP Warning" / "SETUP Error", text + two blanks.
void InfoBox(const QString& name, const QString& text);
void WarningBox(const QString& name, const QString& text);  // logs "** " + text first; empty text shows "Error !"
void ErrorBox(const QString& name, const QString& text);    // logs "** " + text after the box

// The standard message dialog (MessageDlg) with its push buttons relabelled by `captions`.
int AskChoice(const QString& name, const QString& text, MsgKind kind, MsgButtons buttons, const QStringList& captions);
// The standard message dialog with its standard captions.
int MessageDlg(const QString& name, const QString& text, MsgKind kind, MsgButtons buttons);
