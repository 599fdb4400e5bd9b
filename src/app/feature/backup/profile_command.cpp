/*
 * Runs the command-line backup and restore of a node and turns the outcome into an exit code.
 * Export gets a passphrase, then either makes the backup itself or, when a client is already
 * running, asks that client to make it. Import refuses to work beside a running client; it shows
 * the file's header, asks for the passphrase, opens the file, and only then touches the store. A
 * different node already present is copied aside before its store is replaced. Results go to
 * standard output, errors to standard error.
 */
#include "feature/backup/profile_command.h"

#include "core/error/norvane_error.h"
#include "core/storage/encrypted_file_store.h"
#include "feature/backup/node_profile_file.h"
#include "feature/backup/node_profile_store.h"
#include "feature/backup/profile_export.h"
#include "feature/control/command_line.h"
#include "feature/control/control_answer.h"
#include "feature/control/control_request.h"
#include "platform/single_instance.h"
#include "platform/terminal_secret.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace norvane {

namespace {

constexpr qint64 passphraseFileLimit = 4096;

void say(const QString& line) {
    std::fprintf(stdout, "%s\n", qUtf8Printable(line));
    std::fflush(stdout);
}

// Returns the failing exit code, so callers can report and leave in one statement.
int fail(const QString& message) {
    std::fprintf(stderr, "norvanenetwork: %s\n", qUtf8Printable(message));
    return CommandLineOptions::exitFailure;
}

// What a backup holds of the X sign-in, for the lines that report it.
QString xSignIn(int cookies) {
    return cookies == 0 ? QStringLiteral("without an X sign-in (the client signs in to X again)")
                        : QStringLiteral("with its X sign-in (%1 cookies)").arg(cookies);
}

// A non-empty error means there is no passphrase; callers must check it before using the value.
struct Passphrase {
    QByteArray value;
    QString error;
};

// The first line of the file, or the terminal's answer (asked twice for a new backup).
Passphrase passphraseFor(const CommandLine& commandLine, bool newBackup) {
    if (!commandLine.passphrasePath.isEmpty()) {
        QFile file(commandLine.passphrasePath);
        if (!file.open(QIODevice::ReadOnly)) {
            return {{},
                    QStringLiteral("Could not read the passphrase file %1: %2")
                        .arg(commandLine.passphrasePath, file.errorString())};
        }
        // split() returns at least one part even for empty input, so constFirst() has something to
        // take. A file with "abc\r\nnote" gives "abc": the line feed ends the line and the
        // carriage return is dropped below.
        QByteArray line = file.read(passphraseFileLimit).split('\n').constFirst();
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        return {line, {}};
    }
    const auto first = platform::readSecretFromTerminal(QStringLiteral("Passphrase: "));
    if (!first) {
        return {{},
                QStringLiteral("No terminal to ask for the passphrase on: give "
                               "--passphrase-file FILE")};
    }
    // A mistyped passphrase would seal a new backup that its owner cannot open. On a restore the
    // key check finds the mistake, so asking once is enough.
    if (newBackup) {
        const auto again = platform::readSecretFromTerminal(QStringLiteral("Once more: "));
        if (!again || *again != *first) {
            return {{}, QStringLiteral("The two passphrases differ; nothing was written")};
        }
    }
    return {*first, {}};
}

// argc is passed by reference down to here because QCoreApplication keeps the reference for as
// long as it lives.
int exportProfile(int& argc, char** argv, const CommandLine& commandLine,
                  const QString& instanceKey) {
    // Made absolute here because a running client may have another working directory and would
    // resolve a relative path elsewhere.
    const QString path = QFileInfo(commandLine.profilePath).absoluteFilePath();
    // Checked before the passphrase is asked for, so nobody types one for a backup that cannot be
    // written.
    if (QFileInfo::exists(path)) {
        return fail(QStringLiteral("%1 exists already; a backup never replaces a file").arg(path));
    }
    const Passphrase passphrase = passphraseFor(commandLine, true);
    if (!passphrase.error.isEmpty()) {
        return fail(passphrase.error);
    }
    QCoreApplication::setOrganizationName(instanceKey);
    QCoreApplication::setApplicationName(instanceKey);
    const QCoreApplication application(argc, argv);
    platform::SingleInstance instance(instanceKey);
    ControlAnswer answer;
    if (instance.claim() == platform::SingleInstance::Role::Primary) {
        answer = QCoro::waitFor(exportNodeProfile(path, passphrase.value));
    } else {
        // The running client holds the newest X sign-in: it makes the backup.
        ControlRequest request{ControlRequest::Command::ExportProfile};
        request.file = path;
        request.passphrase = QString::fromUtf8(passphrase.value);
        const auto asked = instance.ask(request.toJson(), std::chrono::seconds(120));
        // Answered means only that a reply came back. Whether the backup worked is in the reply
        // itself, checked below for both ways of making it.
        if (asked.outcome != platform::SingleInstance::Answer::Outcome::Answered) {
            return fail(u"The running client did not make the backup: " + asked.error);
        }
        const auto parsed = ControlAnswer::fromJson(asked.payload);
        // The parsed reply is either an error text or an answer, so the text has to be ruled out
        // before std::get, which would throw.
        if (const auto* error = std::get_if<QString>(&parsed)) {
            return fail(u"The running client gave an unexpected answer: " + *error);
        }
        answer = std::get<ControlAnswer>(parsed);
    }
    if (!answer.ok) {
        return fail(answer.error);
    }
    // A missing count reads as 0 and is reported as a backup without an X sign-in.
    const int cookies = answer.result.value(QStringLiteral("xCookies")).toInt();
    say(QStringLiteral("Backed up node %1 %2 to %3. Keep the file and its passphrase apart; "
                       "either alone cannot restore the node.")
            .arg(answer.result.value(QStringLiteral("principal")).toString(), xSignIn(cookies),
                 answer.result.value(QStringLiteral("file")).toString()));
    return CommandLineOptions::exitSuccess;
}

int importProfile(int& argc, char** argv, const CommandLine& commandLine,
                  const QString& instanceKey) {
    QFile source(commandLine.profilePath);
    if (!source.open(QIODevice::ReadOnly)) {
        return fail(QStringLiteral("Could not read %1: %2")
                        .arg(commandLine.profilePath, source.errorString()));
    }
    // One byte over the limit is enough: a larger file arrives as 1048577 bytes, which the parser
    // refuses as too large, and the rest is not loaded.
    const QByteArray file = source.read(nodeProfileFile::maximumFileSize + 1);
    QCoreApplication::setOrganizationName(instanceKey);
    QCoreApplication::setApplicationName(instanceKey);
    const QCoreApplication application(argc, argv);
    platform::SingleInstance instance(instanceKey);
    // A restore replaces the store's whole content, so it must not run while a client is using
    // that store.
    if (instance.claim() == platform::SingleInstance::Role::Secondary) {
        return fail(QStringLiteral("A client is running: quit it first "
                                   "(norvanenetwork --quit), then restore"));
    }
    try {
        // Read before the passphrase prompt, so a damaged or foreign file is refused without
        // asking. The header is also used for the last message, when the profile has been moved
        // away.
        const nodeProfileFile::Header header = nodeProfileFile::readHeader(file);
        say(QStringLiteral("Node %1, backed up %2.")
                .arg(header.principal, header.createdAt.toString(Qt::ISODate)));
        const Passphrase passphrase = passphraseFor(commandLine, false);
        if (!passphrase.error.isEmpty()) {
            return fail(passphrase.error);
        }
        // Nothing has been written so far; a wrong passphrase or damaged body throws and leaves
        // the store as it was.
        NodeProfile profile = nodeProfileFile::open(file, passphrase.value);

        EncryptedFileStore& store = EncryptedFileStore::shared();
        const QString present =
            QCoro::waitFor(store.read(QStringLiteral("principalId"))).value_or(QString());
        // An empty store, or one that already holds this same node, is restored without --replace
        // and without a copy kept aside.
        if (!present.isEmpty() && present != profile.principal) {
            if (!commandLine.replaceNode) {
                return fail(QStringLiteral("This computer runs node %1. Restoring %2 would "
                                           "replace it: give --replace to keep it aside first")
                                .arg(present, profile.principal));
            }
            // The other node stays restorable: its store as it is, beside the new one.
            const QString aside =
                store.filePath() + u".replaced-" +
                QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
            // Has to succeed before the store is replaced below. QFile::copy does not overwrite,
            // so a second copy with the same name, whose time goes down to the second, fails
            // instead of destroying the first.
            if (!QFile::copy(store.filePath(), aside)) {
                return fail(QStringLiteral("Could not keep node %1 aside as %2; nothing changed")
                                .arg(present, aside));
            }
            say(QStringLiteral("Kept node %1 aside as %2.").arg(present, aside));
        }
        // Counted now because the next statement moves the profile away.
        const QString xSignInText = xSignIn(static_cast<int>(profile.xCookies.size()));
        QCoro::waitFor(restoreIntoStore(store, std::move(profile)));
        say(QStringLiteral("Restored node %1 %2. Start the client (or norvanenetwork --headless) "
                           "to run it; switch the node off on the computer it came from, as one "
                           "node cannot run on two computers at once.")
                .arg(header.principal, xSignInText));
        return CommandLineOptions::exitSuccess;
    } catch (const std::exception& error) {
        // Errors thrown while reading, opening or storing end here as one message and a failing
        // exit code.
        return fail(errorText(error));
    }
}

} // namespace

// Every action other than ExportProfile is treated as an import, so callers must pass only these
// two.
int runProfileCommand(int& argc, char** argv, const CommandLine& commandLine,
                      const QString& instanceKey) {
    return commandLine.action == CommandLine::Action::ExportProfile
               ? exportProfile(argc, argv, commandLine, instanceKey)
               : importProfile(argc, argv, commandLine, instanceKey);
}

} // namespace norvane
