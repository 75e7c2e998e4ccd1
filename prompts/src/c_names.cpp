/*
 * Decides whether a name can stand as an enumerator, by two separate checks: its spelling, and the
 * words and forms already taken. Neither function calls the other, so a name is fit only when
 * IsCIdentifier is true and ReservedNameProblem is empty. "int" passes the first alone, "9a" the
 * second alone.
 */
#include "c_names.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string_view>

namespace tamberlo::prompts {
namespace {

// Names the firmware's compiler would not take as an enumerator.
constexpr std::string_view kKeywords[] = {
    // C17 and C23
    "auto", "break", "case", "char", "const", "continue", "default", "do", "double", "else", "enum", "extern", "float",
    "for", "goto", "if", "inline", "int", "long", "register", "restrict", "return", "short", "signed", "sizeof",
    "static", "struct", "switch", "typedef", "union", "unsigned", "void", "volatile", "while", "alignas", "alignof",
    "bool", "constexpr", "false", "nullptr", "static_assert", "thread_local", "true", "typeof", "typeof_unqual",
    // C++ beyond them
    "and", "and_eq", "asm", "bitand", "bitor", "catch", "char8_t", "char16_t", "char32_t", "class", "compl", "concept",
    "consteval", "constinit", "const_cast", "co_await", "co_return", "co_yield", "decltype", "delete", "dynamic_cast",
    "explicit", "export", "friend", "mutable", "namespace", "new", "noexcept", "not", "not_eq", "operator", "or",
    "or_eq", "private", "protected", "public", "reinterpret_cast", "requires", "static_cast", "template", "this",
    "throw", "try", "typeid", "typename", "using", "virtual", "wchar_t", "xor", "xor_eq",
    // the header's own enum
    "tamberlo_prompt"};

}  // namespace

bool IsCIdentifier(const std::string& name) {
  // An empty name is refused before name[0] is looked at. The casts are needed because a byte
  // above 127 can be a negative char, which isalpha and isalnum do not take.
  if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

std::string ReservedNameProblem(const std::string& name) {
  // Compared whole and by case: "default" is found, "Default" and "default_" are not.
  if (std::find(std::begin(kKeywords), std::end(kKeywords), name) != std::end(kKeywords)) {
    return "is a keyword of C or C++";
  }
  // _Bool, __LINE__ and the like belong to the compiler.
  if (name.size() >= 2 && name[0] == '_' && (name[1] == '_' || std::isupper(static_cast<unsigned char>(name[1])))) {
    // "_Bool" and "__x" end here; "_", "_a" and "_1" do not.
    return "is reserved to the compiler (it begins with _ and a capital or a second _)";
  }
  return {};
}

}  // namespace tamberlo::prompts
