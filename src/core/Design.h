#pragma once
// The design in memory: the setup lines and the output list of setdata.ezz, held once for the
// whole program (the program owns one beside the installer state; tests and the command-line
// front ends own their own). The designer window shows and edits it; the installation, the
// uninstall, the distributions, the unattended mode and the builder read and change it. Nobody
// reads the design back from a widget: a view follows it through its observer.
#include <QList>
#include <QString>
#include <QStringList>

#include "base/Outcome.h"
#include "core/DesignSettings.h"

// The product facts the uninstall entry is written with.
struct ProductFacts {
  QString version;
  QString publisher;
  QString homePage;
};

// Told of every change, so that a view redraws only what changed.
class DesignObserver {
 public:
  virtual ~DesignObserver() = default;
  virtual void SetupLinesChanged() = 0;
  // The whole output list was replaced.
  virtual void OutputListReset() = 0;
  virtual void OutputLineChanged(qsizetype index) = 0;
  // A line was appended at `index` (the end of the list).
  virtual void OutputLineAppended(qsizetype index) = 0;
  // Lines were taken out; `indexes` in descending order, as they were before the removal.
  virtual void OutputLinesRemoved(const QList<qsizetype>& indexes) = 0;
};

// How a load went.
enum class DesignLoad {
  Loaded,   // a good design
  Bad,         // not a design, or a line that could not be read: the part read, or the built-in design
  Unreadable,  // a file is there but cannot be read (not a regular file, no permission, too large): the built-in design
  Missing,     // there is no setup data file: the design in memory is as it was
};

class Design {
 public:
  // The built-in design ("[main]" first).
  Design();
  // One design, one observer: a copy would share it.
  Design(const Design&) = delete;
  Design& operator=(const Design&) = delete;

  const QStringList& SetupLines() const { return setupLines_; }
  const QStringList& OutputList() const { return outputList_; }
  void SetSetupLines(const QStringList& lines);
  void SetOutputList(const QStringList& lines);
  void SetOutputLine(qsizetype index, const QString& line);
  void AppendOutputLine(const QString& line);
  // Takes out the lines at `indexes` (any order, each once).
  void RemoveOutputLines(QList<qsizetype> indexes);

  // A setup line's value by its key as the designer reads it (ReadKey); a non-empty value replaces
  // the key's line or is appended, an empty one deletes it (WriteKey).
  QString Key(const QString& key) const;
  void SetKey(const QString& key, const QString& value);

  // The settings the installer reads from the design (DesignSettings), the application name by
  // the designer's strict key rule (AppName). They come from the design's own lines: the lines the
  // load added for missing keys are the designer's defaults, not the design's, until the setup
  // lines are changed or saved. So a design loaded without an ApplicName line has an empty name,
  // and one without Def_Path no target ("?").
  DesignSettings Settings() const;
  // Parts of the settings: the application name, the product facts the uninstall entry is written
  // with, and the lock.
  QString AppName() const;
  ProductFacts Product() const;
  bool Locked() const;

  // Back to the built-in setup lines and output list.
  void Reset();
  // Appends each built-in setup line whose key no setup line has.
  void CompleteKeys();

  // Reads a setup data file (found in any letter case): a recognised design replaces both lists,
  // an unrecognised file gives the built-in design, and either way missing keys are completed. A
  // missing file changes nothing.
  DesignLoad Load(const QString& path);
  // The file the last load that read one read (resolved through HostPath) and the very bytes it
  // parsed them from: what a signature over the setup data must cover. Empty before any such load
  // and after one that could not read its file.
  const QString& LoadedFile() const { return loadedFile_; }
  const QByteArray& LoadedBytes() const { return loadedBytes_; }
  // Drops blank setup lines and writes the file atomically; a failure carries the reason.
  Outcome Save(const QString& file);
  // The bytes Save writes (blank setup lines dropped from the design first).
  QByteArray FileBytes();
  // The bytes of a copy that loads as this design (the installed copy, an uninstall's record):
  // blank setup lines left out, and so are the lines the load added, so a design without a name
  // stays without one. The design is not changed.
  QByteArray CopyBytes() const;

  // One observer at a time (the designer window); nullptr detaches it. Not owned.
  void SetObserver(DesignObserver* observer) { observer_ = observer; }

 private:
  QStringList setupLines_;
  QStringList outputList_;
  // How many setup lines at the end the load added for missing keys (see Settings()).
  qsizetype linesAddedByLoad_ = 0;
  QString loadedFile_;
  QByteArray loadedBytes_;
  QStringList ownSetupLines() const { return setupLines_.mid(0, setupLines_.size() - linesAddedByLoad_); }
  DesignObserver* observer_ = nullptr;
};

// The setup data file of a design folder ("." when the folder text is empty), resolved through
// HostPath.
QString DesignFileIn(const QString& folder);

class RunHost;
struct InstallerState;
// The designer's load of SourceDir's design: AppName from it, or "?" after the error box "ERROR in
// Setup Configuration !" (told through `host`) when there is no good design. True for a good design.
bool ReloadDesign(Design& design, InstallerState& state, RunHost& host);
// A run works only on a good design, which the start found ("?" names none): false after the
// same error box otherwise.
bool RunHasDesign(const InstallerState& state, RunHost& host);
// Saves the design as setdata.ezz into SaveDir (the current folder when SaveDir is empty) and
// takes AppName from it; a failure tells "Unable to write file: " with the reason.
bool SaveDesign(Design& design, InstallerState& state, RunHost& host, QString* savedFile = nullptr);
