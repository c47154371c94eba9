#pragma once
// GNOME Shell's app folders: the app grid ignores menu files, so a program group is shown there as
// an app folder of the user's settings (GSettings schema org.gnome.desktop.app-folders). GIO is
// loaded at run time: where it, the schema or a settings store that lasts is missing (or no session
// bus carries the writes), there are no app folders and nothing is changed.
#include <QString>
#include <QStringList>

// The apps of a folder after its own items changed: `current` without the ids that begin with
// `ownPrefix` and are not in `items` (ours, since removed), then the `items` not yet in it, in
// their order. Ids of others (what the user put into the folder) keep their places.
QStringList MergedFolderApps(const QStringList& current, const QString& ownPrefix, const QStringList& items);

// Makes the folder `id` hold `items` (desktop file ids), through MergedFolderApps with `ownPrefix`:
// a new one is named `name` and added to the folder list (a listed one keeps its name). When no app is left in it, the folder is
// taken off the list and its settings are reset; a folder not on the list is only changed when
// there are items. False when the settings are out of reach (nothing changed then).
bool SyncAppFolder(const QString& id, const QString& name, const QString& ownPrefix, const QStringList& items);
