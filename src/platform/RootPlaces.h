#pragma once
// Where a run as root may work: only in trees no other user can change. Every existing folder on
// the way to a place, from "/" down (links followed, each link's own folder checked first), is
// owned by root and writable by nobody else, or is sticky (others cannot rename or remove root's
// entries in it, like /tmp) with the next folder on the way there and owned by root; the place
// itself, or its nearest existing folder, is owned by root and writable by nobody else. Otherwise
// another user could swap a folder or plant a link between the run's check and its change. The
// same rule as systemd's "safe" path resolution and sshd's strict modes. A run as another user
// works in its own tree and is not held to it.
#include <QString>

#include <optional>

struct UnsafePlace {
  QString folder;  // the folder someone else can change
  QString who;     // who can: "the user nobody (65534)", "the group staff (50)", "every user"
  // "<folder> can be changed by <who>": for a message.
  QString text() const;
};

// True when the program runs as root, and the rule above applies.
bool RunsAsRoot();
// The first folder on the way to `path` (absolute) that breaks the rule, or nullopt when the
// whole way is safe. For any user when `always` is set (tests), else only when RunsAsRoot().
std::optional<UnsafePlace> UnsafePlaceFor(const QString& path, bool always = false);
