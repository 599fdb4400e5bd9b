#include "theme/fonts.h"

#include "core/logger/log.h"

#include <QFontDatabase>
#include <QStringList>

namespace norvane {

bool registerFonts() {
    // Spartan 500/600 and Urbanist 400/500/600/700: the weights the text styles use.
    static const QStringList faces = {
        QStringLiteral(":/fonts/spartan-500.woff"),  QStringLiteral(":/fonts/spartan-600.woff"),
        QStringLiteral(":/fonts/urbanist-400.woff"), QStringLiteral(":/fonts/urbanist-500.woff"),
        QStringLiteral(":/fonts/urbanist-600.woff"), QStringLiteral(":/fonts/urbanist-700.woff"),
    };
    bool allRegistered = true;
    for (const QString& face : faces) {
        if (QFontDatabase::addApplicationFont(face) < 0) {
            Log::error(QStringLiteral("Failed to register the font ") % face);
            allRegistered = false;
        }
    }
    return allRegistered;
}

} // namespace norvane
