#pragma once
// The special folders a design names by tags ("<program files>\Applic") and their expansion on
// the running machine. Which variant of a folder is meant follows the AllUsersMode passed in;
// nothing is cached. No routine fails: a folder that cannot be found gives a fixed fallback text.
#include <QString>

// Documents: all users' when AllUsersMode is 1 or more, else the user's; fallback $HOME/my_documents.
QString GetDocumentsDir(int allUsersMode);
// The user's profile folder ($HOME); fallback "?".
QString GetUserProfileDir();
// Application data: local when AllUsersMode is -1, roaming when 0, common otherwise; fallback "?".
QString GetAppDataDir(int allUsersMode);
// $ProgramFiles when it has at least two characters, else ReadProgramFilesKey().
QString GetProgramFilesDir();
// The registry's "ProgramFilesDir" (else "ProgramFilesPath") of the CurrentVersion key, as stored
// and trimmed of blanks and control characters; "?" when neither can be read.
QString ReadProgramFilesKey();

// Replaces the first occurrence of each tag, in this order and without regard to the tag's case:
// "<program files>", "<pd>", "<my documents>", "<application data>", "<user>". Each search runs on
// the text as changed by the earlier ones; a folder is looked up only when its tag occurs. The
// result is a host path: "\" between folders becomes "/". The drive a "<pd>" stands for is empty
// on this host, so "<pd>\Tools" becomes "/Tools".
QString ExpandFolderTags(const QString& text, int allUsersMode);
