#include "platform/terminal_secret.h"

#include <cstdio>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace norvane::platform {

namespace {
// A passphrase is a line; anything longer is cut at this length.
constexpr int secretLimit = 1024;
} // namespace

std::optional<QByteArray> readSecretFromTerminal(const QString& prompt) {
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) {
        return std::nullopt;
    }
    const QByteArray shown = prompt.toUtf8();
    [[maybe_unused]] const auto written = ::write(tty, shown.constData(), shown.size());
    termios saved{};
    const bool canHide = ::tcgetattr(tty, &saved) == 0;
    if (canHide) {
        termios hidden = saved;
        hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        hidden.c_lflag |= ECHONL;
        ::tcsetattr(tty, TCSAFLUSH, &hidden);
    }
    QByteArray line;
    char c = 0;
    while (::read(tty, &c, 1) == 1 && c != '\n') {
        if (line.size() < secretLimit) {
            line.append(c);
        }
    }
    if (canHide) {
        ::tcsetattr(tty, TCSAFLUSH, &saved);
    }
    ::close(tty);
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    return line;
}

} // namespace norvane::platform
