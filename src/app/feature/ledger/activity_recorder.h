#pragma once

#include "core/async/task.h"
#include "feature/control/last_task_source.h"
#include "feature/home/presentation/cubit/task_event.h"
#include "feature/ledger/activity_model.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace norvane {

class ActivityLedger;
class HomeCubit;

// Keeps the activity ledger in step with the node: each task's row is written when
// the task arrives and updated at every later step. Writes are started without
// waiting; a failing ledger is reported once (until it works again) and never stops
// the node. It also knows the last task for the status.
class ActivityRecorder : public QObject, public LastTaskSource {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")
    // For the user, when the ledger had to be set aside and started afresh.
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    // The Activity screen's rows, days and export.
    Q_PROPERTY(norvane::ActivityModel* history READ history CONSTANT)
public:
    explicit ActivityRecorder(ActivityLedger* ledger, QObject* parent = nullptr);
    ~ActivityRecorder() override;

    void follow(HomeCubit* home);
    void record(const TaskEvent& event);

    QString notice() const { return _notice; }
    ActivityModel* history() const { return _history; }
    ActivityLedger* ledger() const { return _ledger; }
    // The ledger's key of a task of this process.
    QString keyOf(quint64 task) const;
    std::optional<LastTask> lastTask() const override { return _lastTask; }

Q_SIGNALS:
    void noticeChanged();

private:
    QCoro::Task<void> awaitOpening();
    QCoro::Task<void> reportWrite(QCoro::Task<QString> write);

    ActivityLedger* _ledger;
    ActivityModel* _history;
    QString _session;
    QString _notice;
    QTimer _pruneTimer;
    bool _failing = false;
    std::optional<LastTask> _lastTask;
    // The kinds of the latest tasks of this process, for their later steps.
    QList<std::pair<quint64, QString>> _recentKinds;
};

} // namespace norvane
