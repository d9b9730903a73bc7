// The CII reader: a CrossIndustryInvoice document into the invoice record.
#include "leser.h"

namespace velk {

MVERechnung liesCII(const MVXmlKnoten&) {
    MVERechnung r;
    r.syntax = Syntax::cii;
    return r;
}

}  // namespace velk
