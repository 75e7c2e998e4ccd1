#pragma once

#include <string_view>

namespace tamberlo {

// Decimal text to a number: leading and trailing blanks, an optional sign,
// digits with at most one decimal separator, an optional exponent (E or e,
// optional sign, digits). Anything else throws EConvertError. The separator
// is the only one accepted; "." is an ordinary character when it is not it.
double StrToFloat(std::string_view text, std::string_view decimalSeparator);

}  // namespace tamberlo
