#pragma once

#include "platform/norvane_platform_export.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace norvane::platform {

// The client's deep links: the link it was started with, and every link of its scheme
// opened while it runs (a second start hands its link over to the running client).
// Text that is not a link of the client's scheme is ignored.
class NORVANE_PLATFORM_EXPORT DeepLinks : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString scheme READ scheme CONSTANT)
    Q_PROPERTY(QString initialLink READ initialLink NOTIFY initialLinkChanged)
public:
    explicit DeepLinks(QString scheme, QObject* parent = nullptr);

    QString scheme() const { return _scheme; }

    // The link given on the command line at start, or an empty text.
    QString initialLink() const { return _initialLink; }

    // Returns the initial link and forgets it, so that it is acted on once.
    Q_INVOKABLE QString takeInitialLink();

    // Whether `text` is a link of this client's scheme.
    bool accepts(const QString& text) const { return isLinkOfScheme(text, _scheme); }

    void setInitialLink(const QString& link);

    // A link opened while the client runs: announced with linkReceived.
    void report(const QString& link);

    static bool isLinkOfScheme(const QString& text, const QString& scheme);

    // The first argument that is a link of `scheme`, or an empty text.
    static QString launchLink(const QStringList& arguments, const QString& scheme);

Q_SIGNALS:
    void initialLinkChanged();
    void linkReceived(const QString& link);

private:
    QString _scheme;
    QString _initialLink;
};

} // namespace norvane::platform
