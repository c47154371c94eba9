// The unattended mode's answer file on arbitrary bytes: a file taken holds only answers to the
// installer's questions, a target that is an absolute folder, and values the INI reader gives
// whole (none cut, none with a control character); a refused file gives nothing at all.
#include <QByteArray>
#include <QDir>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/AnswerFile.h"
#include "base/ControlText.h"
#include "core/Dialogs.h"
#include "engine/QuestionTable.h"
#include "platform/IniProfile.h"

namespace {

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz_answerfile: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const QByteArray data(reinterpret_cast<const char*>(bytes), qsizetype(size));
  const UnattendedAnswers a = ParseAnswerFile(data);
  if (!a.error.isEmpty()) {
    Check(!a.target && !a.group && a.answers.empty(), "a refused file still answers");
    return 0;
  }
  for (const auto& [name, result] : a.answers) {
    const QuestionRow* row = AnswerableQuestion(name);
    Check(row != nullptr, "an answer to a question the installer does not ask");
    Check(result != mrNone, "an answer without a result");
  }
  const auto whole = [&](const QString& key, const std::optional<QString>& value) {
    if (!value) return;
    Check(!HasControlCharacter(*value), "a setting with a control character");
    Check(value->size() <= kIniMaxValueChars, "a setting longer than the reader's limit");
    const std::optional<QString> read = IniFindValue(data, QStringLiteral("answers"), key);
    Check(read && *read == *value, "a setting other than the reader gives");
  };
  whole(QStringLiteral("target"), a.target);
  whole(QStringLiteral("group"), a.group);
  if (a.target) Check(QDir::isAbsolutePath(*a.target) && a.target->size() >= 4, "a target that is no absolute folder");
  return 0;
}
