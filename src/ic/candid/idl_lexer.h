#pragma once

#include <QString>

#include <vector>

namespace ic::candid {

struct IdlToken {
    enum class Kind { Identifier, Text, Number, Symbol, Arrow, End };
    Kind kind = Kind::End;
    QString text;
    int line = 1;
};

// Splits a Candid service description into tokens, dropping white space and
// comments; throws ic::Error (Decode) on a character it does not know.
std::vector<IdlToken> tokenizeIdl(QStringView source);

} // namespace ic::candid
