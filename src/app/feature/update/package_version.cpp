#include "feature/update/package_version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace norvane {

namespace {

// A version file is one line; anything longer is not one.
constexpr qint64 versionFileLimit = 128;

// dpkg's weight of a character in the non-digit parts: "~" before the end, the end before
// letters, letters before everything else.
int weight(QChar c) {
    if (c == u'~') {
        return -1;
    }
    if (c.isDigit()) {
        return 0;
    }
    if (c.isLetter()) {
        return c.unicode();
    }
    return c.unicode() + 256;
}

int compareParts(QStringView a, QStringView b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() || j < b.size()) {
        int firstDifference = 0;
        while ((i < a.size() && !a[i].isDigit()) || (j < b.size() && !b[j].isDigit())) {
            const int left = i < a.size() ? weight(a[i]) : 0;
            const int right = j < b.size() ? weight(b[j]) : 0;
            if (left != right) {
                return left - right;
            }
            ++i;
            ++j;
        }
        while (i < a.size() && a[i] == u'0') {
            ++i;
        }
        while (j < b.size() && b[j] == u'0') {
            ++j;
        }
        while (i < a.size() && a[i].isDigit() && j < b.size() && b[j].isDigit()) {
            if (firstDifference == 0) {
                firstDifference = a[i].unicode() - b[j].unicode();
            }
            ++i;
            ++j;
        }
        if (i < a.size() && a[i].isDigit()) {
            return 1;
        }
        if (j < b.size() && b[j].isDigit()) {
            return -1;
        }
        if (firstDifference != 0) {
            return firstDifference;
        }
    }
    return 0;
}

struct Split {
    qlonglong epoch = 0;
    QStringView upstream;
    QStringView revision;
};

Split split(QStringView version) {
    Split parts;
    const qsizetype colon = version.indexOf(u':');
    if (colon > 0) {
        parts.epoch = version.left(colon).toLongLong();
        version = version.mid(colon + 1);
    }
    const qsizetype dash = version.lastIndexOf(u'-');
    parts.upstream = dash < 0 ? version : version.left(dash);
    parts.revision = dash < 0 ? QStringView() : version.mid(dash + 1);
    return parts;
}

} // namespace

int compareDebianVersions(const QString& a, const QString& b) {
    const Split left = split(a);
    const Split right = split(b);
    if (left.epoch != right.epoch) {
        return left.epoch < right.epoch ? -1 : 1;
    }
    if (const int upstream = compareParts(left.upstream, right.upstream); upstream != 0) {
        return upstream;
    }
    return compareParts(left.revision, right.revision);
}

std::optional<QString> readInstalledVersion(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.read(versionFileLimit + 1);
    if (bytes.size() > versionFileLimit) {
        return std::nullopt;
    }
    const QString text = QString::fromUtf8(bytes).trimmed();
    static const QRegularExpression shape(QStringLiteral("^([0-9]+:)?[0-9][A-Za-z0-9.+~-]*$"));
    if (!shape.match(text).hasMatch()) {
        return std::nullopt;
    }
    return text;
}

QString installedVersionPath() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../share/norvanenetwork/version"));
}

} // namespace norvane
