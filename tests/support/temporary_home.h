#pragma once

#include <QTemporaryDir>

namespace norvane::test {

// Points the process at a home folder of the test's own: the store, the error log, the
// settings and the browser profile all live under it. The remote log sink is given a
// password, so it stays quiet about a missing one and reaches no database that happens to
// run here.
void useTemporaryHome(const QTemporaryDir& home);

} // namespace norvane::test
