#pragma once

// QCoro's task type. Hidden from moc, whose parser does not read C++20 concepts.
#ifndef Q_MOC_RUN
#include <QCoroTask>
#endif
