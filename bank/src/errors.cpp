#include "tamberlo/errors.h"

namespace tamberlo {

EConvertError EConvertError::InvalidInteger(const std::string& text) {
  return EConvertError("'" + text + "' is not a valid integer value");
}

EConvertError EConvertError::InvalidFloat(const std::string& text) {
  return EConvertError("'" + text + "' is not a valid floating point value");
}

EFOpenError::EFOpenError(const std::string& fullPath, const std::string& systemText)
    : EStreamError("Cannot open file \"" + fullPath + "\". " + systemText) {}

EFCreateError::EFCreateError(const std::string& fullPath, const std::string& systemText)
    : EStreamError("Cannot create file \"" + fullPath + "\". " + systemText) {}

EReadError::EReadError() : EStreamError("Stream read error") {}

EWriteError::EWriteError() : EStreamError("Stream write error") {}

EListError::EListError(long long index) : Exception("List index out of bounds (" + std::to_string(index) + ")") {}

std::string WithFullStop(std::string message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
    message += '.';
  }
  return message;
}

}  // namespace tamberlo
