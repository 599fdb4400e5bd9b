/*
 * Keeps one replaceable program path in a function-local static, so later reads see the override.
 */
#include "client_program.h"

namespace {

QString& chosenProgram() {
    static QString program = QStringLiteral(NORVANE_CLIENT_PROGRAM);
    return program;
}

} // namespace

QString clientProgram() {
    return chosenProgram();
}

void setClientProgram(const QString& path) {
    chosenProgram() = path;
}
