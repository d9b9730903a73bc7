// The UBL reader. Until it reads the business terms, a UBL document comes
// back as an empty UBL record, which the entry points answer as holding no
// invoice data.
#include "leser.h"

namespace velk {

MVERechnung liesUBL(const MVXmlKnoten&) {
    MVERechnung r;
    r.syntax = Syntax::ubl;
    return r;
}

}  // namespace velk
