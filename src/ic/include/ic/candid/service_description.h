#pragma once

#include "ic/candid/method.h"
#include "ic/candid/type.h"

#include <QString>

#include <vector>

namespace ic::candid {

// A parsed Candid service description (".did"/".idl" text): named types, and the
// methods of its service with their argument and result types.
class ServiceDescription {
public:
    // Throws ic::Error (Decode) with the line of the first problem.
    static ServiceDescription parse(QStringView source);

    const TypeTable& types() const noexcept { return m_types; }
    const std::vector<Method>& methods() const noexcept { return m_methods; }
    const Method* findMethod(QStringView name) const;

private:
    friend class IdlParser;

    TypeTable m_types;
    std::vector<Method> m_methods;
};

} // namespace ic::candid
