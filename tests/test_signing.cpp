// Signing keys and signed distributions: keys made by "korvex key new" and read by Debian's
// minisign (and the other way round), detached signatures minisign verifies, and signed EXEs
// whose stub checks every byte before it unpacks or runs anything.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <functional>

#include "base/Minisign.h"
#include "base/SignedExe.h"
#include "distrib/Signing.h"
#include "support/ChildProcess.h"
#include "support/Sandbox.h"
#include "support/StubFixture.h"

namespace {

// A Setup.exe that records the publisher the stub told it.
const QByteArray kRecordingSetup =
    "#!/bin/sh\n"
    "echo \"key=$KORVEX_PUBLISHER_KEY public=$KORVEX_PUBLISHER_PUBLIC_KEY\" > \"$SFX_RECORD\"\n"
    "exit 7\n";

// Every child process of these tests, whether korvex, minisign or a made EXE, is started here, so
// each gets the sandbox's environment and none can be given another by mistake.
ProcessRun RunProgram(const QString& program, const QStringList& arguments, const QString& folder) {
  return RunChildProcess(program, arguments, folder, SandboxChildEnvironment(), 60000);
}

// Takes a full path, unlike the fixture's readFile. A file that can't be opened gives the same
// empty array as an empty file, so callers check the size or the number of lines before they index
// into the result.
QByteArray Contents(const QString& file) {
  QFile in(file);
  return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// The mask drops the file type and keeps the permission, set-id and sticky bits: 0100600 becomes
// 0600. A failed stat gives -1, which no real mode equals, so a missing file fails the comparison.
int Mode(const QString& file) {
  struct stat info {};
  return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

}  // namespace

// Builds keys, archives and EXEs from the same signing code the tests then check, with minisign
// and the running stub as independent judges. The helpers use EXPECT, which doesn't stop a test,
// so callers assert on what they go on to use.
class SigningTest : public StubSandboxTest {
 protected:
  // A key pair below the sandbox; the path of its secret key file.
  QString makeKey(const QString& name) {
    // The public key lands beside the secret one, so "author" gives author.key and author.pub, and
    // tests open the latter by that name.
    const NewKeyResult made = MakeKeyPair(path(name + ".key"));
    EXPECT_TRUE(made.made) << made.error.toStdString();
    return made.secretFile;
  }
  // A small archive holding the recording Setup.exe and a data file, made with Info-ZIP zip.
  QByteArray archive() {
    writeFile("app/Setup.exe", kRecordingSetup);
    writeFile("app/data.txt", QByteArray(3000, 'd'));
    // Must come after writing and before zipping, because Info-ZIP records the Unix mode in the
    // entry.
    QFile::setPermissions(path("app/Setup.exe"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Setup.exe is named first and -X leaves out extra fields. The change test counts on both when
    // it works out where the data of the first entry starts.
    return zipFolder(path("app"), {"Setup.exe", "data.txt"}, {"-X"});
  }
  // The EXE as the EXE command makes it: the stub, marked with the key when there is one, the
  // archive, and the signature.
  QString makeExe(const QString& name, const SigningKey* key) {
    const QString exe = writeExe(name);
    QString error;
    if (key) {
      // The mark has to be in the stub before signing, since the signature covers the stub too; a
      // later change to it would break the signature.
      EXPECT_TRUE(key->MarkStub(exe, error)) << error.toStdString();
    }
    QFile out(exe);
    EXPECT_TRUE(out.open(QIODevice::Append));
    out.write(archive());
    // Closing flushes the archive to disk before AppendSignature opens the file by its path;
    // otherwise the signature could cover a shorter file.
    out.close();
    if (key) {
      // The name passed here ends up in the trusted comment, as "file:app_setup.exe" for instance.
      EXPECT_TRUE(key->AppendSignature(exe, name, error)) << error.toStdString();
    }
    return exe;
  }
};

TEST_F(SigningTest, KeyNewMakesAPrivateKeyThatMinisignUsesAndPrintsNoSecret) {
  const QString korvex = QStringLiteral(KORVEX_BINARY);
  const ProcessRun made = RunProgram(korvex, {"key", "new"}, path());
  ASSERT_EQ(made.status, 0) << made.err.toStdString();
  const QString secret = DefaultSecretKeyFile(), pub = PublicKeyFileFor(secret);
  // The path is worked out in the test process while the key was made by the child, so both must
  // agree on the sandbox. The added slash keeps a sibling folder with the same prefix from
  // passing.
  ASSERT_TRUE(secret.startsWith(path() + "/")) << secret.toStdString();
  EXPECT_EQ(Mode(secret), 0600);
  EXPECT_EQ(Mode(QFileInfo(secret).absolutePath()), 0700);
  const QStringList pubLines = QString::fromUtf8(Contents(pub)).split('\n');
  const QStringList secretLines = QString::fromUtf8(Contents(secret)).split('\n');
  ASSERT_GE(pubLines.size(), 2);
  ASSERT_GE(secretLines.size(), 2);
  EXPECT_TRUE(made.out.contains("Public key: " + pubLines[1])) << made.out.toStdString();
  EXPECT_TRUE(made.out.contains("Key id: " + pubLines[0].section(' ', -1))) << made.out.toStdString();
  // No piece of the secret key is shown: its seed (bytes 62 to 93 of the key, base64 characters
  // 84 to 124 of its line), in base64 or in hex.
  const QByteArray seed = QByteArray::fromBase64(secretLines[1].toLatin1()).mid(62, 32);
  // A key line that is too short would leave nothing meaningful to search for in the output.
  ASSERT_EQ(seed.size(), 32);
  for (const QString& text : {made.out, made.err}) {
    // Byte 63 of the key starts at character 84 (63 / 3 * 4), so each window of 12 characters
    // holds nine seed bytes and nothing else. Windows start at 84, 88 and so on up to 112; any run
    // of 15 leaked characters in that range contains a whole one.
    for (int at = 84; at + 12 <= 124; at += 4) EXPECT_FALSE(text.contains(secretLines[1].mid(at, 12)));
    EXPECT_FALSE(text.contains(QString::fromLatin1(seed.toHex().left(16)), Qt::CaseInsensitive));
  }

  // A key is never replaced; a new one may go elsewhere.
  const QByteArray before = Contents(secret);
  // Same default path as the first run, so this one must fail and leave the file byte for byte as
  // it was.
  const ProcessRun again = RunProgram(korvex, {"key", "new"}, path());
  EXPECT_EQ(again.status, 1);
  EXPECT_TRUE(again.err.contains("exists already")) << again.err.toStdString();
  EXPECT_EQ(Contents(secret), before);
  EXPECT_EQ(RunProgram(korvex, {"key", "new", path("other/my.key")}, path()).status, 0);
  EXPECT_EQ(Mode(path("other/my.key")), 0600);
  EXPECT_TRUE(QFileInfo::exists(path("other/my.pub")));
  EXPECT_EQ(RunProgram(korvex, {"key", "old"}, path()).status, 2);

  // minisign signs with it, and verifies what korvex signs with it.
  writeFile("a.txt", "some text\n");
  writeFile("b.bin", QByteArray(200000, '\x01'));
  EXPECT_EQ(RunProgram("minisign", {"-S", "-s", secret, "-m", path("a.txt")}, path()).status, 0);
  SigningKey key;
  QString error;
  ASSERT_TRUE(key.Load(secret, error)) << error.toStdString();
  ASSERT_TRUE(key.SignDetached(path("b.bin"), error)) << error.toStdString();
  // Each file, one signed by either program, is checked by both verifiers, so an error shared by
  // korvex's signer and verifier would still show up in minisign.
  for (const char* file : {"a.txt", "b.bin"}) {
    const ProcessRun verified = RunProgram("minisign", {"-V", "-p", pub, "-m", path(file)}, path());
    EXPECT_EQ(verified.status, 0) << file << verified.err.toStdString();
    minisign::PublicKey publicKey;
    std::string why;
    ASSERT_TRUE(minisign::ParsePublicKey(Contents(pub).toStdString(), publicKey, why));
    EXPECT_TRUE(minisign::VerifyDetachedFile(path(file).toStdString(), publicKey, why)) << why;
  }
}

TEST_F(SigningTest, KeysOfMinisignAreReadAndUnusableKeysRefused) {
  // -W makes a key without a password, the kind Load accepts; the encrypted case below is the
  // other kind.
  ASSERT_EQ(RunProgram("minisign", {"-G", "-W", "-p", path("m.pub"), "-s", path("m.key")}, path()).status, 0);
  SigningKey key;
  QString error;
  ASSERT_TRUE(key.Load(path("m.key"), error)) << error.toStdString();
  // The public line is asked of the loaded secret key and compared with the one minisign wrote
  // itself.
  EXPECT_EQ(key.publicKeyLine(), QString::fromUtf8(readFile("m.pub")).split('\n')[1]);
  writeFile("f", "x");
  ASSERT_TRUE(key.SignDetached(path("f"), error));
  EXPECT_EQ(RunProgram("minisign", {"-V", "-p", path("m.pub"), "-m", path("f")}, path()).status, 0);

  // A password-protected key (key derivation "Sc"), a damaged one, a public key given as secret.
  const QStringList lines = QString::fromUtf8(readFile("m.key")).split('\n');
  QByteArray bytes = QByteArray::fromBase64(lines[1].toLatin1());
  QByteArray encrypted = bytes;
  // Both altered keys are changed in place and keep their length, so they are refused for their
  // content and not for their size.
  encrypted.replace(2, 2, "Sc");
  QByteArray damaged = bytes;
  damaged[100] = char(damaged[100] ^ 1);
  // Bytes 126 to 157 are the key's checksum; the byte flipped above, 100, lies behind the seed in
  // the public half.
  damaged.replace(126, 32, QByteArray(32, '\x07'));
  struct Case {
    const char* what;
    QByteArray text;
    const char* message;
  };
  const Case cases[] = {
      {"encrypted", "untrusted comment: x\n" + encrypted.toBase64() + "\n", "password"},
      {"damaged", "untrusted comment: x\n" + damaged.toBase64() + "\n", "damaged"},
      {"public key", readFile("m.pub"), "not a minisign secret key"},
  };
  for (const Case& c : cases) {
    writeFile("bad.key", c.text);
    SigningKey bad;
    EXPECT_FALSE(bad.Load(path("bad.key"), error)) << c.what;
    EXPECT_TRUE(error.contains(c.message)) << c.what << ": " << error.toStdString();
    // Characters 20 to 35 encode bytes 15 to 26, which neither alteration touches, so they would
    // appear if a message quoted the line it refused.
    EXPECT_FALSE(error.contains(lines[1].mid(20, 16))) << c.what;
  }
}

TEST_F(SigningTest, SignedExeRunsTellsItsPublisherAndItsPartsVerifyWithMinisign) {
  SigningKey key;
  QString error;
  ASSERT_TRUE(key.Load(makeKey("author"), error)) << error.toStdString();
  const QString exe = makeExe("app_setup.exe", &key);

  const ProcessRun verify = RunProgram(exe, {"--sfx-verify"}, path());
  EXPECT_EQ(verify.status, 0) << verify.err.toStdString();
  EXPECT_TRUE(verify.out.contains("Publisher key: " + key.keyId())) << verify.out.toStdString();
  EXPECT_TRUE(verify.out.contains("Public key: " + key.publicKeyLine())) << verify.out.toStdString();
  // Verifying alone must leave nothing unpacked behind.
  EXPECT_TRUE(tmpEntries().isEmpty());

  const ProcessRun ran = RunProgram(exe, {}, path());
  // 7 is the exit code of the recording Setup.exe, so it shows both that the setup ran and that
  // the stub passed its status on.
  EXPECT_EQ(ran.status, 7) << ran.err.toStdString();
  EXPECT_EQ(readFile("record.txt").trimmed(), ("key=" + key.keyId() + " public=" + key.publicKeyLine()).toUtf8());

  // The signed bytes and the signature text in the trailer, taken apart, are a file and its
  // minisign signature.
  const QByteArray bytes = readFile("app_setup.exe");
  // Reads n bytes as a little-endian number, highest byte first: 2C 01 00 00 goes 0, 0, 1, then 1
  // << 8 | 0x2C = 300. The cast to uchar keeps bytes above 7F from being sign-extended.
  const auto little = [&bytes](qsizetype at, int n) {
    quint64 v = 0;
    for (int i = n; i-- > 0;) v = v << 8 | uchar(bytes[at + i]);
    return qsizetype(v);
  };
  // The file ends in a 20-byte trailer that starts with the text size (4 bytes) and the signed
  // size (8 bytes). With 1000 signed bytes and 300 of text, the file has 1320 bytes and the fields
  // sit at 1300 and 1304.
  const qsizetype textSize = little(bytes.size() - 20, 4), signedSize = little(bytes.size() - 16, 8);
  ASSERT_EQ(signedSize + textSize + 20, bytes.size());
  writeFile("parts/app_setup.exe", bytes.left(signedSize));
  // minisign looks for the signature under the file's name plus .minisig, so the two parts need
  // these names.
  writeFile("parts/app_setup.exe.minisig", bytes.mid(signedSize, textSize));
  const ProcessRun minisign = RunProgram("minisign", {"-V", "-p", path("author.pub"), "-m", path("parts/app_setup.exe")}, path());
  EXPECT_EQ(minisign.status, 0) << minisign.err.toStdString();
  EXPECT_TRUE(minisign.out.contains("file:app_setup.exe")) << minisign.out.toStdString();

  // An EXE made without a key still runs, and says it is not signed.
  const QString plain = makeExe("plain_setup.exe", nullptr);
  EXPECT_EQ(RunProgram(plain, {"--sfx-verify"}, path()).status, 1);
  // Without this, the record of the signed run could pass for one written by the unsigned EXE.
  QFile::remove(path("record.txt"));
  EXPECT_EQ(RunProgram(plain, {}, path()).status, 7);
  EXPECT_EQ(readFile("record.txt").trimmed(), QByteArray("key= public="));
}

TEST_F(SigningTest, ChangedSignedExeIsRefusedBeforeAnythingIsUnpacked) {
  SigningKey key, other;
  QString error;
  ASSERT_TRUE(key.Load(makeKey("author"), error)) << error.toStdString();
  ASSERT_TRUE(other.Load(makeKey("other"), error)) << error.toStdString();
  makeExe("good.exe", &key);
  const QByteArray good = readFile("good.exe");
  const qsizetype stubSize = QFileInfo(kStub).size();
  // The search starts behind the stub, which may hold the same text itself. The match is the first
  // line of the signature, so its position is also the number of signed bytes.
  const qsizetype signedSize = good.indexOf("untrusted comment: ", stubSize);
  ASSERT_GT(signedSize, stubSize);
  const QByteArray stubText = "Unpacks the setup archive";
  const qsizetype inStub = good.indexOf(stubText);
  ASSERT_GT(inStub, 0);
  ASSERT_LT(inStub, stubSize);
  // 30 is the fixed size of a zip local header and 9 the length of "Setup.exe"; no extra field
  // follows the name, thanks to -X.
  const qsizetype inEntry = stubSize + 30 + 9 + 8;  // in Setup.exe's data, behind its header and name
  // 46 is the fixed size of a central directory header, so this hits the third character of the
  // first name.
  const qsizetype inDirectory = good.indexOf("PK\x01\x02", stubSize) + 46 + 2;  // in a stored name
  // This is character 19 of the base64 line, in byte 14. The algorithm and key id fill bytes 0 to
  // 9, so the change hits the signature proper and isn't mistaken for another key.
  const qsizetype inSignature = good.indexOf('\n', signedSize) + 20;            // in the signature line
  const qsizetype state = good.indexOf(signedexe::kFieldMarker) + qsizetype(signedexe::kStateOffset);
  // The same signed bytes with a signature of the other key behind them.
  writeFile("resigned.exe", good.left(signedSize));
  // The stub inside still carries the first key's mark, so this signature is valid for the bytes
  // but belongs to the wrong publisher.
  ASSERT_TRUE(other.AppendSignature(path("resigned.exe"), "good.exe", error));
  const QByteArray resigned = readFile("resigned.exe");

  const auto flip = [](qsizetype at) {
    // The result always differs from the old byte: 'd' becomes 'e', and 'A' becomes 'B' because
    // flipping its low bit would give '@', which isn't base64. The position is captured by value,
    // since the returned function outlives this call.
    return [at](QByteArray& b) { b[at] = char(b[at] == 'A' ? 'B' : b[at] ^ 0x01); };
  };
  struct Case {
    const char* what;
    std::function<void(QByteArray&)> change;
    const char* message;
  };
  // Each message tells which check has to catch the change. With a second trailer appended, the
  // sizes in the last one no longer add up to the file's length. With the signature cut off, only
  // the stub's mark still tells that there should be one.
  const Case cases[] = {
      {"a byte of the stub", flip(inStub), "does not match"},
      {"a byte of an entry", flip(inEntry), "does not match"},
      {"a byte of the directory", flip(inDirectory), "does not match"},
      {"a byte of the signature", flip(inSignature), "signature"},
      {"a byte appended", [](QByteArray& b) { b += 'x'; }, "bytes were added"},
      {"a signed trailer appended", [&resigned, signedSize](QByteArray& b) { b += resigned.mid(signedSize); }, "damaged"},
      {"the signature cut off", [signedSize](QByteArray& b) { b.truncate(signedSize); }, "signature is missing"},
      {"another key's signature", [&resigned](QByteArray& b) { b = resigned; }, "another key"},
      {"the stub marked unsigned", [state](QByteArray& b) { b[state] = char(signedexe::kUnsigned); }, "without one"},
  };
  for (const Case& c : cases) {
    // Starts from the good bytes each time, so changes don't add up across cases.
    QByteArray bytes = good;
    c.change(bytes);
    const QString exe = writeFile("changed.exe", bytes);
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Running, extracting and listing must all be stopped by the same check; the empty output
    // shows that even a listing prints no names first.
    for (const QStringList& args : {QStringList{}, QStringList{"--sfx-extract=" + path("out")}, QStringList{"--sfx-list"}}) {
      const ProcessRun ran = RunProgram(exe, args, path());
      EXPECT_EQ(ran.status, 2) << c.what << ran.err.toStdString();
      EXPECT_TRUE(ran.err.contains("signature check failed")) << c.what << ": " << ran.err.toStdString();
      EXPECT_TRUE(ran.err.contains(c.message)) << c.what << ": " << ran.err.toStdString();
      EXPECT_TRUE(ran.out.isEmpty()) << c.what;
    }
    // Checked once after all three runs, so a trace left by any of them fails the case.
    EXPECT_FALSE(ranSetup()) << c.what;
    EXPECT_TRUE(tmpEntries().isEmpty()) << c.what;
    EXPECT_FALSE(QFileInfo::exists(path("out"))) << c.what;
  }
}

// A detached signature is the publisher's over the file as it stands, its trusted comment included.
TEST_F(SigningTest, DetachedSignatureCheckRefusesEveryChange) {
  SigningKey key, other;
  QString error;
  ASSERT_TRUE(key.Load(makeKey("author"), error));
  ASSERT_TRUE(other.Load(makeKey("other"), error));
  minisign::PublicKey publicKey;
  std::string why;
  ASSERT_TRUE(minisign::ParsePublicKey(readFile("author.pub").toStdString(), publicKey, why));
  const QByteArray content(70000, 'c');
  struct Case {
    const char* what;
    std::function<void()> change;
    const char* message;  // nullptr: verifies
    // Differs from the outcome expected of korvex only in the last case, where minisign accepts a
    // signature that korvex refuses.
    bool minisignVerifies = false;
  };
  const Case cases[] = {
      {"as signed", [] {}, nullptr, true},
      {"a byte of the file", [this] { writeFile("f.bin", QByteArray(70000, 'c').replace(500, 1, "d")); }, "does not match"},
      {"a byte appended", [this] { writeFile("f.bin", QByteArray(70001, 'c')); }, "does not match"},
      {"the trusted comment", [this] { writeFile("f.bin.minisig", readFile("f.bin.minisig").replace("file:f.bin", "file:g.bin")); },
       "trusted comment"},
      {"another key's signature", [&] { ASSERT_TRUE(other.SignDetached(path("f.bin"), error)); }, "another key"},
      {"no signature", [this] { QFile::remove(path("f.bin.minisig")); }, "no signature"},
      {"a signature of the raw bytes",
       [this] { RunProgram("minisign", {"-S", "-l", "-s", path("author.key"), "-m", path("f.bin")}, path()); }, "hashed",
       true},  // minisign's older kind, which reads the whole file at once: refused here
  };
  for (const Case& c : cases) {
    // File and signature are both made anew, in this order, because the previous case may have
    // altered or removed either; the change comes last so that it meets a valid pair.
    writeFile("f.bin", content);
    ASSERT_TRUE(key.SignDetached(path("f.bin"), error)) << error.toStdString();
    c.change();
    // A reason left from the previous case could otherwise satisfy the search below.
    why.clear();
    const bool ok = minisign::VerifyDetachedFile(path("f.bin").toStdString(), publicKey, why);
    EXPECT_EQ(ok, c.message == nullptr) << c.what << ": " << why;
    if (c.message) {
      EXPECT_NE(why.find(c.message), std::string::npos) << c.what << ": " << why;
    }
    const ProcessRun minisign = RunProgram("minisign", {"-V", "-p", path("author.pub"), "-m", path("f.bin")}, path());
    EXPECT_EQ(minisign.status == 0, c.minisignVerifies) << c.what;
  }
}
