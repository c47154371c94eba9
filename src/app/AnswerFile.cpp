#include "app/AnswerFile.h"

#include <QDir>
#include <QStringList>

#include "base/ControlText.h"
#include "base/TextFile.h"
#include "core/Dialogs.h"
#include "engine/QuestionTable.h"
#include "platform/IniProfile.h"

namespace {

const QString kAnswersSection = QStringLiteral("answers");
const QString kTargetSetting = QStringLiteral("target");
const QString kGroupSetting = QStringLiteral("group");

// Trimmed of the blanks the INI reader trims around names and values (the others are control
// characters, refused).
QString TrimIniBlanks(const QString& text) {
  qsizetype from = 0, to = text.size();
  const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
  while (from < to && blank(text[from])) ++from;
  while (to > from && blank(text[to - 1])) --to;
  return text.mid(from, to - from);
}

}  // namespace

const QuestionRow* AnswerableQuestion(const QString& name) {
  const QuestionRow* row = FindQuestion(name);
  return row && row->form == QuestionForm::Question && row->scope == QuestionScope::Installer ? row : nullptr;
}

UnattendedAnswers ParseAnswerFile(const QByteArray& data) {
  UnattendedAnswers a;
  QStringList seen;
  const auto fail = [&](const QString& text) {
    a.error = text;
    a.answers.clear();
    a.target.reset();
    a.group.reset();
    return a;
  };
  // Line by line first: the INI reader would pass over a line without "=" and cut a long value, and
  // the run would go on without the answer meant or into a shortened folder.
  const QStringList fileLines = SplitTextLines(data.startsWith("\xEF\xBB\xBF") ? data.mid(3) : data);
  for (qsizetype n = 0; n < fileLines.size(); ++n) {
    const QString line = TrimIniBlanks(fileLines[n]);
    const QString where = QStringLiteral("line ") + QString::number(n + 1);
    if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'))) continue;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // A tab may stand around the name and the value as a blank; nowhere else.
    if (HasControlCharacter(QString(line).replace(QLatin1Char('\t'), QLatin1Char(' '))) ||
        (eq >= 0 && HasControlCharacter(TrimIniBlanks(line.mid(eq + 1)))))
      return fail(where + QStringLiteral(" holds a control character: \"") + VisibleControls(line) + QLatin1Char('"'));
    if (eq < 0 && line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) continue;
    if (eq <= 0) return fail(where + QStringLiteral(" is not name=value: \"") + line + QLatin1Char('"'));
    if (TrimIniBlanks(line.mid(eq + 1)).size() > kIniMaxValueChars)
      return fail(where + QStringLiteral(": the value is longer than ") + QString::number(kIniMaxValueChars) +
                  QStringLiteral(" characters"));
  }
  for (const IniKeyLine& line : IniKeyLines(data)) {
    if (line.key.startsWith(QLatin1Char(';')) || line.key.startsWith(QLatin1Char('#'))) continue;
    if (line.section.compare(kAnswersSection, Qt::CaseInsensitive) != 0)
      return fail(line.section.isEmpty() ? QStringLiteral("\"") + line.key + QStringLiteral("\" is outside the [answers] section")
                                         : QStringLiteral("unknown section [") + line.section + QLatin1Char(']'));
    const QString key = line.key.toLower();
    if (seen.contains(key)) return fail(QStringLiteral("\"") + line.key + QStringLiteral("\" is given twice"));
    seen << key;
  }
  for (const QString& key : seen) {
    // The reader takes the first [answers] section only: a name in a second one would be overlooked.
    const std::optional<QString> found = IniFindValue(data, kAnswersSection, key);
    if (!found) return fail(QStringLiteral("\"") + key + QStringLiteral("\" is in a second [answers] section"));
    const QString value = *found;
    if (key == kTargetSetting) {
      if (!QDir::isAbsolutePath(value) || value.size() < 4)
        return fail(QStringLiteral("target must be an absolute folder path: \"") + value + QLatin1Char('"'));
      a.target = value;
    } else if (key == kGroupSetting) {
      a.group = value;
    } else if (const QuestionRow* row = AnswerableQuestion(key)) {
      const int result = ResultOfWord(*row, value);
      if (result == mrNone)
        return fail(QStringLiteral("bad value for ") + key + QStringLiteral(": \"") + value + QStringLiteral("\" (") +
                    AnswerWords(*row) + QLatin1Char(')'));
      a.answers[key] = result;
    } else {
      return fail(QStringLiteral("unknown name: ") + key);
    }
  }
  return a;
}
