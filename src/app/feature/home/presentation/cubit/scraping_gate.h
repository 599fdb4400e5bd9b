#pragma once

#include "feature/home/presentation/scraping/x_page_check.h"

#include <QString>

namespace norvane {

// Holds scraping back while X will not serve its pages. The node controller asks it
// before it takes a task, and tells it what a task's page showed.
class ScrapingGate {
public:
    virtual ~ScrapingGate() = default;
    // Why arriving tasks are dropped now; empty while scraping goes on.
    virtual QString pauseReason() const = 0;
    // A task's page showed that X will not serve pages now.
    virtual void pageBlocked(XPageState state) = 0;
};

} // namespace norvane
