#include "cli/call_command.h"

#include "cli/cli_options.h"
#include "cli/json_text.h"
#include "cli/run_blocking.h"
#include "ic/agent/actor.h"
#include "ic/candid/fields_method.h"
#include "ic/candid/value_json.h"
#include "ic/error.h"
#include "ic/hex.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextStream>

#include <qcoro/qcorotask.h>

namespace ic::cli {

namespace {

std::vector<candid::Value> readArguments(const candid::Method& method,
                                         const QString& argumentsJson) {
    const candid::TypeTable& types = candid::fieldsMethodService().types();
    QJsonArray array;
    if (!argumentsJson.isEmpty()) {
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(argumentsJson.toUtf8(), &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isArray()) {
            throw Error(ErrorKind::InvalidInput, QStringLiteral("ARGS_JSON must be a JSON array"));
        }
        array = document.array();
    }
    if (static_cast<size_t>(array.size()) != method.arguments.size()) {
        throw Error(ErrorKind::InvalidInput, QStringLiteral("%1 takes %2 arguments, got %3")
                                                 .arg(method.name)
                                                 .arg(method.arguments.size())
                                                 .arg(array.size()));
    }
    std::vector<candid::Value> values;
    for (qsizetype i = 0; i < array.size(); ++i) {
        values.push_back(
            candid::fromJson(array.at(i), types, method.arguments[static_cast<size_t>(i)]));
    }
    return values;
}

} // namespace

int runCallCommand(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Makes a verified update call of a FieldsMethod.idl method."));
    const QCommandLineOption url(QStringLiteral("url"),
                                 QStringLiteral("Replica address (http or https)."),
                                 QStringLiteral("URL"));
    const QCommandLineOption rootKey(
        QStringLiteral("root-key"),
        QStringLiteral("DER root key as hex (default: the IC mainnet key)."),
        QStringLiteral("DER_HEX"));
    const QCommandLineOption seed(
        QStringLiteral("seed"),
        QStringLiteral(
            "Ed25519 seed as hex, or - to read it from standard input (default: anonymous)."),
        QStringLiteral("HEX"));
    const QCommandLineOption seedFile(QStringLiteral("seed-file"),
                                      QStringLiteral("File holding the seed as hex."),
                                      QStringLiteral("PATH"));
    parser.addOptions({url, rootKey, seed, seedFile});
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("CANISTER"), QStringLiteral("Canister principal."));
    parser.addPositionalArgument(QStringLiteral("METHOD"),
                                 QStringLiteral("Method of FieldsMethod.idl."));
    parser.addPositionalArgument(QStringLiteral("ARGS_JSON"),
                                 QStringLiteral("Arguments as a JSON array."),
                                 QStringLiteral("[ARGS_JSON]"));
    QTextStream err(stderr);
    if (!parser.parse(arguments)) {
        err << parser.errorText() << Qt::endl;
        return kExitFailure;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        QTextStream(stdout) << parser.helpText();
        return kExitOk;
    }
    const QStringList positional = parser.positionalArguments();
    if (!parser.isSet(url) || positional.size() < 2 || positional.size() > 3) {
        err << "usage: norvane-ic call --url URL [--root-key DER_HEX] [--seed HEX] CANISTER METHOD "
               "[ARGS_JSON]"
            << Qt::endl;
        return kExitFailure;
    }
    try {
        AgentOptions options;
        options.host = QUrl(parser.value(url));
        options.rootKey =
            parser.isSet(rootKey) ? fromHex(parser.value(rootKey), u"Root key") : mainnetRootKey();
        if (auto identity = identityFromOptions(parser.value(seed), parser.value(seedFile))) {
            options.identity = std::make_shared<const Ed25519Identity>(std::move(*identity));
        }
        const Actor actor = Actor::withFieldsMethod(Agent::create(std::move(options)),
                                                    Principal::fromText(positional.at(0)));
        const QString methodName = positional.at(1);
        const candid::Method* method = actor.findMethod(methodName);
        if (method == nullptr) {
            throw Error(ErrorKind::MethodNotFound, u"Method " + methodName + u" not found in IDL");
        }
        std::vector<candid::Value> values = readArguments(*method, positional.value(2));
        const candid::Value reply = runBlocking(actor.call(methodName, std::move(values)));
        QTextStream(stdout) << jsonText(candid::toJson(reply)) << Qt::endl;
        return kExitOk;
    } catch (const Error& error) {
        err << error.message() << Qt::endl;
        const bool refused =
            error.kind() == ErrorKind::Reject || error.kind() == ErrorKind::Certificate;
        return refused ? kExitRejected : kExitFailure;
    }
}

} // namespace ic::cli
