#include "platform/termination_watcher.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace norvane::platform {

namespace {

// The handler only writes a byte (async-signal-safe); the event loop does the rest.
int terminationPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(terminationPipe[0], &byte, 1);
    errno = savedErrno;
}

void setNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

void install(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

} // namespace

TerminationWatcher::TerminationWatcher(QObject* parent)
    : QObject(parent) {
    if (terminationPipe[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, terminationPipe) != 0) {
            return;
        }
        // A burst of signals never blocks the handler nor the reader.
        setNonBlocking(terminationPipe[0]);
        setNonBlocking(terminationPipe[1]);
    }
    auto* notifier = new QSocketNotifier(terminationPipe[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(terminationPipe[1], bytes, sizeof bytes) > 0) {
        }
        Q_EMIT terminationRequested();
    });
    install(onTerminationSignal);
}

TerminationWatcher::~TerminationWatcher() {
    install(SIG_DFL);
}

} // namespace norvane::platform
