#pragma once
// The name of a temporary file that is to replace, or become, a file beside it. Replacing a file
// (platform/PlaceFiles: ReplaceAt, WriteFileAtomic) makes it under this name, and whoever cleans
// up after a kill (the undo, the runtime's removal, the deferred deletion) finds it by it.
#include <QString>

// The one name rule: "." + the name + "." + six random letters and digits. A name too long to
// take the eight characters more is cut (such a temporary is not found again).
QString AtomicWriteTempName(const QString& name);
// The name of the file the temporary `name` was made for, or empty when `name` is no such
// temporary: a writer killed before its rename leaves one behind.
QString AtomicWriteTargetName(const QString& name);
