#include "fmjson.h"

namespace velk::fmjson {

std::string aufruf(int, const std::vector<std::string>&) {
    return "? Die JSON-Funktionen sind in dieser Version noch nicht enthalten.";
}

}  // namespace velk::fmjson
