#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace norvane {

// Request headers in the order they were set; names compare without regard to case.
class HttpHeaders {
public:
    using Entry = std::pair<QString, QString>;

    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<Entry> entries);

    bool contains(const QString& name) const;
    std::optional<QString> value(const QString& name) const;
    // Replaces the value of an existing header of that name, else appends one.
    void set(const QString& name, const QString& value);

    const QList<Entry>& entries() const { return _entries; }

    bool operator==(const HttpHeaders&) const = default;

private:
    QList<Entry> _entries;
};

} // namespace norvane
