#pragma once
// Free space on the file system that a target path would land on.
#include <QString>

// The nearest existing folder or file at or above `target` (made absolute against the current
// directory; an empty target means the current directory).
QString NearestExistingAncestor(const QString& target);

// Bytes available to the user on the file system of `target`'s nearest existing ancestor
// (statvfs: blocks available to unprivileged users x fragment size); -1 when it cannot be queried.
double DiskFreeBytes(const QString& target);
