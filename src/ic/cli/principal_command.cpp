#include "cli/principal_command.h"

#include "cli/cli_options.h"
#include "ic/error.h"

#include <QCommandLineParser>
#include <QTextStream>

namespace ic::cli {

int runPrincipalCommand(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Prints the DER public key and the principal of an Ed25519 seed."));
    const QCommandLineOption seed(
        QStringLiteral("seed"),
        QStringLiteral("Seed as 64 hex digits, or - to read it from standard input."),
        QStringLiteral("HEX"));
    const QCommandLineOption seedFile(QStringLiteral("seed-file"),
                                      QStringLiteral("File holding the seed as hex."),
                                      QStringLiteral("PATH"));
    parser.addOptions({seed, seedFile});
    parser.addHelpOption();
    QTextStream err(stderr);
    if (!parser.parse(arguments)) {
        err << parser.errorText() << Qt::endl;
        return kExitFailure;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        QTextStream(stdout) << parser.helpText();
        return kExitOk;
    }
    try {
        const auto identity = identityFromOptions(parser.value(seed), parser.value(seedFile));
        if (!identity) {
            err << "principal: give the seed with --seed or --seed-file" << Qt::endl;
            return kExitFailure;
        }
        QTextStream out(stdout);
        out << "public_key_der: " << identity->publicKeyDerHex() << '\n'
            << "principal: " << identity->principal().toText() << Qt::endl;
        return kExitOk;
    } catch (const Error& error) {
        err << error.message() << Qt::endl;
        return kExitFailure;
    }
}

} // namespace ic::cli
