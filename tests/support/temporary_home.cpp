/*
 * Points HOME at a temporary folder and clears the XDG overrides that would lead elsewhere.
 */
#include "temporary_home.h"

#include <QtGlobal>

namespace norvane::test {

void useTemporaryHome(const QTemporaryDir& home) {
    qputenv("HOME", home.path().toUtf8());
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CONFIG_HOME");
    qputenv("NORVANE_POSTGRES_PASSWORD", "not-the-password");
}

} // namespace norvane::test
