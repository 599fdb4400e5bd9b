/*
 * Runs a virtual X display for a test, with a window manager on request, and answers questions
 * about its windows by running command-line X tools and parsing what they print. start() has to
 * succeed first, because it sets the display name that environment() hands to those tools. Window
 * queries keep nothing between calls, so an answer describes the display only at the moment of
 * asking. The destructor ends both processes and removes the temporary home.
 */
#include "x_session.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>
#include <QThread>
#include <csignal>
#include <sys/prctl.h>

namespace {

quint64 parseWindowId(const QString& text) {
    return text.trimmed().toULongLong(nullptr, 16);
}

// "NAME(WINDOW): window id # 0x1, 0x2" → the ids.
QList<quint64> windowIds(const QString& output) {
    QList<quint64> ids;
    static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
    // Only what follows the '#' is searched, so nothing in the property's name can pass for an id.
    // A property that is not set prints no '#' and gives an empty list.
    const qsizetype hash = output.indexOf(u'#');
    if (hash < 0) {
        return ids;
    }
    auto matches = hex.globalMatch(output.mid(hash));
    while (matches.hasNext()) {
        // The prefix is cut off before parsing: "0x1a" is passed on as "1a" and gives 26.
        ids.append(parseWindowId(matches.next().captured().mid(2)));
    }
    return ids;
}

} // namespace

// Call this before start(), since the modifier runs in the child just before the program is
// executed. Linux sends the signal when the thread that started the child ends, so start it from a
// thread that lasts as long as the test.
void endWithTheTest(QProcess& process) {
    // Should the test itself die, its servers and clients go with it.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

XSession::~XSession() {
    // The window manager is a client of the server, so it is ended first, while its display still
    // exists.
    for (QProcess* process : {&_windowManager, &_xvfb}) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(10000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }
    // QDir takes an empty path as the working directory. Without this check, a session started
    // without a window manager would delete that directory.
    if (!_home.isEmpty()) {
        QDir(_home).removeRecursively();
    }
}

// Returns an empty string on success and otherwise a message saying which program failed.
QString XSession::start(bool withWindowManager) {
    // The server picks a free display number and writes it to its standard output.
    _xvfb.setProgram(QStringLiteral("Xvfb"));
    _xvfb.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                        QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("2560x1600x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
    _xvfb.setStandardErrorFile(QProcess::nullDevice());
    endWithTheTest(_xvfb);
    _xvfb.start();
    if (!_xvfb.waitForStarted(30000)) {
        return QStringLiteral("Xvfb does not start: ") + _xvfb.errorString();
    }
    QByteArray number;
    // This one limit of 60 seconds also covers the wait for the window manager further down.
    const QDeadlineTimer deadline(60000);
    // The number may arrive in pieces. Stopping before the line end could take the "1" of "12" for
    // the display.
    while (!number.contains('\n')) {
        if (deadline.hasExpired() || _xvfb.state() == QProcess::NotRunning) {
            return QStringLiteral("Xvfb did not report its display");
        }
        _xvfb.waitForReadyRead(500);
        number += _xvfb.readAllStandardOutput();
    }
    _display = u':' + QString::fromLatin1(number.trimmed());
    if (!withWindowManager) {
        return {};
    }

    // For display ":12" the directory ends in "-12". It has to be set before environment() is
    // called below, which points HOME and the XDG directories at it.
    _home = QDir::tempPath() + QStringLiteral("/x-session-home-") + _display.mid(1);
    QDir().mkpath(_home);
    _windowManager.setProcessEnvironment(environment());
    _windowManager.setProgram(QStringLiteral("openbox"));
    _windowManager.setArguments({QStringLiteral("--sm-disable")});
    _windowManager.setStandardOutputFile(QProcess::nullDevice());
    _windowManager.setStandardErrorFile(QProcess::nullDevice());
    endWithTheTest(_windowManager);
    _windowManager.start();
    if (!_windowManager.waitForStarted(30000)) {
        return QStringLiteral("openbox does not start: ") + _windowManager.errorString();
    }
    // A started process is not yet a working window manager. The property names a window, printed
    // after a '#', once one has taken over; until then stacking() could come back empty.
    while (!tool(QStringLiteral("xprop"),
                 {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .contains(u'#')) {
        if (deadline.hasExpired() || _windowManager.state() == QProcess::NotRunning) {
            return QStringLiteral("openbox did not take over the display");
        }
        QThread::msleep(100);
    }
    return {};
}

QProcessEnvironment XSession::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), _display);
    // The address names a socket this class never creates, which keeps programs under test off the
    // user's own session bus.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=%1/x-session-no-bus-%2")
                           .arg(QDir::tempPath(), _display.mid(1)));
    if (!_home.isEmpty()) {
        environment.insert(QStringLiteral("HOME"), _home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), _home + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), _home + QStringLiteral("/.cache"));
    }
    return environment;
}

// Waits up to 30 seconds, then kills the program, which is reported as exit code -1. Only standard
// output is returned.
QString XSession::tool(const QString& program, const QStringList& arguments, int* exitCode) const {
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(program, arguments);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    if (exitCode != nullptr) {
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

std::optional<XSession::WindowInfo> XSession::windowInfo(quint64 window) const {
    int exitCode = 0;
    const QString output = tool(QStringLiteral("xwininfo"),
                                {QStringLiteral("-id"), QString::number(window)}, &exitCode);
    if (exitCode != 0) {
        return std::nullopt;
    }
    // The minus sign is allowed because a window left of or above the screen has negative
    // coordinates. A field that is not found gives 0.
    const auto field = [&output](const QString& name) {
        const QRegularExpression pattern(QRegularExpression::escape(name) +
                                         QStringLiteral(":\\s*(-?\\d+)"));
        return pattern.match(output).captured(1).toInt();
    };
    WindowInfo info;
    info.viewable = output.contains(u"Map State: IsViewable");
    info.geometry = QRect(field(QStringLiteral("Absolute upper-left X")),
                          field(QStringLiteral("Absolute upper-left Y")),
                          field(QStringLiteral("Width")), field(QStringLiteral("Height")));
    return info;
}

// Returns 0 when no window is active or the property is not set.
quint64 XSession::activeWindow() const {
    const QList<quint64> ids = windowIds(tool(
        QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")}));
    return ids.isEmpty() ? 0 : ids.constFirst();
}

// The window manager keeps this list from bottom to top, so the last id is the topmost window.
// Without a window manager it is empty.
QList<quint64> XSession::stacking() const {
    return windowIds(tool(QStringLiteral("xprop"),
                          {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")}));
}

QStringList XSession::netWmState(quint64 window) const {
    const QString output =
        tool(QStringLiteral("xprop"),
             {QStringLiteral("-id"), QString::number(window), QStringLiteral("_NET_WM_STATE")});
    // A property that is not set prints no '='.
    const qsizetype equals = output.indexOf(u'=');
    if (equals < 0) {
        return {};
    }
    QStringList atoms = output.mid(equals + 1).split(u',', Qt::SkipEmptyParts);
    for (QString& atom : atoms) {
        atom = atom.trimmed();
    }
    // An empty property leaves a piece of mere white space, which becomes empty only after
    // trimming, so SkipEmptyParts does not catch it.
    atoms.removeAll(QString());
    return atoms;
}

// This reads WM_STATE, a different property from the _NET_WM_STATE above. A window without it, or
// one that no longer exists, counts as not iconic.
bool XSession::isIconic(quint64 window) const {
    return tool(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(window), QStringLiteral("WM_STATE")})
        .contains(u"window state: Iconic");
}
