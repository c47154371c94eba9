#pragma once
// Starting programs and opening documents for the user: the host layer starts them, these tell
// the user through `host` when that failed.
#include <QString>

class RunHost;

// Starts a program without waiting for it (see StartProgram). A failed start tells
// "Unable to Run program: ".
void RunProgram(const QString& program, const QString& parameters, bool shown, RunHost& host);
// Opens a file, folder or URL (see StartOpenDocument); the editor of `edit` runs in `sourceDir`.
// A missing path that is not a URL, a failed start, or xdg-open ending with a failure (no
// program for the document) tells "Unable to open or execute:".
void OpenDocument(const QString& path, bool edit, RunHost& host, const QString& sourceDir = {});
