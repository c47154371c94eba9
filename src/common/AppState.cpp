/*
 * Gives the shared variables the values they hold until something assigns them.
 */
#include "common/AppState.h"

QString SourceDir;
QString SaveDir;
QString AppName = QStringLiteral("?");
int AllUsersMode = 0;
bool ErrorsFound = false;
