/*
 * Builds small pieces of message text: a quoted recording label, a level with one decimal, and a
 * count with its noun.
 */
#include "messages.h"

#include <iomanip>
#include <sstream>

#include "tamberlo/message_text.h"

namespace tamberlo::prepare {

std::string RecordingName(const std::string& label) { return "Recording " + Quoted(label); }

std::string Decibels(double value) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(1) << value;
  return out.str();
}

// Only 1 takes the singular, so none reads "0 samples".
std::string Plural(std::size_t n, const std::string& word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace tamberlo::prepare
