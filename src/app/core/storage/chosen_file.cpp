#include "core/storage/chosen_file.h"

#include <QDir>

namespace norvane {

QString chosenLocalFile(const QUrl& chosen) {
    if (chosen.isLocalFile()) {
        return chosen.toLocalFile();
    }
    const QString path = chosen.path();
    if (chosen.scheme().isEmpty() && chosen.host().isEmpty() && QDir::isAbsolutePath(path) &&
        !path.endsWith(u'/')) {
        return QDir::cleanPath(path);
    }
    return {};
}

} // namespace norvane
