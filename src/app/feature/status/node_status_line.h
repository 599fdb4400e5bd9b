#pragma once

#include "feature/status/status_line.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace norvane {

class HomeCubit;
class XSessionHealth;
struct TaskEvent;

// The status line of the running node, kept current from the node controller and X's
// session; the dashboard, the tray and `--status` all read this one.
class NodeStatusLine : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool reconnecting READ reconnecting NOTIFY changed)
public:
    explicit NodeStatusLine(HomeCubit* node, QObject* parent = nullptr);

    void followXSession(XSessionHealth* xSession);

    QString text() const { return _text; }
    bool reconnecting() const;
    // "Try now": the node's next attempt starts at once.
    Q_INVOKABLE void tryNow();

Q_SIGNALS:
    void changed();

private:
    void onTask(const TaskEvent& event);
    void refresh();

    HomeCubit* _node;
    QPointer<XSessionHealth> _xSession;
    QString _taskKind;
    QString _taskUrl;
    QString _text;
    bool _reconnecting = false;
    // Counts the seconds down while the node waits to try again.
    QTimer _tick;
};

} // namespace norvane
