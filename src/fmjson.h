// Host-style JSON functions (velk_JSONSetElement, velk_JSONGetElement,
// velk_JSONFormatElements).
#pragma once

#include <string>
#include <vector>

namespace velk::fmjson {

// art: 1 set element, 2 get element, 3 format elements; texte: every
// parameter of the call as UTF-8. Answers the function's text; failures are
// answered as "? " followed by the message.
std::string aufruf(int art, const std::vector<std::string>& texte);

}  // namespace velk::fmjson
