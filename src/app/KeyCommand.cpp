/*
 * Checks the words after "key", lets MakeKeyPair create the pair and prints the public half with
 * both file paths. Bad words end the command before any key is made.
 */
#include "app/KeyCommand.h"

#include <QCoreApplication>

#include <unistd.h>

#include <cstring>

#include "app/ConsoleOutput.h"
#include "base/FdWrite.h"
#include "base/TextFile.h"
#include "distrib/Signing.h"

namespace {

const char* const kUsage = "usage: korvex key new [secret key file]";

}  // namespace

bool IsKeyStart(int argc, char** argv) { return argc > 1 && std::strcmp(argv[1], "key") == 0; }

int RunKeyCommand(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Drops the program name and "key", so words[0] should be "new" and words[1], if there, the
  // file.
  const QStringList words = QCoreApplication::arguments().mid(2);
  // A file name given but empty is refused rather than taken as the default, so an unset shell
  // variable in quotes makes no key in an unexpected place.
  if (words.isEmpty() || words.front() != QLatin1String("new") || words.size() > 2 ||
      (words.size() == 2 && words[1].isEmpty())) {
    WriteConsoleError("korvex key", QLatin1String(kUsage));
    return 2;
  }
  const NewKeyResult key = MakeKeyPair(words.size() == 2 ? words[1] : DefaultSecretKeyFile());
  if (!key.made) {
    WriteConsoleError("korvex key", key.error);
    return 1;
  }
  const QByteArray text = EncodeText(QStringLiteral("Public key: ") + key.publicKeyLine + QStringLiteral("\nKey id: ") +
                                     key.keyId + QStringLiteral("\nPublic key file: ") + key.publicFile +
                                     QStringLiteral("\nSecret key file: ") + key.secretFile +
                                     QStringLiteral(" (keep it secret; it is readable by you alone)\n"));
  WriteAllToFd(STDOUT_FILENO, text.constData(), size_t(text.size()));
  return 0;
}
