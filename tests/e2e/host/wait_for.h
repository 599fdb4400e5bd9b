#pragma once

#include <functional>

// Polls `done` (events handled in between) until it holds or `timeoutMs` passed.
bool waitFor(const std::function<bool()>& done, int timeoutMs);
