#include "core/network/http_headers.h"

namespace norvane {

HttpHeaders::HttpHeaders(std::initializer_list<Entry> entries) {
    for (const auto& [name, value] : entries) {
        set(name, value);
    }
}

bool HttpHeaders::contains(const QString& name) const {
    return value(name).has_value();
}

std::optional<QString> HttpHeaders::value(const QString& name) const {
    for (const auto& [key, value] : _entries) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

void HttpHeaders::set(const QString& name, const QString& value) {
    for (auto& entry : _entries) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            entry.second = value;
            return;
        }
    }
    _entries.append({name, value});
}

} // namespace norvane
