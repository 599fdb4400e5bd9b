#include "cli/cli_options.h"

#include "ic/error.h"
#include "ic/hex.h"

#include <QFile>
#include <QTextStream>

namespace ic::cli {

std::optional<Ed25519Identity> identityFromOptions(const QString& seedOption,
                                                   const QString& seedFile) {
    QString seedHex;
    if (!seedFile.isEmpty()) {
        QFile file(seedFile);
        if (!file.open(QIODevice::ReadOnly)) {
            throw Error(ErrorKind::InvalidInput, u"Cannot read the seed file " + seedFile);
        }
        seedHex = QString::fromLatin1(file.readAll()).trimmed();
    } else if (seedOption == u"-") {
        QTextStream input(stdin);
        seedHex = input.readLine().trimmed();
    } else if (!seedOption.isEmpty()) {
        seedHex = seedOption;
    } else {
        return std::nullopt;
    }
    return Ed25519Identity::fromSeed(fromHex(seedHex, u"Seed"));
}

} // namespace ic::cli
