// SZDD expansion speed: ExpandLzFile against Debian's msexpand on the same compressed file.
// Usage: bench_lz [megabytes, default 50]. Works in a temporary folder under $TMPDIR.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

#include "platform/LzExpand.h"

namespace {

// Text lines from a small vocabulary with stretches of noise and runs, like a mix of documents
// and program files.
QByteArray SampleData(qsizetype size) {
  // The bytes depend only on size, because the seed is fixed, so repeated runs measure the same
  // input.
  quint32 s = 12345;
  // A linear congruential generator modulo 2^32. The comma makes the lambda return s >> 8, which
  // drops the lowest bits, whose periods are very short.
  const auto next = [&s] { return s = s * 1664525u + 1013904223u, s >> 8; };
  static const char* const words[] = {"setup", "install", "korvex", "group", "the", "a", "file", "  ", "\r\n", "data",
                                      "program", "folder", "Windows", "uninstall", "shortcut", "desktop"};
  QByteArray out;
  // The last piece may overshoot size, by at most 58 bytes (a run of 59 begun one byte short), so
  // 64 spare bytes avoid a reallocation.
  out.reserve(size + 64);
  while (out.size() < size) {
    const quint32 r = next() % 100;
    if (r < 80) {
      out += words[next() % 16];
      out += ' ';
    } else if (r < 95) {
      for (int i = int(next() % 40); i > 0; --i) out += char(next());
    } else {
      out += QByteArray(int(next() % 60), char(next()));
    }
  }
  out.truncate(size);
  return out;
}

// A greedy SZDD compressor (one candidate per 3-byte hash), only to make the test data quickly;
// mscompress takes minutes for 50 MB.
QByteArray CompressSzdd(const QByteArray& data) {
  const auto* in = reinterpret_cast<const uchar*>(data.constData());
  const qsizetype n = data.size();
  // The literal is split before "A" because A is a hex digit and would otherwise be read as part
  // of \x33.
  QByteArray out("SZDD\x88\xF0\x27\x33" "A", 9);
  out += '\0';
  // The expanded length goes in low byte first: 1 MB (0x100000) becomes 00 00 10 00 and ends the
  // 14-byte header.
  for (int i = 0; i < 4; ++i) out += char((quint32(n) >> (8 * i)) & 0xFF);
  out.reserve(out.size() + n + n / 8 + 16);

  std::vector<qsizetype> head(1 << 16, -1);
  // Reads three bytes, so callers need i + 3 <= n. "the" (74 68 65) gives 0x7400 ^ 0x0680 ^ 0x65 =
  // 0x72E5. Collisions do no harm, since the match loop compares the real bytes.
  const auto hash = [in](qsizetype i) { return ((in[i] << 8) ^ (in[i + 1] << 4) ^ in[i + 2]) & 0xFFFF; };
  qsizetype i = 0;
  while (i < n) {
    // Kept as an index, since appending may move the buffer. The control byte is filled in once
    // its up to eight items are known.
    const qsizetype controlAt = out.size();
    out += '\0';
    uchar control = 0;
    for (int bit = 0; bit < 8 && i < n; ++bit) {
      qsizetype len = 0, from = -1;
      if (i + 3 <= n) {
        const int h = hash(i);
        from = head[h];
        // The old position is taken first; otherwise the match would find i itself. The source may
        // run on past i, so a run of equal bytes can match from i - 1.
        head[h] = i;
        // Within 4096 - 18 bytes, a source byte is never overwritten before the pair reads it.
        if (from >= 0 && i - from <= 4096 - 18)
          while (len < 18 && i + len < n && in[from + len] == in[i + len]) ++len;
      }
      // A pair takes two bytes, so it pays from three on. Its length is stored as len - 3 in four
      // bits, which is why matches stop at 18.
      if (len >= 3) {
        // Window positions start at 4096 - 16, so from = 0 gives 0xFF0. With len = 5 the pair is
        // F0 F2: the low eight bits, then the high four bits beside len - 3.
        const unsigned pos = unsigned(from + 4096 - 16) & 4095;
        out += char(pos & 0xFF);
        out += char(((pos >> 4) & 0xF0) | unsigned(len - 3));
        // Positions inside the match become candidates too; i itself is already in the table.
        for (qsizetype k = 1; k < len && i + k + 3 <= n; ++k) head[hash(i + k)] = i + k;
        i += len;
      } else {
        // A set bit marks a literal, a clear one a pair.
        control |= uchar(1u << bit);
        out += char(in[i++]);
      }
    }
    out[controlAt] = char(control);
  }
  return out;
}

bool WriteAll(const QString& path, const QByteArray& data) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// An unreadable file gives an empty array, which never equals the sample of at least 1 MB and so
// counts as wrong output.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure shows as soon as it is measured
  // Text that is not a number converts to 0 and ends in the usage message.
  const qsizetype megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 50;
  if (megabytes <= 0) {
    std::fprintf(stderr, "usage: bench_lz [megabytes]\n");
    return 2;
  }
  QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench_lz-XXXXXX"));
  if (!dir.isValid()) {
    std::fprintf(stderr, "bench_lz: no temporary folder\n");
    return 1;
  }
  const QByteArray data = SampleData(megabytes * 1024 * 1024);
  const QByteArray image = CompressSzdd(data);
  const QString source = dir.filePath(QStringLiteral("big.da_"));
  if (!WriteAll(source, image)) {
    std::fprintf(stderr, "bench_lz: cannot write %s\n", qPrintable(source));
    return 1;
  }
  const double mb = double(data.size()) / (1024.0 * 1024.0);
  std::printf("bench_lz: %.1f MB expanded from %.1f MB of SZDD\n", mb, double(image.size()) / (1024.0 * 1024.0));

