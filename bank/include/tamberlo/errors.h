#pragma once

#include <exception>
#include <string>

namespace tamberlo {

// Every failure the voice bank builder reports. The message is the text the
// user sees; the front ends only decide how to show it.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }

 private:
  std::string message_;
};

// Text that is not a number of the expected kind.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
  static EConvertError InvalidInteger(const std::string& text);
  static EConvertError InvalidFloat(const std::string& text);
};

// File access.
class EStreamError : public Exception {
 public:
  using Exception::Exception;
};

class EFOpenError : public EStreamError {
 public:
  EFOpenError(const std::string& fullPath, const std::string& systemText);
};

class EFCreateError : public EStreamError {
 public:
  EFCreateError(const std::string& fullPath, const std::string& systemText);
};

class EReadError : public EStreamError {
 public:
  EReadError();
};

class EWriteError : public EStreamError {
 public:
  EWriteError();
};

// An item index past the end of the list of names.
class EListError : public Exception {
 public:
  explicit EListError(long long index);
};

// A recording or a folder that does not fit the archive's fixed layout.
class ELimitError : public Exception {
 public:
  using Exception::Exception;
};

// The way a message is shown to the user: a full stop is appended when the
// message is not empty and its last character sorts after ".".
std::string WithFullStop(std::string message);

}  // namespace tamberlo
