#pragma once

#include <QString>
#include <QUrl>

namespace norvane {

// The local path of a file the user chose in a file dialog, or empty text when it is not a
// file on this computer. Qt Quick's own file dialog (Qt 6.4) gives a typed file name as an
// address without a scheme, "/home/user/Documents/name.csv", rather than a file: address.
QString chosenLocalFile(const QUrl& chosen);

} // namespace norvane
