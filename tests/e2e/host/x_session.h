#pragma once

#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>

// Makes `process`, once started, end when the test process ends.
void endWithTheTest(QProcess& process);

// A private X display for tests: Xvfb on a free display number, optionally with the
// openbox window manager, and the X tools that look at its windows.
class XSession {
public:
    XSession() = default;
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // Empty when started, else what went wrong.
    QString start(bool withWindowManager);

    QString display() const { return _display; }

    // Runs an X tool against the display and returns its standard output.
    QString tool(const QString& program, const QStringList& arguments,
                 int* exitCode = nullptr) const;

    struct WindowInfo {
        bool viewable = false;
        QRect geometry; // position on the screen and size, in device pixels
    };
    std::optional<WindowInfo> windowInfo(quint64 window) const;

    quint64 activeWindow() const;
    // Managed windows from bottom to top.
    QList<quint64> stacking() const;
    QStringList netWmState(quint64 window) const;
    bool isIconic(quint64 window) const;

    // The environment of a program on this display: no session bus (without an address,
    // a program on an X display has one launched for it, which outlives the test), and the
    // window manager's home where there is one.
    QProcessEnvironment environment() const;

private:
    QProcess _xvfb;
    QProcess _windowManager;
    QString _display;
    QString _home;
};
