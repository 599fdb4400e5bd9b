// norvane-ic: principals and verified update calls from the command line.
#include "cli/call_command.h"
#include "cli/cli_options.h"
#include "cli/principal_command.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("norvane-ic"));
    QStringList arguments = QCoreApplication::arguments();
    const QString command = arguments.size() > 1 ? arguments.takeAt(1) : QString();
    if (command == u"principal") {
        return ic::cli::runPrincipalCommand(arguments);
    }
    if (command == u"call") {
        return ic::cli::runCallCommand(arguments);
    }
    QTextStream(stderr) << "usage: norvane-ic principal --seed HEX\n"
                           "       norvane-ic call --url URL [--root-key DER_HEX] [--seed HEX] "
                           "CANISTER METHOD [ARGS_JSON]"
                        << Qt::endl;
    return ic::cli::kExitFailure;
}
