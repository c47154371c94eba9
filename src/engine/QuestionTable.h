#pragma once
// The question table: every question and box a run may put to the user, by its stable name (see
// core/RunNames.h), with the words an answer file or a command line gives for its answers and the
// answer taken when nobody is there to give one. It is the one list the windows, the unattended
// mode, the builder and the tests use; a run's question without a row here is a fault, which the
// tests' hosts report.
#include <QList>
#include <QString>
#include <QStringList>

// A box only tells (its one button is "ok"); a question waits for an answer.
enum class QuestionForm { Box, Question };
// Who asks it: the installer's runs (the installation, the uninstall, the source cleanup), whose
// questions an answer file may answer, the designer's commands, which the builder runs, or a
// window's own handler, which only a user at that window meets.
enum class QuestionScope { Installer, Designer, Window };

struct AnswerWord {
  const char* word;
  int result;  // the modal result it stands for
};

struct QuestionRow {
  QString name;
  QuestionForm form;
  QuestionScope scope;
  QList<AnswerWord> words;
  // The answer taken without anyone to give one: the one that does no harm (only the
  // confirmations of the run itself go on).
  const char* safeDefault;
};

const QList<QuestionRow>& QuestionTable();
// The row of `name` (exact), or nullptr.
const QuestionRow* FindQuestion(const QString& name);
// The result an answer word stands for (letter case ignored), or mrNone when the row has no such word.
int ResultOfWord(const QuestionRow& row, const QString& word);
// The word of a result, or the result as a number when the row has no word for it.
QString WordOfResult(const QuestionRow& row, int result);
// The row's safe default as a result.
int SafeDefaultResult(const QuestionRow& row);
// The row's words, ", " between them.
QString AnswerWords(const QuestionRow& row);
