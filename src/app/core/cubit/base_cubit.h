#pragma once

#include <QObject>
#include <utility>

namespace norvane {

// The signal half of every state controller (templates cannot carry signals).
class BaseCubitNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void stateChanged();
};

// A state controller: holds one immutable state and publishes each new one; a state
// equal by value to the current one is not published.
template <class State> class BaseCubit : public BaseCubitNotifier {
public:
    explicit BaseCubit(State initial, QObject* parent = nullptr)
        : BaseCubitNotifier(parent)
        , _state(std::move(initial)) {}

    const State& state() const { return _state; }

protected:
    void publish(State next) {
        if (next == _state) {
            return;
        }
        _state = std::move(next);
        Q_EMIT stateChanged();
    }

private:
    State _state;
};

} // namespace norvane
