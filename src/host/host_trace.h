#pragma once

#include <QString>

namespace norvane::host {

// A record of the host's events for tests: when NORVANE_HOST_TRACE names a file, each
// event is appended to it as one line. Links appear only as their SHA-256 digest.
class HostTrace {
public:
    HostTrace();

    bool enabled() const { return !_path.isEmpty(); }
    void record(const QString& event) const;

    static QString digest(const QString& link);

private:
    QString _path;
};

} // namespace norvane::host
