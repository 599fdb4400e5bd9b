#pragma once

#include "ic/candid/service_description.h"

#include <QString>

namespace ic::candid {

// The text of FieldsMethod.idl, the description of every canister method the node
// client knows (built into the library).
QStringView fieldsMethodIdlText();

// FieldsMethod.idl parsed once, on first use.
const ServiceDescription& fieldsMethodService();

} // namespace ic::candid
