// Drives the SZDD expander with arbitrary bytes: the in-memory expansion, the push decoder fed in
// pieces (it must agree with the whole), and ExpandLzFile on a real file (a failure leaves nothing
// behind; a success writes what the in-memory expansion gives).
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/LzExpand.h"

namespace {

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz_lzexpand: %s\n", what);
  std::abort();
}

QTemporaryDir& WorkDir() {
  static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/fuzz_lzexpand-XXXXXX"));
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const QByteArray image(reinterpret_cast<const char*>(bytes), qsizetype(size));
  constexpr qint64 kCap = 1 << 20;

  QByteArray whole;
  const bool wholeOk = ExpandLzData(image, whole, kCap);
  LzHeader header;
  const bool headerOk = ReadLzHeader(image.constData(), image.size(), header);
  Check(headerOk || !wholeOk, "a bad header expanded");
  if (wholeOk && header.kind == LzKind::Plain) Check(whole == image, "a plain image changed");
  if (wholeOk && header.kind != LzKind::Plain) Check(quint64(whole.size()) == header.length, "length differs");

  // The same data in pieces of 1 to 16 bytes must give the same verdict and bytes.
  if (headerOk && header.kind != LzKind::Plain && header.length <= kCap) {
    const qsizetype piece = size > 0 ? (bytes[size - 1] & 15) + 1 : 1;
    QByteArray pieces;
    LzDecoder decoder(header, [&pieces](const char* d, qsizetype n) {
      pieces.append(d, n);
      return true;
    });
    bool ok = true;
    for (qsizetype at = header.dataOffset; ok && at < image.size(); at += piece)
      ok = decoder.Feed(image.constData() + at, std::min(piece, image.size() - at));
    ok = ok && decoder.Finish();
    Check(ok == wholeOk, "pieces and whole disagree on the verdict");
    if (ok) Check(pieces == whole, "pieces and whole disagree on the bytes");
  }

  // The file routine, with a name that asks for the expanded name.
  QTemporaryDir& dir = WorkDir();
  if (!dir.isValid()) return 0;
  const QString source = dir.filePath(QStringLiteral("in.tx_"));
  {
    QFile f(source);
    if (!f.open(QIODevice::WriteOnly) || f.write(image) != image.size()) return 0;
  }
  const QString outDir = dir.filePath(QStringLiteral("out"));
  QDir().mkpath(outDir);
  QString target = outDir + QStringLiteral("/result.tx_");
  const QString expanded = GetExpandedName(source);
  Check(expanded.startsWith(dir.filePath(QStringLiteral("in.tx"))) && !expanded.mid(dir.path().size() + 1).contains(QLatin1Char('/')),
        "the expanded name leaves its folder");
  const int code = ExpandLzFile(source, target);
  const QStringList entries = QDir(outDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  if (code != 0) {
    Check(code == -1, "a code other than 0 and -1");
    Check(entries.isEmpty(), "a failure left a file");
  } else {
    Check(entries.size() == 1, "a success left other files");
    Check(target.startsWith(outDir + QStringLiteral("/result")), "the target left its folder");
    // Within the in-memory cap both must agree; beyond it only the file routine works.
    if (header.length <= kCap) {
      Check(wholeOk, "the file routine took what the in-memory one refused");
      QFile f(target);
      Check(f.open(QIODevice::ReadOnly) && f.readAll() == whole, "file and memory disagree");
    }
  }
  if (wholeOk) Check(code == 0, "the file routine refused what the in-memory one took");
  for (const QString& entry : entries) QFile::remove(outDir + QLatin1Char('/') + entry);
  return 0;
}