  QByteArray memory;
  QElapsedTimer timer;
  timer.start();
  const bool memoryOk = ExpandLzData(image, memory, data.size());
  // The time is taken before the comparison, so checking the output is not measured.
  const double memorySec = timer.nsecsElapsed() / 1e9;
  std::printf("  ExpandLzData (in memory)  %8.3f s  %8.1f MB/s  %s\n", memorySec, mb / memorySec,
              memoryOk && memory == data ? "ok" : "WRONG OUTPUT");
  memory = QByteArray();

  QString target = dir.filePath(QStringLiteral("ours.dat"));
  timer.restart();
  const int code = ExpandLzFile(source, target);
  const double oursSec = timer.nsecsElapsed() / 1e9;
  const bool oursOk = code == 0 && ReadAll(target) == data;
  std::printf("  ExpandLzFile              %8.3f s  %8.1f MB/s  %s\n", oursSec, mb / oursSec,
              oursOk ? "ok" : "WRONG OUTPUT");

  const QString msexpand = QStandardPaths::findExecutable(QStringLiteral("msexpand"));
  // Stays true without msexpand, so its absence does not fail the benchmark.
  bool theirsOk = true;
  if (msexpand.isEmpty()) {
    std::printf("  msexpand                  not installed (apt-get install mscompress)\n");
  } else {
    QProcess p;
    // Qt connects both files directly to the child, so no data passes through this process during
    // the timing.
    p.setStandardInputFile(source);
    p.setStandardOutputFile(dir.filePath(QStringLiteral("theirs.dat")));
    timer.restart();
    p.start(msexpand, {});
    // -1 lifts the default limit of 30 seconds, which a large size could exceed. The time includes
    // starting the process.
    theirsOk = p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit;
    const double theirsSec = timer.nsecsElapsed() / 1e9;
    theirsOk = theirsOk && ReadAll(dir.filePath(QStringLiteral("theirs.dat"))) == data;
    std::printf("  msexpand                  %8.3f s  %8.1f MB/s  %s\n", theirsSec, mb / theirsSec,
                theirsOk ? "ok" : "WRONG OUTPUT");
    std::printf("  ratio msexpand / ExpandLzFile: %.1fx\n", theirsSec / oursSec);
  }
  return memoryOk && oursOk && theirsOk ? 0 : 1;
}
