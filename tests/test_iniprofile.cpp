// The INI profile reader and writer.
#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

#include "base/TextFile.h"
#include "platform/IniProfile.h"
#include "support/Sandbox.h"

namespace {

// Checks the INI code at two levels: functions that work on a text in memory (IniFindValue,
// IniFindValues, IniTextToInt, IniSetValue, IniKeyLines) and IniProfile, which reads and writes a
// file by its path. The text tests are tables of input and expected result; the file tests lay
// files in the sandbox and compare the bytes afterwards. Written text is read back by the same
// reader, so both sides must agree on how sections and keys match. Lookups ignore case and outer
// blanks, and a missing key is kept apart from an empty value.
class IniProfileTest : public SandboxTest {};

// The text mixes line ends and holds near misses on purpose. The first [ MAIN ] matches "main" and
// the search ends with that section, so Later in the second [main] is not found. Of two equal keys
// the first counts, which gives "Demo App" and not "second". A value starts after the first equals
// sign, so Def_Path keeps the "=1" at its end.
TEST_F(IniProfileTest, FindsTheFirstKeyOfTheFirstMatchingSection) {
  const QByteArray text =
      "ApplicName=outside any section\r\n"
      "[Other]\r\n"
      "ApplicName=other\r\n"
      "  [ MAIN ]  \n"
      "; a comment line\r"
      "NoEquals\r\n"
      "  applicname  =   Demo App  \t\r\n"
      "ApplicName=second\r\n"
      "Def_Path=<program files>\\Demo=1\n"
      "Empty=\n"
      "Utf8=Grüße ✓\n"
      "[Broken\r\n"
      "InBroken=still main\r\n"
      "[main]\r\n"
      "Later=only in the second main\r\n";
  const struct {
    const char *section, *key;
    // An empty optional means no such key, while QString() means the key is there with nothing
    // after its equals sign, as with "Empty=".
    std::optional<QString> expected;
  } cases[] = {
      {"main", "ApplicName", QStringLiteral("Demo App")},
      {" Main\t", " APPLICNAME ", QStringLiteral("Demo App")},
      {"main", "Def_Path", QStringLiteral("<program files>\\Demo=1")},
      {"main", "Empty", QString()},
      {"main", "Utf8", QStringLiteral("Grüße ✓")},
      {"main", "InBroken", QStringLiteral("still main")},  // "[Broken" is no section header
      {"other", "applicname", QStringLiteral("other")},
      {"main", "Later", std::nullopt},
      {"main", "NoEquals", std::nullopt},
      {"main", "; a comment line", std::nullopt},
      {"main", "Missing", std::nullopt},
      {"nosuch", "ApplicName", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IniFindValue(text, QString::fromUtf8(c.section), QString::fromUtf8(c.key)), c.expected)
        << c.section << "/" << c.key;
  // All keys of a section read in one pass give what each gives alone, in the order asked.
  for (const char* section : {"main", "other"}) {
    // The list asks for the same key four times in different spellings (ApplicName twice, "
    // APPLICNAME ", applicname), so a one-pass reader must fill each of those slots and not just
    // the first.
    QStringList keys;
    for (const auto& c : cases) keys << QString::fromUtf8(c.key);
    const std::vector<std::optional<QString>> values = IniFindValues(text, QString::fromUtf8(section), keys);
    // Stops the test on a wrong count, since the loop below indexes values by the position in
    // keys.
    ASSERT_EQ(values.size(), size_t(keys.size()));
    for (qsizetype i = 0; i < keys.size(); ++i)
      EXPECT_EQ(values[size_t(i)], IniFindValue(text, QString::fromUtf8(section), keys[i])) << section << "/" << qPrintable(keys[i]);
  }

  // A UTF-8 byte order mark before the first header must not keep that header from being
  // recognised.
  EXPECT_EQ(IniFindValue("\xEF\xBB\xBF[main]\nk=v\n", QStringLiteral("main"), QStringLiteral("k")), "v");
  EXPECT_EQ(IniFindValue(QByteArray(), QStringLiteral("main"), QStringLiteral("k")), std::nullopt);
}

// The lengths lie just under, at, just over and far over the limit. left(1023) gives back a
// shorter value whole, so 1022 stays 1022 while 1024 and 5000 both become 1023.
TEST_F(IniProfileTest, ValuesAreCutAt1023Characters) {
  for (const int length : {1022, 1023, 1024, 5000}) {
    const QString value(length, QLatin1Char('x'));
    const auto read = IniFindValue("[main]\nk=" + value.toUtf8() + "\n", QStringLiteral("main"), QStringLiteral("k"));
    EXPECT_EQ(read, value.left(1023)) << length;
  }
  // A character outside the basic plane is never cut in half.
  const QString value = QString(1022, QLatin1Char('x')) + QStringLiteral("😀") + QStringLiteral("y");
  // The emoji takes two UTF-16 units, at positions 1022 and 1023. A plain cut after 1023 units
  // would keep only its first half, so the value ends one unit earlier, at 1022. The line has no
  // line end here and is still read.
  EXPECT_EQ(IniFindValue("[main]\nk=" + value.toUtf8(), QStringLiteral("main"), QStringLiteral("k")),
            QString(1022, QLatin1Char('x')));
}

// The sign stands before the prefix: "-$10" is -16 but "$-1" is refused. The whole text must be a
// number, so "12a" and " 5" give the default. So do values beyond the int range: "$80000000" is
// 2147483648 and is not wrapped to a negative number.
TEST_F(IniProfileTest, IntegersAreDecimalOrHexadecimal) {
  const struct {
    const char* text;
    // No valid row has the value 77, so getting it shows that the text was refused.
    int expected;  // 77 is the default
  } cases[] = {
      {"12", 12},         {"-1", -1},           {"+7", 7},           {"007", 7},
      {"$1F", 31},        {"$1f", 31},          {"0x1f", 31},        {"0X1F", 31},
      {"-$10", -16},      {"-0x10", -16},       {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},         {"$7FFFFFFF", 2147483647},
      {"2147483648", 77}, {"$80000000", 77},    {"99999999999999999999", 77},
      {"", 77},           {"-", 77},            {"$", 77},           {"0x", 77},
      {"12a", 77},        {"1.5", 77},          {" 5", 77},          {"$-1", 77},
      {"x10", 77},        {"0x1G", 77},         {"٣", 77},
  };
  for (const auto& c : cases) EXPECT_EQ(IniTextToInt(QString::fromUtf8(c.text), 77), c.expected) << c.text;
}

TEST_F(IniProfileTest, ProfileReadsStringsIntegersAndBooleans) {
  writeFile(QStringLiteral("SetData.ezz"),
            "[main]\r\nApplicName=Demo\r\nSpaceNeed= $10 \r\nFileDla=fast\r\nLocked=0\r\nRun=-1\r\nAsk=yes\r\n");
  const IniProfile ini(path(QStringLiteral("setdata.ezz")));  // found whatever the case of its name
  EXPECT_EQ(ini.readString(QStringLiteral("main"), QStringLiteral("ApplicName"), QStringLiteral("?")), "Demo");
  EXPECT_EQ(ini.readString(QStringLiteral("main"), QStringLiteral("Head_Text"), QStringLiteral("?")), "?");
  // The blanks around "$10" are gone before the conversion, which would itself refuse a leading
  // blank.
  EXPECT_EQ(ini.readInteger(QStringLiteral("main"), QStringLiteral("SpaceNeed"), 999), 16);
  // The key is there, but "fast" is no number, so the default is given just as for a missing key.
  EXPECT_EQ(ini.readInteger(QStringLiteral("main"), QStringLiteral("FileDla"), -1), -1);
  EXPECT_EQ(ini.readInteger(QStringLiteral("main"), QStringLiteral("Missing"), 5), 5);
  // Each default here and in the next check is the opposite of the expected result, so falling
  // back to it would show: 0 is false and -1 is true.
  EXPECT_FALSE(ini.readBool(QStringLiteral("main"), QStringLiteral("Locked"), true));
  EXPECT_TRUE(ini.readBool(QStringLiteral("main"), QStringLiteral("Run"), false));
  // "yes" is not a number, so the answer follows the default, asked here both ways.
  EXPECT_TRUE(ini.readBool(QStringLiteral("main"), QStringLiteral("Ask"), true));
  EXPECT_FALSE(ini.readBool(QStringLiteral("main"), QStringLiteral("Ask"), false));
  EXPECT_TRUE(ini.readBool(QStringLiteral("main"), QStringLiteral("Missing"), true));

  // No file has this name; reads then give their defaults.
  const IniProfile missing(path(QStringLiteral("none.ini")));
  EXPECT_EQ(missing.readString(QStringLiteral("main"), QStringLiteral("ApplicName"), QStringLiteral("?")), "?");
  EXPECT_EQ(missing.readInteger(QStringLiteral("main"), QStringLiteral("SpaceNeed"), 999), 999);
}

// A replaced line is written anew as key=value with CRLF, in the caller's spelling of the key: "
// spaceneed = 120  " with LF becomes "SpaceNeed=-120" with CRLF. Other lines keep their blanks and
// their own line ends. A new key goes before the blank lines that close its section, and a last
// line without a line end gets one before anything is added after it.
TEST_F(IniProfileTest, WritingChangesOnlyTheKeysLine) {
  const QByteArray start =
      "; header comment\n"
      "[main]\r\n"
      "ApplicName=Demo\r\n"
      "  spaceneed = 120  \n"
      "SpaceNeed=duplicate\r"
      "; tail comment\r\n"
      "\r\n"
      "\r\n"
      "[Other]\n"
      "Key=x";
  const struct {
    const char *what, *section, *key, *value;
    QByteArray expected;
  } cases[] = {
      {"replace the first match", "MAIN", "SpaceNeed", "-120",
       "; header comment\n[main]\r\nApplicName=Demo\r\nSpaceNeed=-120\r\nSpaceNeed=duplicate\r; tail comment\r\n\r\n\r\n[Other]\nKey=x"},
      {"add after the section's last filled line", "main", "Def_Group", "Demo|",
       "; header comment\n[main]\r\nApplicName=Demo\r\n  spaceneed = 120  \nSpaceNeed=duplicate\r; tail comment\r\n"
       "Def_Group=Demo|\r\n\r\n\r\n[Other]\nKey=x"},
      {"replace on a last line without line end", "other", "key", "y",
       "; header comment\n[main]\r\nApplicName=Demo\r\n  spaceneed = 120  \nSpaceNeed=duplicate\r; tail comment\r\n"
       "\r\n\r\n[Other]\nkey=y\r\n"},
      {"add after a last line without line end", "Other", "New", "1",
       "; header comment\n[main]\r\nApplicName=Demo\r\n  spaceneed = 120  \nSpaceNeed=duplicate\r; tail comment\r\n"
       "\r\n\r\n[Other]\nKey=x\r\nNew=1\r\n"},
      {"add a section", "Extra", "K", "",
       "; header comment\n[main]\r\nApplicName=Demo\r\n  spaceneed = 120  \nSpaceNeed=duplicate\r; tail comment\r\n"
       "\r\n\r\n[Other]\nKey=x\r\n\r\n[Extra]\r\nK=\r\n"},
  };
  for (const auto& c : cases) {
    const auto out = IniSetValue(start, QString::fromUtf8(c.section), QString::fromUtf8(c.key), QString::fromUtf8(c.value));
    ASSERT_TRUE(out.has_value()) << c.what;
    EXPECT_EQ(*out, c.expected) << c.what;
    // The reader must find what was just written, including the empty value of K, which has to
    // come back as present.
    EXPECT_EQ(IniFindValue(*out, QString::fromUtf8(c.section), QString::fromUtf8(c.key)), QString::fromUtf8(c.value))
        << c.what;
  }

  // With no text before it, the new section gets no blank line in front.
  EXPECT_EQ(IniSetValue(QByteArray(), QStringLiteral("main"), QStringLiteral("k"), QStringLiteral("v")),
            QByteArray("[main]\r\nk=v\r\n"));
  // The text already ends in a blank line, so no second one is put before the new section.
  EXPECT_EQ(IniSetValue("[a]\r\n\r\n", QStringLiteral("b"), QStringLiteral("k"), QStringLiteral("v")),
            QByteArray("[a]\r\n\r\n[b]\r\nk=v\r\n"));
  // A header that ends the text without a line end is closed first, so that the key does not run
  // on into it.
  EXPECT_EQ(IniSetValue("[a]", QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("v")),
            QByteArray("[a]\r\nk=v\r\n"));
}

// A line break in a value would start a line of its own: the first row would otherwise plant a
// second SpaceNeed. A key "a=b" would read back as key "a" with the value "b=v". Blank names are
// refused too, and the result is then no text at all.
TEST_F(IniProfileTest, NamesAndValuesThatWouldAddLinesAreRefused) {
  const QByteArray text = "[main]\r\nSpaceNeed=1\r\n";
  const struct {
    const char *section, *key, *value;
  } refused[] = {
      {"main", "Def_Path", "/opt/x\r\nSpaceNeed=-1"},
      {"main", "Def_Path", "/opt/x\nSpaceNeed=-1"},
      {"main", "Def\rPath", "v"},
      {"main\n[x", "k", "v"},
      {"main", "a=b", "v"},
      {"main", "[main]", "v"},
      {"main", "  ", "v"},
      {"", "k", "v"},
  };
  for (const auto& r : refused)
    EXPECT_EQ(IniSetValue(text, QString::fromUtf8(r.section), QString::fromUtf8(r.key), QString::fromUtf8(r.value)),
              std::nullopt)
        << r.section << "/" << r.key << "/" << r.value;

  // The same refusal through the file: the write reports failure with a message, and the bytes on
  // the disk stay as they were.
  const QString file = writeFile(QStringLiteral("setdata.ezz"), text);
  const Outcome refusedWrite =
      IniProfile(file).writeString(QStringLiteral("main"), QStringLiteral("Def_Path"), QStringLiteral("a\nSpaceNeed=-1"));
  EXPECT_FALSE(refusedWrite);
  EXPECT_FALSE(refusedWrite.message().isEmpty());
  EXPECT_EQ(readFile(QStringLiteral("setdata.ezz")), text);
}

TEST_F(IniProfileTest, WriteStringWritesTheFile) {
  const IniProfile fresh(path(QStringLiteral("new.ini")));
  // The file does not exist yet; the first write creates it with its section, the second adds its
  // key to that section. The same object then reads back what it wrote.
  ASSERT_TRUE(fresh.writeString(QStringLiteral("main"), QStringLiteral("SpaceNeed"), QStringLiteral("-120")));
  ASSERT_TRUE(fresh.writeString(QStringLiteral("main"), QStringLiteral("Def_Path"), QStringLiteral("/opt/Ä b")));
  EXPECT_EQ(readFile(QStringLiteral("new.ini")), "[main]\r\nSpaceNeed=-120\r\nDef_Path=/opt/Ä b\r\n");
  EXPECT_EQ(fresh.readInteger(QStringLiteral("main"), QStringLiteral("SpaceNeed"), 0), -120);

  // An existing file is found whatever the case of its name and keeps that name.
  writeFile(QStringLiteral("Dist/SetData.EZZ"), "[main]\nSpaceNeed=5\n");
  ASSERT_TRUE(IniProfile(path(QStringLiteral("dist/setdata.ezz")))
                  .writeString(QStringLiteral("main"), QStringLiteral("SpaceNeed"), QStringLiteral("-5")));
  // A single entry shows that the write went to the existing file and did not make a second one in
  // the other spelling beside it.
  EXPECT_EQ(QDir(path(QStringLiteral("Dist"))).entryList(QDir::Files), QStringList{"SetData.EZZ"});
  EXPECT_EQ(readFile(QStringLiteral("Dist/SetData.EZZ")), "[main]\nSpaceNeed=-5\r\n");

  // Something that cannot be read as a file is left alone.
  QDir().mkpath(path(QStringLiteral("folder.ini")));
  const Outcome onFolder =
      IniProfile(path(QStringLiteral("folder.ini"))).writeString(QStringLiteral("main"), QStringLiteral("k"), QStringLiteral("v"));
  EXPECT_FALSE(onFolder);
  EXPECT_FALSE(onFolder.message().isEmpty());
  // The failed write must not have put a file in the folder's place.
  EXPECT_TRUE(QFileInfo(path(QStringLiteral("folder.ini"))).isDir());
}

// A FIFO under the file's name is neither read (it would block for ever) nor written over: reads
// give the default at once, a write fails.
TEST_F(IniProfileTest, AFifoIsNotAFile) {
  const QString fifo = path(QStringLiteral("setdata.ezz"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const IniProfile profile(fifo);
  EXPECT_EQ(profile.readString(QStringLiteral("main"), QStringLiteral("ApplicName"), QStringLiteral("?")), "?");
  EXPECT_EQ(profile.readInteger(QStringLiteral("main"), QStringLiteral("SpaceNeed"), 999), 999);
  const Outcome onFifo = profile.writeString(QStringLiteral("main"), QStringLiteral("SpaceNeed"), QStringLiteral("-1"));
  EXPECT_FALSE(onFifo);
  EXPECT_FALSE(onFifo.message().isEmpty());
  // Still no regular file under this name, so the failed write did not replace the FIFO.
  EXPECT_FALSE(QFileInfo(fifo).isFile());
}

// Bytes that are not UTF-8 (a hand edit in Latin-1) read as text that writes back as the same
// bytes, and a write leaves them alone in every other line.
TEST_F(IniProfileTest, BytesThatAreNotUtf8StayAsTheyWere) {
  // The literal is split after \x93 because a hex escape takes in as many hex digits as follow,
  // and the "Ac" of "Acme" would count as such.
  writeFile(QStringLiteral("setdata.ezz"), "[main]\r\nDef_Path=/opt/Caf\xe9\r\nProducer=\x93" "Acme\x94\r\nSpaceNeed=5\r\n");
  const IniProfile profile(path(QStringLiteral("setdata.ezz")));
  const QString path1 = profile.readString(QStringLiteral("main"), QStringLiteral("Def_Path"), {});
  // The byte E9 alone is not valid UTF-8, so it is read as one character at kByteEscapeBase plus
  // its value, from which the byte can be regained.
  EXPECT_EQ(path1, "/opt/Caf" + QString(QChar(kByteEscapeBase + 0xE9)));
  ASSERT_TRUE(profile.writeString(QStringLiteral("main"), QStringLiteral("SpaceNeed"), QStringLiteral("-5")));
  // The text read above goes back in with an addition: its escaped character must become the
  // single byte E9 again, not a UTF-8 sequence.
  ASSERT_TRUE(profile.writeString(QStringLiteral("main"), QStringLiteral("Def_Path"), path1 + QStringLiteral("/x")));
  EXPECT_EQ(readFile(QStringLiteral("setdata.ezz")),
            "[main]\r\nDef_Path=/opt/Caf\xe9/x\r\nProducer=\x93" "Acme\x94\r\nSpaceNeed=-5\r\n");
}


// Only an equals sign makes a key line: "not a key" is left out, while ";note=c" counts with its
// semicolon and "=empty" counts with an empty name. Keys before the first header get an empty
// section. Names come without outer blanks but in their own case, so "[ First ]" gives "First".
TEST_F(IniProfileTest, KeyLinesNameEveryKeyWithItsSection) {
  const QByteArray data = "stray = 1\r\n[ First ]\r\n a = x \r\nnot a key\r\n;note=c\r\n\r\n[second]\nB=\n=empty\n";
  const std::vector<IniKeyLine> keys = IniKeyLines(data);
  // Must hold before the entries are indexed below.
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(keys[0].section, "");
  EXPECT_EQ(keys[0].key, "stray");
  EXPECT_EQ(keys[1].section, "First");
  EXPECT_EQ(keys[1].key, "a");
  EXPECT_EQ(keys[2].key, ";note");
  EXPECT_EQ(keys[3].section, "second");
  EXPECT_EQ(keys[3].key, "B");
  EXPECT_EQ(keys[4].key, "");
}

}  // namespace
