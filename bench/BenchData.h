#pragma once
// Test data for the benchmarks: incompressible, reproducible content and a plain file write.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <cstring>

inline QByteArray Noise(qint64 size, uint64_t& state) {
  QByteArray data(size, Qt::Uninitialized);
  for (qint64 i = 0; i + 8 <= size; i += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    memcpy(data.data() + i, &state, 8);
  }
  return data;
}

inline bool WriteFile(const QString& path, const QByteArray& data) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// A distribution folder for the installation benchmarks: Setup.exe, `folders` folders and `files`
// files of `minBytes` + (i * 7919) % `spreadBytes` bytes dealt over them. `outputList` gets the
// lines that install them, `bytes` their size; false when a file could not be written.
inline bool WriteBenchTree(const QString& dist, int folders, int files, int minBytes, int spreadBytes, uint64_t& seed,
                           QStringList& outputList, qint64& bytes) {
  outputList = {QStringLiteral("+SETUP.EXE")};
  bytes = 0;
  QDir().mkpath(dist);
  if (!WriteFile(dist + QStringLiteral("/Setup.exe"), "#!/bin/sh\n")) return false;
  for (int f = 0; f < folders; ++f) {
    const QString folder = QStringLiteral("dir%1").arg(f);
    QDir().mkpath(dist + QLatin1Char('/') + folder);
    outputList << QStringLiteral("\\.") + folder;
  }
  for (int i = 0; i < files; ++i) {
    const QString rel = QStringLiteral("dir%1/file%2.dat").arg(i % folders).arg(i);
    const QByteArray data = Noise(minBytes + (i * 7919) % spreadBytes, seed);
    bytes += data.size();
    if (!WriteFile(dist + QLatin1Char('/') + rel, data)) return false;
    outputList << QStringLiteral("-") + QString(rel).replace(QLatin1Char('/'), QLatin1Char('\\'));
  }
  return true;
}

// Points the installer's stores (registry, home, menus, system root) into `dir`.
inline void UseBenchSandbox(const QTemporaryDir& dir) {
  qputenv("KORVEX_REGISTRY", dir.filePath(QStringLiteral("registry")).toUtf8());
  qputenv("HOME", dir.filePath(QStringLiteral("home")).toUtf8());
  qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("home/share")).toUtf8());
  qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("home/config")).toUtf8());
  qputenv("KORVEX_SYSTEM_ROOT", dir.filePath(QStringLiteral("sys")).toUtf8());
}
