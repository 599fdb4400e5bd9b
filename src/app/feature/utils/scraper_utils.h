#pragma once

#include <QString>

namespace norvane {

// The clean-up of a page's HTML as the web view hands it over (a JSON string
// literal): the markup back without its escapes, on one line, with runs of white
// space reduced to one space and none between tags.
QString cleanHtml(const QString& html);

} // namespace norvane
