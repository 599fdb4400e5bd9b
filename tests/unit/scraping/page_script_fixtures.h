/*
 * The page-script tests get their sample page, expected JSON and button script here.
 */
#pragma once

#include <QString>

namespace fixtures {

QString postsPage();
QString firstPostRecord();
QString secondPostRecord();
QString firstPostStats();
QString showButtonsScript();

} // namespace fixtures
