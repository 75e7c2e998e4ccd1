/*
 * Registers numeric options whose text passes through a range twice: a validator first asks the
 * range whether it objects, then the callback has the same range convert the text. CLI11 runs
 * validators before callbacks, so only accepted text is converted. The plain options share one
 * template, while the flag form builds its own option because its value may be absent. Targets are
 * held by reference and must outlive parsing; ranges are copied into the lambdas.
 */
#include "range_options.h"

namespace tamberlo::cli {

namespace {

// Checks text as a number within range, as the library reads it: always
// decimal, never CLI11's own conversion (which reads "016000" as octal).
CLI::Validator InRange(const Range& range) {
  // CLI11 takes an empty result as acceptance and any other text as the error to show. The empty
  // description adds no note to the option's type name.
  return CLI::Validator([range](std::string& text) { return range.TextProblem(text); }, "", "");
}

// "(default 5; 0 to 1000 ms)"
std::string DefaultAndRange(const std::string& defaultText, const Range& range) {
  return "(" + (defaultText.empty() ? std::string() : "default " + defaultText + "; ") + range.Text() + ")";
}

template <typename Number>
void Assign(Number& into, double value) {
  // The cast drops any fraction, and a double beyond Number's limits is undefined behaviour, so a
  // range used with std::uint32_t has to fit that type.
  into = static_cast<Number>(value);
}
void Assign(std::optional<double>& into, double value) { into = value; }

template <typename Number>
CLI::Option* AddRangedOption(CLI::App& command, const std::string& name, Number& into, const Range& range,
                             const std::string& help, const std::string& typeName, const std::string& defaultText) {
  return command
      .add_option_function<std::string>(
          name, [&into, range](const std::string& text) { Assign(into, range.FromText(text)); },
          help + " " + DefaultAndRange(defaultText, range))
      ->check(InRange(range))
      ->type_name(typeName);
}

}  // namespace

CLI::Option* AddNumber(CLI::App& command, const std::string& name, double& into, const Range& range,
                       const std::string& help, const std::string& typeName, const std::string& defaultText) {
  return AddRangedOption(command, name, into, range, help, typeName, defaultText);
}

CLI::Option* AddNumber(CLI::App& command, const std::string& name, std::uint32_t& into, const Range& range,
                       const std::string& help, const std::string& typeName, const std::string& defaultText) {
  return AddRangedOption(command, name, into, range, help, typeName, defaultText);
}

// The optional is written only when the option is given, so an empty one still tells the caller
// that it was absent.
CLI::Option* AddNumber(CLI::App& command, const std::string& name, std::optional<double>& into, const Range& range,
                       const std::string& help, const std::string& typeName) {
  return AddRangedOption(command, name, into, range, help, typeName, "");
}

CLI::Option* AddNumberFlag(CLI::App& command, const std::string& name, std::optional<double>& into, double bare,
                           const Range& range, const std::string& help, const std::string& typeName) {
  const std::string bareText = NumberText(bare);
  // Given alone, a flag's result is "true": the bare value stands in for it.
  CLI::Validator bareOrInRange(
      [range, bareText](std::string& text) -> std::string {
        // Swapping comes before the check, so bare must lie within range itself or the lone flag
        // would be refused.
        if (text == "true") text = bareText;
        std::string copy = text;
        return InRange(range)(copy);
      },
      "", "");
  // The swap needs transform: CLI11's check would discard the changed text and leave "true" for
  // the callback to convert.
  return command
      .add_option(
          name,
          [&into, range](const CLI::results_t& results) {
            into = range.FromText(results.back());
            return true;
          },
          help + " " + DefaultAndRange(bareText + " when given without =" + typeName, range))
      ->expected(0)
      ->transform(bareOrInRange)
      ->type_name("[=" + typeName + "]");
}

}  // namespace tamberlo::cli
