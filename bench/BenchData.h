#pragma once
// Test data for the benchmarks: incompressible, reproducible content and a plain file write.
#include <QByteArray>
#include <QFile>
#include <QString>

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
