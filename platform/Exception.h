// The root of the program's error family. Every error an operator can see derives from
// Exception: its message is German UTF-8 text, shown unchanged (the error box adds a final
// full stop where one is missing). The layers add their own kinds: the client layer its
// database errors, the setup its steps; the operating system's refusals live here.
#pragma once

#include <exception>
#include <string>

class Exception : public std::exception {
public:
  explicit Exception(std::string message, int helpContext = 0)
      : message_(std::move(message)), helpContext_(helpContext) {}
  const std::string& Message() const { return message_; }
  int HelpContext() const { return helpContext_; }
  const char* what() const noexcept override { return message_.c_str(); }

private:
  std::string message_;
  int helpContext_;
};

// A failed operating-system call, with the system's error code.
class EOSError : public Exception {
public:
  EOSError(int errorCode, std::string message) : Exception(std::move(message)), errorCode_(errorCode) {}
  int ErrorCode() const { return errorCode_; }

private:
  int errorCode_;
};
