/*
 * Turns folder tags in a text into folders of the running host. ExpandFolderTags walks a fixed
 * table that pairs each tag with a lookup into the platform layer, the environment or the
 * registry. The profile, application data and program files lookups answer "?" when they find
 * nothing; expansion swaps that for a real path only for program files, so the other two can leave
 * "?" in the result.
 */
#include "core/FolderTags.h"

#include "base/AsciiCase.h"
#include "base/HostPath.h"
#include "base/TextTrim.h"
#include "platform/Registry.h"
#include "platform/SpecialFolders.h"

namespace {

const QString kMissing = QStringLiteral("?");

// What the program files tags stand for when no usable folder is known.
const QString kProgramFilesFallback = QStringLiteral("/opt");

// A program files folder that cannot be used: not found, or an unexpanded reference to the variable.
bool UnusableProgramFiles(const QString& dir) {
  return dir == kMissing || dir.compare(QLatin1String("%programfiles%"), Qt::CaseInsensitive) == 0;
}

}  // namespace

QString GetDocumentsDir(int allUsersMode) {
  // Modes -1 and 0 both mean the user's own documents here, and an undecided mode of 2 counts as
  // all users.
  const QString dir = HostDocumentsDir(allUsersMode >= 1);
  return dir.isEmpty() ? HomeDir() + QStringLiteral("/my_documents") : dir;
}

QString GetUserProfileDir() {
  const QString dir = HostProfileDir();
  return dir.isEmpty() ? kMissing : dir;
}

QString GetAppDataDir(int allUsersMode) {
  const AppDataKind kind = allUsersMode == -1  ? AppDataKind::Local
                           : allUsersMode == 0 ? AppDataKind::Roaming
                                               : AppDataKind::Common;
  const QString dir = HostAppDataDir(kind);
  return dir.isEmpty() ? kMissing : dir;
}

QString GetProgramFilesDir() {
  const QString dir = qEnvironmentVariable("ProgramFiles");
  return dir.size() >= 2 ? dir : ReadProgramFilesKey();
}

QString ReadProgramFilesKey() {
  const QString key = QLatin1String(kRegCurrentVersionKey);
  if (!RegKeyExists(key)) return kMissing;
  std::optional<QString> value = RegReadString(key, QStringLiteral("ProgramFilesDir"));
  if (!value) value = RegReadString(key, QStringLiteral("ProgramFilesPath"));
  return value ? TrimBlanksAndControls(*value) : kMissing;
}

QString ExpandFolderTags(const QString& text, int allUsersMode) {
  struct Tag {
    QLatin1String tag;
    QString (*folder)(int allUsersMode);
  };
  static const Tag tags[] = {
      {QLatin1String("<program files>"),
       [](int) {
         const QString dir = GetProgramFilesDir();
         return UnusableProgramFiles(dir) ? kProgramFilesFallback : dir;
       }},
      // The program files drive: a host path has none, and neither has the fallback.
      {QLatin1String("<pd>"), [](int) { return QString(); }},
      {QLatin1String("<my documents>"), GetDocumentsDir},
      {QLatin1String("<application data>"), GetAppDataDir},
      {QLatin1String("<user>"), [](int) { return GetUserProfileDir(); }},
  };
  QString result = text;
  for (const Tag& t : tags) {
    // The position comes from a lowered copy but is used on the text itself, so lowering must keep
    // every character in place and the table's tags must be in lower case. With a profile folder
    // of /home/me, "<User>\Docs" matches at 0, its six leading characters give way to the folder,
    // and the text ends as "/home/me/Docs".
    const qsizetype at = AsciiLower(result).indexOf(t.tag);
    if (at >= 0) result.replace(at, t.tag.size(), t.folder(allUsersMode));
  }
  return ToHostSeparators(result);
}
