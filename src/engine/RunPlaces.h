#pragma once
// The places a run as root is about to change, checked before its first change against the rule
// of platform/RootPlaces.h: the target, the folder of every line's file or folder (shared folders,
// documents, application data, paths from "/"), the menus, and the desktop when a line puts a
// launcher there; and first the registry store's folder and the target's record folder
// (platform/TargetRecords.h), which the run writes as well.
#include <QString>
#include <QStringList>

#include <optional>

#include "platform/RootPlaces.h"

struct InstallerState;

// The first of those places that another user can change; nullopt when none (always when the
// program does not run as root, unless `always`).
std::optional<UnsafePlace> UnsafePlaceOfRun(const QString& target, const QStringList& lines, const InstallerState& state,
                                            bool always = false);
// The same for folders given by their paths (an undo's places).
std::optional<UnsafePlace> UnsafePlaceOfFolders(const QStringList& folders, bool always = false);
