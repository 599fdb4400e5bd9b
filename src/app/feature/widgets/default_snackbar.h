#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;

namespace norvane {

// The notice presenter: one per process, shared by every screen. Notices are shown
// one at a time, first in first out, in the top-level layer of the window of the
// latest request: each fades in, stays until `displayDuration` after it appeared,
// fades out over `fadeDuration` and is then removed, and the next one follows.
class DefaultSnackBar : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString currentMessage READ currentMessage NOTIFY currentChanged)
    Q_PROPERTY(QQuickItem* currentNotice READ currentNotice NOTIFY currentChanged)
    Q_PROPERTY(int pending READ pending NOTIFY pendingChanged)
    Q_PROPERTY(
        int displayDuration READ displayDuration WRITE setDisplayDuration NOTIFY durationsChanged)
    Q_PROPERTY(int fadeDuration READ fadeDuration WRITE setFadeDuration NOTIFY durationsChanged)
public:
    explicit DefaultSnackBar(QObject* parent = nullptr);
    ~DefaultSnackBar() override;

    // Queues `message` for the window of `context`. Never throws: a failure is logged
    // as "Failed on Show SnackBar " and nothing is shown.
    Q_INVOKABLE void showToastMsg(QQuickItem* context, const QString& message);

    QString currentMessage() const { return _currentMessage; }
    QQuickItem* currentNotice() const { return _current; }
    int pending() const { return static_cast<int>(_queue.size()); }
    int displayDuration() const { return _displayDuration; }
    void setDisplayDuration(int milliseconds);
    int fadeDuration() const { return _fadeDuration; }
    void setFadeDuration(int milliseconds);

Q_SIGNALS:
    void currentChanged();
    void pendingChanged();
    void durationsChanged();

private:
    void _bind(QQuickItem* context);
    void _showNext();
    QQuickItem* _snackBar(const QString& message);
    void _startLeaving();
    void _remove();

    QPointer<QQuickWindow> _window;
    QPointer<QQmlEngine> _engine;
    QStringList _queue;
    QPointer<QQuickItem> _current;
    QString _currentMessage;
    QTimer _leaveTimer;
    QTimer _removeTimer;
    int _displayDuration = 5000;
    int _fadeDuration = 350;
};

} // namespace norvane
