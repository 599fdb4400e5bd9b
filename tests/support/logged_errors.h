#pragma once

#include <QStringList>

namespace norvane::test {

// The messages of the local error log, oldest first (waits for pending writes).
QStringList loggedErrors();

} // namespace norvane::test
