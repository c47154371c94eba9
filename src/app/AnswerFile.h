#pragma once
// The answer file of the unattended mode (app/Unattended.h).
#include <QByteArray>
#include <QString>

#include <map>
#include <optional>

struct QuestionRow;

// An answer file, checked as a whole: the section "[answers]" with the settings "target" and
// "group" and answers by question name. Every name and value is known, or `error` says which not.
// Every line that is not blank, a comment (";", "#") or a section header is name=value, its value
// within the INI reader's 1023 characters and without a control character; `error` names the
// first line that is not.
struct UnattendedAnswers {
  std::optional<QString> target;
  std::optional<QString> group;
  std::map<QString, int> answers;  // question name -> modal result
  QString error;
};
UnattendedAnswers ParseAnswerFile(const QByteArray& data);

// The questions an answer file may answer: the installer's runs' questions; null for another name.
const QuestionRow* AnswerableQuestion(const QString& name);
