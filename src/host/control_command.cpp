#include "control_command.h"

#include "feature/control/command_line.h"
#include "feature/control/control_answer.h"
#include "feature/control/control_request.h"
#include "platform/process_end.h"
#include "platform/single_instance.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QThread>
#include <chrono>
#include <cstdio>

namespace norvane {

namespace {

using namespace std::chrono_literals;
using Command = ControlRequest::Command;

// How long each command may take, its answer included. Switching on may wait out the
// gateway's watchdog; the running client gives up a little earlier and says why.
std::chrono::milliseconds answerLimit(Command command) {
    switch (command) {
    case Command::NodeOn:
        return 120s;
    case Command::NodeOff:
        return 40s;
    case Command::ExportProfile:
        return 120s;
    case Command::Status:
    case Command::Quit:
    case Command::XSession:
        break;
    }
    return 15s;
}

// From the answer to a quit until the process has ended: the window's close handler and
// the web engine's shutdown.
constexpr std::chrono::seconds endLimit{60};

int fail(const QString& message, int code = CommandLineOptions::exitFailure) {
    std::fprintf(stderr, "norvanenetwork: %s\n", qUtf8Printable(message));
    return code;
}

void print(const QByteArray& line) {
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

Command commandOf(const CommandLine& commandLine) {
    switch (commandLine.action) {
    case CommandLine::Action::Node:
        return commandLine.nodeOn ? Command::NodeOn : Command::NodeOff;
    case CommandLine::Action::Quit:
        return Command::Quit;
    default:
        return Command::Status;
    }
}

int waitForTheEnd(qint64 pid) {
    const QDeadlineTimer deadline(endLimit);
    while (!platform::processHasEnded(pid)) {
        if (deadline.hasExpired()) {
            return fail(QStringLiteral("the client is still running %1 s after it was asked to end")
                            .arg(endLimit.count()));
        }
        QThread::msleep(100);
    }
    return CommandLineOptions::exitSuccess;
}

} // namespace

int runControlCommand(const CommandLine& commandLine, platform::SingleInstance& instance) {
    using Outcome = platform::SingleInstance::Answer::Outcome;
    const Command command = commandOf(commandLine);
    const platform::SingleInstance::Answer answer =
        instance.ask(ControlRequest{command}.toJson(), answerLimit(command));
    if (answer.outcome == Outcome::NotRunning) {
        return fail(QStringLiteral("no client is running for this user"),
                    CommandLineOptions::exitNotRunning);
    }
    if (answer.outcome == Outcome::Failed) {
        return fail(answer.error);
    }
    const auto parsed = ControlAnswer::fromJson(answer.payload);
    if (const auto* error = std::get_if<QString>(&parsed)) {
        return fail(u"the running client gave an unexpected answer: " + *error);
    }
    const ControlAnswer& reply = std::get<ControlAnswer>(parsed);
    if (!reply.ok) {
        return fail(reply.error);
    }
    switch (command) {
    case Command::Status:
        print(QJsonDocument(reply.result).toJson(QJsonDocument::Compact));
        return CommandLineOptions::exitSuccess;
    case Command::NodeOn:
    case Command::NodeOff:
        print("The node is " + reply.result.value(QStringLiteral("node")).toString().toUtf8() +
              '.');
        return CommandLineOptions::exitSuccess;
    case Command::Quit: {
        const qint64 pid = reply.result.value(QStringLiteral("pid")).toInteger(0);
        if (pid <= 0) {
            return fail(QStringLiteral("the running client did not say which process it is"));
        }
        return waitForTheEnd(pid);
    }
    case Command::XSession:
    case Command::ExportProfile:
        break;
    }
    return CommandLineOptions::exitFailure;
}

} // namespace norvane
