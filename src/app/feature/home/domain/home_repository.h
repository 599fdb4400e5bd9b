#pragma once

namespace norvane {

// Account data and reward history.
class HomeRepository {
public:
    virtual ~HomeRepository() = default;
};

} // namespace norvane
