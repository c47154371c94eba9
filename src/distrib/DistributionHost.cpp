/*
 * Joins paths as text: a fixed folder under the home directory, then the application's own.
 */
#include "distrib/DistributionHost.h"

#include "platform/DesktopEntry.h"
#include "platform/SpecialFolders.h"

QString DistributionRoot() { return HomeDir() + QStringLiteral("/SET_OUT"); }

QString DistributionFolder(const QString& appName) { return DistributionRoot() + QLatin1Char('/') + SafeFileName(appName); }
