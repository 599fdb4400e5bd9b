#include "feature/home/presentation/scraping/x_page_check.h"

#include "core/error/norvane_error.h"

#include <algorithm>

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringBuilder>
#include <QStringList>

namespace norvane {

namespace {

// The probe sends at most this much text; an answer far larger is not the probe's.
constexpr qsizetype maxProbeAnswerBytes = 64 * 1024;
constexpr qsizetype probeTextCharacters = 4000;

const QStringList& xDomains() {
    static const QStringList domains{QStringLiteral("x.com"), QStringLiteral("twitter.com")};
    return domains;
}

bool hasPath(const QString& path, std::initializer_list<QStringView> paths) {
    return std::any_of(paths.begin(), paths.end(),
                       [&path](QStringView candidate) { return path == candidate; });
}

bool mentions(const QString& text, QStringView marker) {
    return text.contains(marker, Qt::CaseInsensitive);
}

} // namespace

QString xPageProbeScript() {
    return QStringLiteral(
               "(function () {"
               "  function has(selector) {"
               "    try { return document.querySelector(selector) !== null; } catch (e) { "
               "return false; }"
               "  }"
               "  var text = document.body ? String(document.body.innerText || '') : '';"
               "  return {"
               "    title: String(document.title || ''),"
               "    text: text.slice(0, %1),"
               "    signedInNavigation: has('[data-testid=\"AppTabBar_Home_Link\"]') ||"
               "      has('[data-testid=\"AppTabBar_Profile_Link\"]') ||"
               "      has('[data-testid=\"SideNav_AccountSwitcher_Button\"]'),"
               "    signInPrompt: has('input[autocomplete=\"username\"]') ||"
               "      has('input[name=\"session[username_or_email]\"]') ||"
               "      has('[data-testid=\"sheetDialog\"]')"
               "  };"
               "})()")
        .arg(probeTextCharacters);
}

XPageSnapshot readXPageProbe(const QString& json, const QUrl& address) {
    if (json.size() > maxProbeAnswerBytes) {
        throw NorvaneError(QStringLiteral("The page check's answer is too large"));
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        throw NorvaneError(QStringLiteral("The page check did not answer with an object"));
    }
    const QJsonObject object = document.object();
    const auto text = [&object](QStringView key) {
        const QJsonValue value = object.value(key);
        if (!value.isString()) {
            throw NorvaneError(u"The page check's \"" % key % u"\" is not text");
        }
        return value.toString().left(probeTextCharacters);
    };
    const auto flag = [&object](QStringView key) {
        const QJsonValue value = object.value(key);
        if (!value.isBool()) {
            throw NorvaneError(u"The page check's \"" % key % u"\" is not true or false");
        }
        return value.toBool();
    };
    XPageSnapshot snapshot;
    snapshot.address = address;
    snapshot.title = text(u"title");
    snapshot.text = text(u"text");
    snapshot.signedInNavigation = flag(u"signedInNavigation");
    snapshot.signInPrompt = flag(u"signInPrompt");
    return snapshot;
}

bool isXSiteAddress(const QUrl& address, const QUrl& configuredX) {
    const QString host = address.host().toLower();
    if (host.isEmpty()) {
        return false;
    }
    for (const QString& domain : xDomains()) {
        if (host == domain || host.endsWith(u'.' + domain)) {
            return true;
        }
    }
    return host == configuredX.host().toLower() && address.port() == configuredX.port() &&
           address.scheme() == configuredX.scheme();
}

XPageState classifyXPage(const XPageSnapshot& page, const QUrl& configuredX) {
    if (!isXSiteAddress(page.address, configuredX)) {
        return XPageState::usable;
    }
    QString path = page.address.path().toLower();
    while (path.size() > 1 && path.endsWith(u'/')) {
        path.chop(1);
    }
    if (hasPath(path, {u"/i/flow/login", u"/login", u"/i/flow/signup", u"/logout"})) {
        return XPageState::signedOut;
    }
    if (hasPath(path, {u"/account/access"})) {
        return XPageState::locked;
    }
    if (mentions(page.text, u"Your account has been locked") ||
        mentions(page.text, u"Your account is temporarily locked")) {
        return XPageState::locked;
    }
    if (mentions(page.text, u"Rate limit exceeded") ||
        (mentions(page.text, u"Something went wrong") && mentions(page.text, u"Try reloading"))) {
        return XPageState::rateLimited;
    }
    const bool signInPage = page.title.startsWith(u"Log in to X", Qt::CaseInsensitive) ||
                            mentions(page.text, u"Sign in to X");
    if (page.signInPrompt && signInPage && !page.signedInNavigation) {
        return XPageState::signedOut;
    }
    return XPageState::usable;
}

QString xPageReason(XPageState state) {
    switch (state) {
    case XPageState::usable:
        return {};
    case XPageState::signedOut:
        return QStringLiteral("X signed out");
    case XPageState::locked:
        return QStringLiteral("X account locked");
    case XPageState::rateLimited:
        return QStringLiteral("X rate limit");
    }
    return {};
}

} // namespace norvane
