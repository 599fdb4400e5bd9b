#pragma once

#include <QObject>
#include <functional>

namespace norvane {

// Calls a function when the watched window receives its close event; the event goes on
// as before.
class CloseWatcher : public QObject {
public:
    CloseWatcher(QObject* parent, std::function<void()> onClose);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> _onClose;
};

} // namespace norvane
