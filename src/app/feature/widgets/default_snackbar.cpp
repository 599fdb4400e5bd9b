#include "feature/widgets/default_snackbar.h"

#include "core/error/norvane_error.h"
#include "core/logger/log.h"

#include <QQmlComponent>
#include <QQmlEngine>

namespace norvane {

namespace {

const QString noticeView =
    QStringLiteral("qrc:/qt/qml/Norvane/qml/widgets/DefaultSnackbarView.qml");
// Above the window's content and its popup layer.
constexpr qreal noticeLayer = 2e6;

void reportFailure(const std::exception& error) {
    Log::error(QStringLiteral("Failed on Show SnackBar ") % errorText(error), errorTrace(error));
}

} // namespace

DefaultSnackBar::DefaultSnackBar(QObject* parent)
    : QObject(parent) {
    _leaveTimer.setSingleShot(true);
    _leaveTimer.setTimerType(Qt::PreciseTimer);
    _removeTimer.setTimerType(Qt::PreciseTimer);
    _removeTimer.setSingleShot(true);
    connect(&_leaveTimer, &QTimer::timeout, this, &DefaultSnackBar::_startLeaving);
    connect(&_removeTimer, &QTimer::timeout, this, &DefaultSnackBar::_remove);
}

DefaultSnackBar::~DefaultSnackBar() {
    if (_current) {
        delete _current.data();
    }
}

void DefaultSnackBar::setDisplayDuration(int milliseconds) {
    _displayDuration = milliseconds;
    Q_EMIT durationsChanged();
}

void DefaultSnackBar::setFadeDuration(int milliseconds) {
    _fadeDuration = milliseconds;
    Q_EMIT durationsChanged();
}

void DefaultSnackBar::showToastMsg(QQuickItem* context, const QString& message) {
    try {
        _bind(context);
        _queue.append(message);
        Q_EMIT pendingChanged();
        _showNext();
    } catch (const std::exception& e) {
        reportFailure(e);
    }
}

void DefaultSnackBar::_bind(QQuickItem* context) {
    if (!context) {
        throw NorvaneError(QStringLiteral("No context to show the notice in"));
    }
    QQuickWindow* window = context->window();
    QQmlEngine* engine = qmlEngine(context);
    if (!window || !window->contentItem() || !engine) {
        throw NorvaneError(QStringLiteral("No overlay found above the context"));
    }
    _window = window;
    _engine = engine;
}

void DefaultSnackBar::_showNext() {
    while (!_current && !_queue.isEmpty()) {
        const QString message = _queue.takeFirst();
        Q_EMIT pendingChanged();
        try {
            _current = _snackBar(message);
        } catch (const std::exception& e) {
            reportFailure(e);
            continue;
        }
        _currentMessage = message;
        Q_EMIT currentChanged();
        _leaveTimer.start(_displayDuration);
        _removeTimer.start(_displayDuration + _fadeDuration);
    }
}

QQuickItem* DefaultSnackBar::_snackBar(const QString& message) {
    if (!_window || !_engine) {
        throw NorvaneError(QStringLiteral("The window of the notice is gone"));
    }
    QQmlComponent component(_engine, QUrl(noticeView));
    QObject* object = component.createWithInitialProperties({
        {QStringLiteral("message"), message},
        {QStringLiteral("fadeDuration"), _fadeDuration},
    });
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        delete object;
        throw NorvaneError(component.errorString());
    }
    QQuickItem* layer = _window->contentItem();
    item->setParent(layer);
    item->setParentItem(layer);
    item->setZ(noticeLayer);
    return item;
}

void DefaultSnackBar::_startLeaving() {
    if (_current) {
        _current->setProperty("leaving", true);
    }
}

void DefaultSnackBar::_remove() {
    if (_current) {
        _current->deleteLater();
    }
    _current = nullptr;
    _currentMessage.clear();
    Q_EMIT currentChanged();
    _showNext();
}

} // namespace norvane
