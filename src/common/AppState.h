#pragma once
// Process-wide state shared by the installer, the designer and the common routines. Every
// variable lives for the whole run; the windows and routines that own each one set it.
#include <QString>

// Folder of the running executable, without a trailing separator.
extern QString SourceDir;
// Folder prefix (empty, or ending in a separator) into which the setup data save writes.
extern QString SaveDir;
// The ApplicName value of the loaded design; "?" when there is no valid setup data.
extern QString AppName;
// -1 current user (local application data), 0 current user, 1 all users, 2 not yet decided.
extern int AllUsersMode;
// Raised by ErrorBox; cleared only by the runs that consult it.
extern bool ErrorsFound;
