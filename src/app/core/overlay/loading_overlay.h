#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace norvane {

// The process-wide blocking loading overlay. Shows and dismisses are counted, so a
// nested user can never leave it stuck or take it away from an outer one.
class LoadingOverlay : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")
    Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)
public:
    using QObject::QObject;

    void show();
    void dismiss();
    bool isVisible() const { return _count > 0; }

Q_SIGNALS:
    void visibleChanged();

private:
    int _count = 0;
};

// Shows the overlay for the life of the scope: dismissed on every way out.
class OverlayScope {
public:
    explicit OverlayScope(LoadingOverlay* overlay)
        : _overlay(overlay) {
        if (_overlay) {
            _overlay->show();
        }
    }
    OverlayScope(const OverlayScope&) = delete;
    OverlayScope& operator=(const OverlayScope&) = delete;
    ~OverlayScope() {
        if (_overlay) {
            _overlay->dismiss();
        }
    }

private:
    LoadingOverlay* _overlay;
};

} // namespace norvane
