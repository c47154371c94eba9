#pragma once
// What a routine that can fail gives back: ok, or an error code with the message that says why.
// The layers below the runs return it rather than a bool beside a QString* or an int&
// out-parameter; the runs and windows turn it into the codes and texts the user sees.
#include <QString>

#include <utility>

class [[nodiscard]] Outcome {
 public:
  // Ok.
  Outcome() = default;
  // A failure: `code` is never 0 (0 becomes -1, the code of a failure without one of its own).
  static Outcome Failed(QString message, int code = -1) {
    Outcome o;
    o.code_ = code != 0 ? code : -1;
    o.message_ = std::move(message);
    return o;
  }

  bool ok() const { return code_ == 0; }
  explicit operator bool() const { return ok(); }
  // 0 when ok.
  int code() const { return code_; }
  // Empty when ok.
  const QString& message() const { return message_; }

 private:
  int code_ = 0;
  QString message_;
};
