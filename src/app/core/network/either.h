#pragma once

#include <utility>
#include <variant>

namespace norvane {

// The two-way result of a repository operation: a failure (Left) or a value (Right).
template <class L, class R> class Either {
public:
    // A default failure (L's default value), so results fit containers and waiting helpers.
    Either() = default;

    static Either left(L value) { return Either(std::in_place_index<0>, std::move(value)); }
    static Either right(R value) { return Either(std::in_place_index<1>, std::move(value)); }

    bool isLeft() const { return _value.index() == 0; }
    bool isRight() const { return _value.index() == 1; }

    // Only on the matching side.
    const L& leftValue() const { return std::get<0>(_value); }
    const R& rightValue() const { return std::get<1>(_value); }

    // Calls onLeft or onRight with the held value and returns what it returns.
    template <class OnLeft, class OnRight> auto fold(OnLeft&& onLeft, OnRight&& onRight) const {
        return isLeft() ? onLeft(leftValue()) : onRight(rightValue());
    }

private:
    template <std::size_t index, class T>
    Either(std::in_place_index_t<index> tag, T&& value)
        : _value(tag, std::forward<T>(value)) {}

    std::variant<L, R> _value;
};

} // namespace norvane
