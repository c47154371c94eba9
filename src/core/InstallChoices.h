#pragma once
// What the user chose for an installation or an uninstall: the target and the group, and the check
// boxes and options the runs read. A plain value owned by the front end: the installer window
// copies its fields into it before a run (and shows what the run changed), the unattended mode
// fills it from the design and the answer file. A run reads it, and changes it only where an answer
// changes a choice: the earlier version's folder taken, the group skipped, the overwrite questions
// switched off.
#include <QString>
#include <QStringList>

struct InstallChoices {
  QString target;            // the target folder field
  QString group;             // the program group field
  QStringList listedGroups;  // the groups the group chooser lists (empty until it was dropped down)
  bool skipGroup = false;    // no program group is made
  // Installation: offer to run the application at the end.
  bool runApplication = false;
  // Installation: ask before overwriting an existing file; the run switches it off ("All").
  bool askOverwrite = false;
  // Installation: the overwrite rule still asks; the run turns it off at "Cancel" (then a newer
  // existing file is kept without a question).
  bool askOverwriteEnabled = true;
  // Uninstall: ask about the user's files left in the target ("Show Report").
  bool showLeftovers = false;
  // Uninstall: ask before removing a possibly shared file ("Ask Delete").
  bool askDeleteShared = false;
};
