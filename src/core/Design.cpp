#include "core/Design.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include "base/HostPath.h"
#include "base/NamedFiles.h"
#include "base/TextFile.h"
#include "core/InstallerState.h"
#include "core/RunHost.h"
#include "core/RunNames.h"
#include "core/SetupData.h"
#include "core/SetupKeys.h"
#include "platform/PlaceFiles.h"

Design::Design() : setupLines_(BuiltInSetupLines()), outputList_(BuiltInOutputList()) {}

void Design::SetSetupLines(const QStringList& lines) {
  setupLines_ = lines;
  linesAddedByLoad_ = 0;
  if (observer_) observer_->SetupLinesChanged();
}

void Design::SetOutputList(const QStringList& lines) {
  outputList_ = lines;
  if (observer_) observer_->OutputListReset();
}

// An index out of range or an identical line ends here without a notification, so a view does not
// redraw for nothing.
void Design::SetOutputLine(qsizetype index, const QString& line) {
  if (index < 0 || index >= outputList_.size() || outputList_[index] == line) return;
  outputList_[index] = line;
  if (observer_) observer_->OutputLineChanged(index);
}

void Design::AppendOutputLine(const QString& line) {
  outputList_.append(line);
  if (observer_) observer_->OutputLineAppended(outputList_.size() - 1);
}

void Design::RemoveOutputLines(QList<qsizetype> indexes) {
  // Descending order lets each removal leave the smaller indexes valid, and puts duplicates side
  // by side as std::unique needs. With six lines, {1, 9, 4, 4} becomes 9, 4, 4, 1, then 9, 4, 1,
  // and finally 4, 1.
  std::sort(indexes.begin(), indexes.end(), std::greater<>());
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  indexes.removeIf([this](qsizetype i) { return i < 0 || i >= outputList_.size(); });
  if (indexes.isEmpty()) return;
  // Taken out one by one, each removal moves the rest: a large share of a long list is rebuilt.
  if (indexes.size() > 64) {
    QStringList kept;
    kept.reserve(outputList_.size() - indexes.size());
    qsizetype next = indexes.size() - 1;  // the smallest index still to skip
    for (qsizetype i = 0; i < outputList_.size(); ++i) {
      // The list is walked upwards while the descending indexes are walked from their end, so both
      // rise together and one pass is enough.
      if (next >= 0 && indexes[next] == i) {
        --next;
        continue;
      }
      kept.append(outputList_[i]);
    }
    outputList_ = std::move(kept);
  } else {
    for (const qsizetype i : indexes) outputList_.removeAt(i);
  }
  if (observer_) observer_->OutputLinesRemoved(indexes);
}

QString Design::Key(const QString& key) const { return ReadKey(setupLines_, key); }

void Design::SetKey(const QString& key, const QString& value) {
  // The edit is made on a copy so that a write that alters nothing raises no notification.
  QStringList lines = setupLines_;
  WriteKey(lines, key, value);
  if (lines != setupLines_) SetSetupLines(lines);
}

DesignSettings Design::Settings() const {
  const QStringList own = ownSetupLines();
  DesignSettings settings = ReadDesignSettings(own);
  settings.applicName = ReadKey(own, setup_key::kApplicName);
  return settings;
}

QString Design::AppName() const { return ReadKey(ownSetupLines(), setup_key::kApplicName); }

ProductFacts Design::Product() const {
  const DesignSettings settings = Settings();
  return {settings.ver, settings.producer, settings.homePage};
}

bool Design::Locked() const { return Settings().locked; }

void Design::Reset() {
  SetOutputList(BuiltInOutputList());
  SetSetupLines(BuiltInSetupLines());
}

void Design::CompleteKeys() {
  QStringList lines = setupLines_;
  AddMissingKeys(lines, BuiltInSetupLines());
  // Completion only appends, so comparing the sizes is enough to tell whether anything changed.
  if (lines.size() != setupLines_.size()) SetSetupLines(lines);
}

DesignLoad Design::Load(const QString& path) {
  const QString file = HostPath(path);
  if (!ExistsAt(file)) return DesignLoad::Missing;
  // A file that exists but cannot be read (a folder, no permission, absurdly large) is a bad
  // design, never a reason to write over it. The file is read once: the lines come from the bytes
  // kept, so nothing put there later can be taken for what was loaded.
  QByteArray bytes;
  const bool readable = IsRegularFileAt(file) && ReadFileBytes(file, bytes);
  loadedFile_ = readable ? file : QString();
  loadedBytes_ = bytes;
  if (!readable) {
    Reset();
    return DesignLoad::Unreadable;
  }
  ParsedSetup parsed = ParseSetupLines(SplitTextLines(bytes));
  if (!parsed.recognised) {
    Reset();
  } else {
    SetSetupLines(parsed.setupLines);
    SetOutputList(parsed.outputList);
  }
  const qsizetype own = setupLines_.size();
  CompleteKeys();
  linesAddedByLoad_ = setupLines_.size() - own;
  return parsed.good ? DesignLoad::Loaded : DesignLoad::Bad;
}

QByteArray Design::FileBytes() {
  QStringList lines = setupLines_;
  DropBlankLines(lines);
  if (lines.size() != setupLines_.size()) SetSetupLines(lines);
  // Saved, the lines the load added are the design's.
  linesAddedByLoad_ = 0;
  return SetupFileBytes(setupLines_, outputList_);
}

QByteArray Design::CopyBytes() const {
  QStringList lines = ownSetupLines();
  DropBlankLines(lines);
  return SetupFileBytes(lines, outputList_);
}

Outcome Design::Save(const QString& file) {
  const QByteArray bytes = FileBytes();
  // Saved again unchanged, the file keeps its date: the distributions carry it, and two builds of
  // one design must give the same bytes.
  QFile current(file);
  const QFileInfo info(file);
  if (info.isFile() && !info.isSymLink() && info.size() == bytes.size() && current.open(QIODevice::ReadOnly) &&
      current.readAll() == bytes)
    return {};
  if (QString error; !WriteFileAtomic(file, bytes, &error)) return Outcome::Failed(error);
  return {};
}

QString DesignFileIn(const QString& folder) {
  return HostPath(QDir(folder.isEmpty() ? QStringLiteral(".") : folder).filePath(kSetupFileName));
}

bool ReloadDesign(Design& design, InstallerState& state, RunHost& host) {
  if (design.Load(DesignFileIn(state.SourceDir)) == DesignLoad::Loaded) {
    state.AppName = design.AppName();
    return true;
  }
  // This also covers a missing file, where the design in memory keeps its former content although
  // the name becomes "?".
  state.AppName = QStringLiteral("?");
  host.Tell({box::kBadSetupData, TellKind::Error, QStringLiteral("ERROR in Setup Configuration !")});
  return false;
}

bool RunHasDesign(const InstallerState& state, RunHost& host) {
  if (state.AppName != QLatin1String("?")) return true;
  host.Tell({box::kBadSetupData, TellKind::Error, QStringLiteral("ERROR in Setup Configuration !")});
  return false;
}

bool SaveDesign(Design& design, InstallerState& state, RunHost& host, QString* savedFile) {
  const QString file = DesignFileIn(state.SaveDir.isEmpty() ? CurrentFolderPath() : state.SaveDir);
  if (savedFile) *savedFile = file;
  const Outcome saved = design.Save(file);
  state.AppName = design.AppName();
  if (!saved)
    host.Tell({box::kDesignNotSaved, TellKind::Warning,
               QStringLiteral("Unable to write file: ") + file + QStringLiteral("\r\n\r\n") + saved.message()});
  return saved.ok();
}
