#pragma once
// The message boxes every command uses to tell the user what happened, over Dialogs.
#include <QString>
#include <QStringList>

#include "core/Dialogs.h"

// System message boxes: caption "SETUP Info" / "SETUP Warning" / "SETUP Error", text + two blanks.
void InfoBox(const QString& text);
void WarningBox(const QString& text);  // logs "** " + text first; empty text shows "Error !"
void ErrorBox(const QString& text);    // raises ErrorsFound; logs "** " + text after the box

// The standard message dialog (MessageDlg) with its push buttons relabelled by `captions`.
int AskChoice(const QString& text, MsgKind kind, MsgButtons buttons, const QStringList& captions);
// The standard message dialog with its standard captions.
int MessageDlg(const QString& text, MsgKind kind, MsgButtons buttons);
