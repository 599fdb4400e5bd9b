#pragma once

#include <QString>

// The program the launcher and the commands start: the build's own norvanenetwork unless
// another one was named (a benchmark measuring an installed program, say).
QString clientProgram();
void setClientProgram(const QString& path);
