/*
 * Puts together the texts of the exceptions and prepares the current one for showing. A message
 * may come with a separate detail, which is added in brackets only on request.
 */
#include "tamberlo/errors.h"

#include "tamberlo/message_text.h"

namespace tamberlo {

std::string Exception::MessageWithDetail() const {
  if (detail_.empty()) return message_;
  return message_ + " (" + detail_ + ")";
}

EConvertError EConvertError::InvalidInteger(const std::string& text, std::string detail) {
  return EConvertError("'" + text + "' is not a valid integer value", std::move(detail));
}

EConvertError EConvertError::InvalidFloat(const std::string& text) {
  return EConvertError("'" + text + "' is not a valid floating point value");
}

EFOpenError::EFOpenError(const std::string& fullPath, const std::string& systemText)
    : EStreamError("Cannot open file " + Quoted(fullPath) + ". " + systemText) {}

EFCreateError::EFCreateError(const std::string& fullPath, const std::string& systemText)
    : EStreamError("Cannot create file " + Quoted(fullPath) + ". " + systemText) {}

// The message is the same for every failed read; the file and the cause go into the detail, which
// MessageWithDetail adds.
EReadError::EReadError(std::string detail) : EStreamError("Stream read error", std::move(detail)) {}

EWriteError::EWriteError(std::string detail) : EStreamError("Stream write error", std::move(detail)) {}

// Named functions, because the three folder errors take the same two strings and constructors
// could not tell them apart.
EFolderError EFolderError::CannotOpen(const std::string& fullPath, const std::string& systemText) {
  return EFolderError("Cannot open folder " + Quoted(fullPath) + ". " + systemText);
}

EFolderError EFolderError::CannotRead(const std::string& fullPath, const std::string& systemText) {
  return EFolderError("Cannot read folder " + Quoted(fullPath) + ". " + systemText);
}

EFolderError EFolderError::CannotCreate(const std::string& fullPath, const std::string& systemText) {
  return EFolderError("Cannot create folder " + Quoted(fullPath) + ". " + systemText);
}

EListError::EListError(long long index) : Exception("List index out of bounds (" + std::to_string(index) + ")") {}

// Call it only while an exception is being handled: with none, the bare throw ends the program. An
// exception not derived from std::exception gives an empty text, as does running out of memory
// while copying the message.
std::string CurrentExceptionShown() noexcept {
  std::string message;
  try {
    throw;
  } catch (const std::exception& e) {
    try {
      message = e.what();
    } catch (...) {
    }
  } catch (...) {
  }
  try {
    return WithFullStop(std::move(message));
  } catch (...) {
    return {};
  }
}

std::string WithFullStop(std::string message) {
  // Characters up to '.' in ASCII order end a message as they are, among them '!', ')' and the
  // double quote. "Stream read error" gains a stop, while a message ending in a bracketed detail
  // does not. The cast makes UTF-8 bytes from 0x80 up compare as larger than '.' where char is
  // signed.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
    message += '.';
  }
  return message;
}

}  // namespace tamberlo
