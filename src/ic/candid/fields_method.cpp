#include "ic/candid/fields_method.h"

#include "fields_method_idl.h"

namespace ic::candid {

QStringView fieldsMethodIdlText() {
    return QStringView(generated::kFieldsMethodIdl);
}

const ServiceDescription& fieldsMethodService() {
    static const ServiceDescription service = ServiceDescription::parse(fieldsMethodIdlText());
    return service;
}

} // namespace ic::candid
