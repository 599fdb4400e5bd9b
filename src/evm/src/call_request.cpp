#include "evm/call_request.h"

#include "evm/hex.h"

using namespace Qt::StringLiterals;

namespace evm {

QJsonObject CallRequest::toJson() const {
    QJsonObject object;
    if (from) {
        object.insert(u"from"_s, from->toHex());
    }
    if (to) {
        object.insert(u"to"_s, to->toHex());
    }
    if (gas) {
        object.insert(u"gas"_s, toQuantity(*gas));
    }
    if (gasPrice) {
        object.insert(u"gasPrice"_s, toQuantity(*gasPrice));
    }
    if (value) {
        object.insert(u"value"_s, toQuantity(*value));
    }
    if (!data.isEmpty()) {
        object.insert(u"data"_s, toHex(data));
    }
    return object;
}

} // namespace evm
