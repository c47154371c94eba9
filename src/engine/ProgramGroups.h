#pragma once
// The installer's program group: where an output list line is installed, the group and its items
// made and removed through Program Manager commands, and the list of existing groups.
#include <QString>
#include <QStringList>

#include <functional>

struct OutputLine;
class MenuFileRecorder;
class RunHost;
struct InstallerState;

// Writes a group call to the report log as the command it stands for: "GI " and the command, and
// "DDE Error: " and the command when the call was refused. Answers `accepted`.
bool ReportGroupCommand(bool accepted, const QString& command, RunHost& host);

// What the group routines read from the installer and designer windows.
struct ProgramGroupInput {
  QStringList outputList;   // MonListBox1 items
  QString targetDir;        // PathEdit1 text
  QString groupName;        // GroupEdit1 text
  const InstallerState& state;  // AppName, WinSysDir and the folders a line installs to (PlacesOf)
  // The installation: told of every menu file written (its journal).
  MenuFileRecorder* recorder = nullptr;
  // The uninstall: whether a menu file may go (still the one the installation wrote), and whether
  // the product's installation made it where there was none (a group it made needs no question).
  std::function<bool(const QString& path)> mayRemove = {};
  std::function<bool(const QString& path)> madeByProduct = {};
};

// The name of the group item an icon line without a comma gets: "Uninstall" for the installer
// itself, else the file name before its first full stop.
QString DefaultItemName(const OutputLine& line);

// DoGroupButton1Click: makes the group named by groupName with one item per icon line ("+") of
// the output list, the installer's item named "Uninstall" and, when AppName holds "korvex", the
// designer's item "Edit Design ...". Nothing happens for a blank group name. A refused
// CreateGroup shows the warning "DDE Error: " + command and adds nothing. Each item's file name
// goes to the host's status line. Names and parts of item texts holding `,()[]"` are sent in
// double quotes (each `"` doubled), the command line always; the items are AppName's own, so
// products sharing a group keep theirs (RemoveProgramGroup removes only AppName's).
void CreateProgramGroup(const ProgramGroupInput& input, RunHost& host);
// UnDoGroupButton1Click: removes the items of the icon lines and then the group; a group name
// beginning with "|" (chosen by the user) is removed only after the confirmation "Icons are
// removed. Remove Program Group:", unless the product's installation made that group itself.
void RemoveProgramGroup(const ProgramGroupInput& input, RunHost& host);

// The group names of a "Groups" reply: its lines up to the last line feed, without CR and LF,
// empty lines left out.
QStringList GroupNamesFromReply(const QString& reply);
// The existing groups as the Program Manager service lists them.
QStringList ExistingProgramGroups();
// The existing groups in sorted order (letter case ignored), as the group chooser lists them.
QStringList SortedProgramGroups();
// Whether `group` is among the groups a chooser listed: by its name without regard to letter
// case, or as the same main menu under another of its names ("Utility" is listed as
// "Accessories").
bool IsListedGroup(const QStringList& listed, const QString& group);
