// The SZDD expander: round trips through Debian's mscompress/msexpand, hand-made streams for the
// QBasic variant and for damaged input, the expanded-name rules and the target file handling.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "base/TextFile.h"
#include "platform/LzExpand.h"
#include "support/Sandbox.h"

namespace {

QByteArray Le32(quint32 v) {
  QByteArray b(4, '\0');
  for (int i = 0; i < 4; ++i) b[i] = char((v >> (8 * i)) & 0xFF);
  return b;
}

QByteArray Szdd(quint32 length, const QByteArray& data, char missing = 0) {
  return QByteArray("SZDD\x88\xF0\x27\x33", 8) + 'A' + missing + Le32(length) + data;
}

QByteArray QBasic(quint32 length, const QByteArray& data) {
  return QByteArray("SZ \x88\xF0\x27\x33\xD1", 8) + Le32(length) + data;
}

QByteArray Bytes(std::initializer_list<int> values) {
  QByteArray b;
  for (int v : values) b += char(v);
  return b;
}

// Text-like lines from a small vocabulary, with stretches of noise and runs: it compresses with
// matches of every length and position, including ones across the window's wrap.
QByteArray SampleData(qsizetype size, quint32 seed) {
  quint32 s = seed;
  const auto next = [&s] { return s = s * 1664525u + 1013904223u, s >> 8; };
  static const char* const words[] = {"setup", "install", "korvex", "group", "the", "a", "file", "  ", "\r\n", "data"};
  QByteArray out;
  while (out.size() < size) {
    const quint32 r = next() % 100;
    if (r < 70) {
      out += words[next() % 10];
      out += ' ';
    } else if (r < 90) {
      for (int i = int(next() % 40); i > 0; --i) out += char(next());
    } else {
      out += QByteArray(int(next() % 60), char(next()));
    }
  }
  out.truncate(size);
  return out;
}

QString Tool(const char* name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

// Expands through the decoder, handing it the compressed data in pieces of `piece` bytes.
bool ExpandInPieces(const QByteArray& image, qsizetype piece, QByteArray& out) {
  out.clear();
  LzHeader header;
  if (!ReadLzHeader(image.constData(), image.size(), header) || header.kind == LzKind::Plain) return false;
  LzDecoder decoder(header, [&out](const char* d, qsizetype n) {
    out.append(d, n);
    return true;
  });
  for (qsizetype at = header.dataOffset; at < image.size(); at += piece)
    if (!decoder.Feed(image.constData() + at, std::min(piece, image.size() - at))) return false;
  return decoder.Finish();
}

}  // namespace

class LzExpandTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    QDir().mkpath(path("out"));
  }

  // mscompress output for `data` (stored as fx/<name>, compressed to fx/<name>_).
  QByteArray Compress(const QString& name, const QByteArray& data) {
    const QString file = writeFile("fx/" + name, data);
    EXPECT_EQ(QProcess::execute(Tool("mscompress"), {file}), 0);
    return readFile("fx/" + name + "_");
  }

  QByteArray MsExpand(const QByteArray& image) {
    QProcess p;
    p.start(Tool("msexpand"), {});
    p.write(image);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    return p.readAllStandardOutput();
  }

  QStringList OutEntries() const {
    return QDir(path("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  }
};

TEST_F(LzExpandTest, RoundTripsMscompressOutput) {
  if (Tool("mscompress").isEmpty() || Tool("msexpand").isEmpty()) GTEST_SKIP() << "mscompress is not installed";
  QByteArray everyByte;
  for (int i = 0; i < 3 * 256; ++i) everyByte += char(i);
  // mscompress 0.4 garbles files of 1 to 15 bytes (the header keeps the right length), so the
  // fixtures start at 16 bytes; an empty file comes out as a length of 0 with one padding literal.
  struct Case {
    const char* name;
    QByteArray data;
  } cases[] = {
      {"empty.txt", QByteArray()},
      {"sixteen.bin", "0123456789abcdef"},
      {"blanks.txt", QByteArray(40, ' ') + "abc" + QByteArray(300, ' ')},
      {"bytes.bin", everyByte},
      {"wrap.dat", SampleData(3 * 4096 + 5, 1)},
      {"chunks.dat", SampleData(150000, 2)},  // several reads of the source and writes of the target
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray image = Compress(c.name, c.data);
    ASSERT_TRUE(image.startsWith("SZDD"));
    if (!c.data.isEmpty() && c.data.size() < 20000) {
      EXPECT_EQ(MsExpand(image), c.data);  // msexpand writes byte by byte: only the small ones
    }

    QByteArray out;
    EXPECT_TRUE(ExpandLzData(image, out));
    EXPECT_EQ(out, c.data);
    for (qsizetype piece : {1, 2, 3, 7}) {
      if (c.data.size() > 20000 && piece < 7) continue;
      EXPECT_TRUE(ExpandInPieces(image, piece, out)) << piece;
      EXPECT_EQ(out, c.data) << piece;
    }

    // mscompress records no name character and appends "_" to the whole name: the target gets
    // the real name back.
    QString target = path("out/") + c.name + "_";
    EXPECT_EQ(ExpandLzFile(path("fx/") + c.name + "_", target), 0);
    EXPECT_EQ(target, path("out/") + c.name);
    EXPECT_EQ(readFile(QStringLiteral("out/") + c.name), c.data);
  }
}

TEST_F(LzExpandTest, DecodesHandMadeStreams) {
  struct Case {
    const char* what;
    QByteArray image;
    QByteArray expected;
    bool msexpandAgrees;  // msexpand writes padding out; we stop at the header's length
  } cases[] = {
      {"literals over two groups", Szdd(9, Bytes({0xFF}) + "abcdefgh" + Bytes({0x01}) + "i"), "abcdefghi", true},
      {"a run through an overlapping pair", Szdd(6, Bytes({0x01, 'a', 0xF0, 0xF2})), "aaaaaa", true},
      {"a pair into the blank window before any output", Szdd(4, Bytes({0x02, 0x00, 0x00, 'x'})), "   x", true},
      {"QBasic writes from 18 before the end", QBasic(9, Bytes({0x07, 'a', 'b', 'c', 0xEE, 0xF3})), "abcabcabc", true},
      {"SZDD writes from 16 before the end", Szdd(9, Bytes({0x07, 'a', 'b', 'c', 0xEE, 0xF3})), "abc  abc ", true},
      {"empty", Szdd(0, {}), "", true},
      {"empty with mscompress's padding", Szdd(0, Bytes({0x01, 0x00})), "", false},
      {"a last control byte without items", Szdd(8, Bytes({0xFF}) + "abcdefgh" + Bytes({0x00})), "abcdefgh", true},
      // 16 literals fill the window's end; the pair reads 4094, 4095, then 0, which it has just written.
      {"a pair across the window's end",
       Szdd(20, Bytes({0xFF}) + "abcdefgh" + Bytes({0xFF}) + "ijklmnop" + Bytes({0x00, 0xFE, 0xF1})),
       "abcdefghijklmnopopop", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QByteArray out;
    EXPECT_TRUE(ExpandLzData(c.image, out));
    EXPECT_EQ(out, c.expected);
    EXPECT_TRUE(ExpandInPieces(c.image, 1, out));
    EXPECT_EQ(out, c.expected);
    if (c.msexpandAgrees && c.image.startsWith("SZDD") && !Tool("msexpand").isEmpty()) {
      EXPECT_EQ(MsExpand(c.image), c.expected);
    }
  }
}

TEST_F(LzExpandTest, RefusesDamagedInputAndLeavesNoTarget) {
  struct Case {
    const char* what;
    QByteArray image;
  } cases[] = {
      {"SZDD header cut short", QByteArray("SZDD\x88\xF0\x27\x33" "A", 9)},
      {"unknown method", QByteArray("SZDD\x88\xF0\x27\x33" "B", 9) + QByteArray(5, '\0') + Bytes({0xFF}) + "abc"},
      {"QBasic header cut short", QByteArray("SZ \x88\xF0\x27\x33\xD1\x01\x00", 10)},
      {"header only, length 5", Szdd(5, {})},
      {"data shorter than the length", Szdd(4, Bytes({0xFF}) + "abc")},
      {"a huge claimed length", Szdd(0xFFFFFFFFu, Bytes({0x01, 0xF0, 0xFF}))},
      {"a huge claimed length, QBasic", QBasic(0x7FFFFFFFu, Bytes({0x00, 0x00, 0x0F}))},
      {"a pair cut in half", Szdd(3, Bytes({0x00, 0xF0}))},
      {"a pair cut after a literal", Szdd(4, Bytes({0x01, 'a', 0xF0}))},
      {"a pair cut in the padding", Szdd(1, Bytes({0x01, 'a', 0xF0}))},
      // A header shorter than its data would give a cut file; only mscompress's own padding of
      // an empty file is tolerated.
      {"data going on after the length", Szdd(8, Bytes({0xFF}) + "abcdefgh" + Bytes({0x01}) + "i")},
      {"a literal after the length in the same group", Szdd(2, Bytes({0x07}) + "abc")},
      {"a pair after the length in the same group", Szdd(2, Bytes({0x03}) + "ab" + Bytes({0xF0, 0xF0}))},
      {"a pair reaching beyond the length", Szdd(4, Bytes({0x01, 'a', 0xF0, 0xF1}))},
      {"an empty file padded with two literals", Szdd(0, Bytes({0x03, 0x00, 0x00}))},
      {"an empty file padded with a pair", Szdd(0, Bytes({0x00, 0xF0, 0xF0}))},
      {"an empty file padded in a second group", Szdd(0, Bytes({0x00, 0x01, 0x00}))},
      {"a length of 1 with one literal more", Szdd(1, Bytes({0x03, 'a', 0x00}))},
      {"an empty file with a second group", Szdd(0, Bytes({0xFF}) + "abcdefgh" + Bytes({0x01}) + "x")},
      {"a control byte without items, length 1", Szdd(1, Bytes({0x00}))},
  };
  writeFile("out/kept.txt", "old");
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QByteArray out;
    EXPECT_FALSE(ExpandLzData(c.image, out));
    EXPECT_FALSE(ExpandInPieces(c.image, 1, out));

    const QString source = writeFile(QStringLiteral("bad%1.txt").arg(i++), c.image);
    QString target = path("out/new.txt");
    EXPECT_EQ(ExpandLzFile(source, target), -1);
    EXPECT_EQ(target, path("out/new.txt"));
    QString kept = path("out/kept.txt");
    EXPECT_EQ(ExpandLzFile(source, kept), -1);
    EXPECT_EQ(OutEntries(), QStringList{"kept.txt"});  // no target, no temporary file
    EXPECT_EQ(readFile("out/kept.txt"), "old");
  }
  // A small image may not claim more than the caller lets it grow to.
  QByteArray out;
  EXPECT_FALSE(ExpandLzData(Szdd(1000, Bytes({0xFF}) + "abcdefgh"), out, 999));
}

TEST_F(LzExpandTest, ExpandedNames) {
  const QByteArray data = Bytes({0x07}) + "abc";
  struct Case {
    QString file;
    QByteArray image;
    QString expanded;
  } cases[] = {
      {"README.TX_", Szdd(3, data, 'T'), "README.TXT"},
      {"readme.tx_", Szdd(3, data, 'T'), "readme.txt"},  // a letter follows the name's case
      {"Setup.EX_", Szdd(3, data, 'e'), "Setup.EXE"},
      {"DATA.12_", Szdd(3, data, 'x'), "DATA.12X"},  // no letter in the extension: the name's last
      {"disk1.ba_", Szdd(3, data, '1'), "disk1.ba1"},
      // mscompress records nothing and appends "_" to the whole name
      {"readme.txt_", Szdd(3, data, 0), "readme.txt"},
      {"notes_", Szdd(3, data, 0), "notes"},
      {"data.json_", Szdd(3, data, 0), "data.json"},
      {"OTHER.TX_", Szdd(3, data, 0), "OTHER.TX_"},  // a replaced character that was not recorded
      {"evil.tx_", Szdd(3, data, '/'), "evil.tx_"},      // never a separator
      {"ctrl.tx_", Szdd(3, data, '\n'), "ctrl.tx_"},
      {"readme.txt", Szdd(3, data, 'x'), "readme.txt"},  // no "_" to replace
      {"QB.TX_", QBasic(3, data), "QB.TX_"},             // the QBasic header records no name
      {"PLAIN.TX_", "plain text", "PLAIN.TX_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qPrintable(c.file));
    writeFile("src/" + c.file, c.image);
    bool ok = false;
    EXPECT_EQ(GetExpandedName(path("src/") + c.file, &ok), path("src/") + c.expanded);
    EXPECT_TRUE(ok);
  }
  bool ok = true;
  EXPECT_EQ(GetExpandedName(path("src/missing.tx_"), &ok), path("src/missing.tx_"));
  EXPECT_FALSE(ok);
  EXPECT_TRUE(GetExpandedName(path("SRC/readme.TX_"), &ok).endsWith("readme.TXT"));  // found without case
  EXPECT_TRUE(ok);
}

TEST_F(LzExpandTest, TargetTakesTheExpandedExtension) {
  const QByteArray data = Bytes({0x07}) + "abc";
  writeFile("src/README.TX_", Szdd(3, data, 'T'));
  writeFile("src/LICENS_", Szdd(3, data, 'E'));
  writeFile("src/readme.txt_", Szdd(3, data, 0));
  writeFile("src/PLAIN.TX_", "plain text");
  struct Case {
    QString source, target, result;
  } cases[] = {
      {"src/README.TX_", "out/Readme.tx_", "out/Readme.TXT"},
      {"src/readme.tx_", "out/a.b/Readme", "out/a.b/Readme.txt"},  // found without case; an extension is added
      {"src/LICENS_", "out/licens.x_", "out/licens"},              // the expanded name has none
      {"src/readme.txt_", "out/notes.txt_", "out/notes.txt"},
      {"src/PLAIN.TX_", "out/plain.txt", "out/plain.TX_"},
      {"src/missing.tx_", "out/missing.txt", "out/missing.txt"},  // the name cannot be read
  };
  QDir().mkpath(path("out/a.b"));
  for (const Case& c : cases) {
    SCOPED_TRACE(qPrintable(c.source));
    QString target = path(c.target);
    const int code = ExpandLzFile(path(c.source), target);
    EXPECT_EQ(target, path(c.result));
    EXPECT_EQ(code, c.source.contains("missing") ? -1 : 0);
    if (code == 0) {
      EXPECT_EQ(readFile(c.result), c.source.contains("PLAIN") ? "plain text" : "abc");
    }
  }
}

TEST_F(LzExpandTest, CopiesUncompressedFilesAndReplacesTargets) {
  // Not a magic of ours, also when it comes close: copied byte for byte.
  const QByteArray nearMiss = QByteArray("SZDD\x88\xF0\x27\x34", 8) + SampleData(1000, 4);
  const QByteArray large = SampleData(700000, 5);  // more than one read of the source
  struct Case {
    const char* name;
    QByteArray data;
  } cases[] = {{"empty.tx_", QByteArray()}, {"near.tx_", nearMiss}, {"large.tx_", large}, {"short.tx_", "SZ"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(QStringLiteral("src/") + c.name, c.data);
    QString target = path("out/") + c.name;
    EXPECT_EQ(ExpandLzFile(path("src/") + c.name, target), 0);
    EXPECT_EQ(readFile(QStringLiteral("out/") + c.name), c.data);
  }

  // An existing target, found without regard to case, is replaced on success.
  writeFile("out/OLD.TXT", "previous content");
  writeFile("src/old.tx_", Szdd(3, Bytes({0x07}) + "new", 'T'));
  QString target = path("out/old.tx_");
  EXPECT_EQ(ExpandLzFile(path("src/old.tx_"), target), 0);
  EXPECT_EQ(target, path("out/old.txt"));
  EXPECT_EQ(readFile("out/OLD.TXT"), "new");
  EXPECT_FALSE(QFile::exists(path("out/old.txt")));

  // Nothing can be written into a missing folder or over a folder.
  target = path("out/missing/x.txt");
  EXPECT_EQ(ExpandLzFile(path("src/old.tx_"), target), -1);
  QDir().mkpath(path("out/dir.txt"));
  target = path("out/dir.tx_");
  EXPECT_EQ(ExpandLzFile(path("src/old.tx_"), target), -1);
  EXPECT_TRUE(QFileInfo(path("out/dir.txt")).isDir());
  // A folder or a FIFO is no source (and the FIFO must not block the open).
  target = path("out/y.txt");
  EXPECT_EQ(ExpandLzFile(path("src"), target), -1);
  ASSERT_EQ(::mkfifo(QFile::encodeName(path("src/fifo.tx_")).constData(), 0600), 0);
  bool ok = true;
  EXPECT_EQ(GetExpandedName(path("src/fifo.tx_"), &ok), path("src/fifo.tx_"));
  EXPECT_FALSE(ok);
  target = path("out/fifo.tx_");
  EXPECT_EQ(ExpandLzFile(path("src/fifo.tx_"), target), -1);
  EXPECT_EQ(QDir(path("out")).entryList(QDir::Files | QDir::Hidden, QDir::Name), (QStringList{
                                                                         "OLD.TXT", "empty.tx_", "large.tx_", "near.tx_", "short.tx_"}));
}

// Names that are not UTF-8 (Latin-1 bytes here) reach the system as the bytes they were read as,
// for the source, the folder and the expanded file alike.
TEST_F(LzExpandTest, ExpandsUnderNamesThatAreNotUtf8) {
  const QByteArray folder = EncodeText(path("out")) + "/d\xe9j\xe0";
  ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
  const QByteArray source = EncodeText(path("src")) + "/caf\xe9.tx_";
  QDir().mkpath(path("src"));
  {
    QFile out(path("src/plain"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(Szdd(3, Bytes({0x07}) + "abc", 'T'));
  }
  ASSERT_EQ(::rename(EncodeText(path("src/plain")).constData(), source.constData()), 0);
  QString target = DecodeText(folder + "/caf\xe9.tx_");
  ASSERT_EQ(ExpandLzFile(DecodeText(source), target), 0);
  EXPECT_EQ(target, DecodeText(folder + "/caf\xe9.txt"));
  QFile expanded;
  const int fd = ::open((folder + "/caf\xe9.txt").constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(expanded.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
  EXPECT_EQ(expanded.readAll(), "abc");
  // Nothing else beside it: no temporary left.
  QStringList names;
  if (DIR* entries = ::opendir(folder.constData())) {
    while (const dirent* entry = ::readdir(entries))
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names << DecodeText(entry->d_name);
    ::closedir(entries);
  }
  EXPECT_EQ(names, QStringList{DecodeText("caf\xe9.txt")});
}

// An expanded program stays runnable: the target keeps the source's permission bits.
TEST_F(LzExpandTest, KeepsThePermissionBits) {
  writeFile("src/TOOL.S_", Szdd(3, Bytes({0x07}) + "abc", 'H'));
  const auto mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup;
  ASSERT_TRUE(QFile::setPermissions(path("src/TOOL.S_"), mode));
  QString target = path("tool.s_");
  ASSERT_EQ(ExpandLzFile(path("src/TOOL.S_"), target), 0);
  EXPECT_EQ(target, path("tool.SH"));
  EXPECT_EQ(QFile::permissions(target) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), mode);
}
