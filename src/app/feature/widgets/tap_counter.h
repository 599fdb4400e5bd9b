#pragma once

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace norvane {

// Counts quick taps: `required` taps with no gap of `window` or more between two of
// them fire `completed` and start the count again; a longer pause resets the count.
class TapCounter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int tapCount READ tapCount NOTIFY tapCountChanged)
    Q_PROPERTY(int required READ required WRITE setRequired NOTIFY requiredChanged)
    Q_PROPERTY(int window READ window WRITE setWindow NOTIFY windowChanged)
public:
    explicit TapCounter(QObject* parent = nullptr);

    int tapCount() const { return _tapCount; }
    int required() const { return _required; }
    void setRequired(int required);
    // Milliseconds.
    int window() const { return _timer.interval(); }
    void setWindow(int milliseconds);

    Q_INVOKABLE void tap();

Q_SIGNALS:
    void completed();
    void tapCountChanged();
    void requiredChanged();
    void windowChanged();

private:
    void setTapCount(int count);

    int _tapCount = 0;
    int _required = 5;
    QTimer _timer;
};

} // namespace norvane
