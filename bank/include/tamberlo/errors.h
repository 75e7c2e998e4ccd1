#pragma once

#include <exception>
#include <string>

namespace tamberlo {

// Every failure the voice bank builder reports. The message is the text the
// user sees; the front ends only decide how to show it. Detail is optional
// context (which file, the system's reason) that the window's fixed texts
// leave out and the command line adds.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message, std::string detail = {})
      : message_(std::move(message)), detail_(std::move(detail)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }
  const std::string& Detail() const noexcept { return detail_; }
  // The message with its detail, for front ends that show both.
  std::string MessageWithDetail() const;

 private:
  std::string message_;
  std::string detail_;
};

// Text that is not a number of the expected kind.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
  static EConvertError InvalidInteger(const std::string& text, std::string detail = {});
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

// detail names the file and what went wrong.
class EReadError : public EStreamError {
 public:
  explicit EReadError(std::string detail = {});
};

class EWriteError : public EStreamError {
 public:
  explicit EWriteError(std::string detail = {});
};

// A folder that cannot be searched, read to its end, or made.
class EFolderError : public EStreamError {
 public:
  using EStreamError::EStreamError;
  static EFolderError CannotOpen(const std::string& fullPath, const std::string& systemText);
  static EFolderError CannotRead(const std::string& fullPath, const std::string& systemText);
  static EFolderError CannotCreate(const std::string& fullPath, const std::string& systemText);
};

// Files that a write would replace, refused because the caller did not ask
// for that.
class EWouldReplaceError : public EStreamError {
 public:
  using EStreamError::EStreamError;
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

// A setting outside the values it may take (see Range in settings.h).
class ERangeError : public Exception {
 public:
  using Exception::Exception;
};

// The system text for a file that is a device, a pipe or anything else
// that is not a plain file.
inline constexpr const char* kNotARegularFileText = "It is not a regular file";

// The way a message is shown to the user: a full stop is appended when the
// message is not empty and its last character sorts after ".".
std::string WithFullStop(std::string message);

// The exception in flight as a front end shows it: its message with the
// full stop (a thrown value that is no exception shows an empty message).
// Called only inside a catch.
std::string CurrentExceptionShown() noexcept;

}  // namespace tamberlo
