#pragma once

#include "ic/candid/type.h"

#include <QString>

#include <vector>

namespace ic::candid {

// One method of a service description: argument and result types in order.
struct Method {
    QString name;
    std::vector<TypeRef> arguments;
    std::vector<TypeRef> results;
    bool isQuery = false;
    bool isOneway = false;
};

} // namespace ic::candid
