// Which destinations a task page may reach: public addresses only, in every form an
// address takes (IPv4, IPv6, IPv4 inside IPv6, the numeric spellings of a host), names
// by the addresses they resolve to, and exactly the configured X origin besides.
#include "core/env/env.h"
#include "core/network/public_address.h"
#include "feature/utils/task_address_fence.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QTest>

using namespace norvane;
using Verdict = norvane::TaskAddressFence::Verdict;

// The fence around task pages is checked at two levels: isPublicAddress() on one parsed address,
// and TaskAddressFence on whole URLs. verdict() answers at once and may say unvetted for a name,
// while vet() is awaited, looks the name up and throws if the URL is refused or the lookup fails.
// What vet() learns stays in that fence and changes its later verdicts, so each test and each row
// makes a fence of its own. The metatype declaration lets Verdict be a column type in the test
// tables.
Q_DECLARE_METATYPE(norvane::TaskAddressFence::Verdict)

namespace {

// The failure of vet(): empty when allowed, "refused" or "lookup" by its kind.
QCoro::Task<QString> vetted(TaskAddressFence* fence, QString url) {
    try {
        auto vetting = fence->vet(QUrl(url), std::chrono::seconds(10));
        co_await vetting;
        // An empty string means that vet() ended without throwing.
        co_return QString();
    } catch (const AddressNotAllowed& e) {
        // A refusal counts only if its message has the expected beginning. Any other text is
        // returned as it is, so the failed comparison shows it.
        co_return e.message().startsWith(u"address not allowed: ") ? u"refused"_qs : e.message();
    } catch (const NorvaneError&) {
        // Other kinds of exception are not caught here and reach the test through waitFor().
        co_return u"lookup"_qs;
    }
}

// waitFor() keeps an event loop running until the coroutine ends, so the fence behind the bare
// pointer outlives it.
QString vetting(TaskAddressFence& fence, const QString& url) {
    return QCoro::waitFor(vetted(&fence, url));
}

} // namespace

class TaskAddressFenceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void publicAddresses_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("isPublic");
        const QList<std::pair<const char*, bool>> rows{
            {"8.8.8.8", true},
            {"1.1.1.1", true},
            {"100.63.255.255", true},
            {"100.128.0.1", true},
            {"172.15.255.255", true},
            {"172.32.0.1", true},
            {"192.169.0.1", true},
            {"223.255.255.254", true},
            {"0.0.0.0", false},
            {"0.1.2.3", false},
            {"10.1.2.3", false},
            {"100.64.0.1", false},
            {"100.127.255.255", false},
            {"127.0.0.1", false},
            {"127.255.255.254", false},
            {"169.254.169.254", false},
            {"172.16.0.1", false},
            {"172.31.255.255", false},
            {"192.0.0.8", false},
            {"192.0.2.1", false},
            {"192.168.1.1", false},
            {"198.18.0.1", false},
            {"198.51.100.7", false},
            {"203.0.113.9", false},
            {"224.0.0.251", false},
            {"239.255.255.250", false},
            {"240.0.0.1", false},
            {"255.255.255.255", false},
            {"2606:4700:4700::1111", true},
            {"2a00:1450:4001:82b::200e", true},
            {"::", false},
            {"::1", false},
            {"::127.0.0.1", false},
            {"::ffff:127.0.0.1", false},
            {"::ffff:169.254.169.254", false},
            {"::ffff:10.0.0.1", false},
            {"::ffff:8.8.8.8", true},
            {"64:ff9b::7f00:1", false},
            {"64:ff9b::808:808", true},
            {"64:ff9b:1::808:808", false},
            {"2002:7f00:1::1", false},
            {"2002:c0a8:101::1", false},
            {"2002:808:808::1", true},
            {"2001:0:4136:e378:8000:63bf:80ff:fffe", false}, // Teredo for 127.0.0.1
            {"2001:0:4136:e378:8000:63bf:f7f7:f7f7", true},  // Teredo for 8.8.8.8
            {"2001:db8::1", false},
            {"fc00::1", false},
            {"fd12:3456::1", false},
            {"fe80::1", false},
            {"fe80::1%1", false},
            {"febf::1", false},
            {"fec0::1", false},
            {"ff02::1", false},
            {"ff0e::1", false},
            {"100::1", false},
            {"4000::1", false},
        };
        for (const auto& [address, isPublic] : rows) {
            QTest::newRow(address) << QString::fromLatin1(address) << isPublic;
        }
    }
    void publicAddresses() {
        QFETCH(QString, address);
        QFETCH(bool, isPublic);
        const QHostAddress parsed(address);
        // A mistyped row would parse to a null address and no longer test the range it is meant
        // for, possibly still passing.
        QVERIFY2(!parsed.isNull(), "the table's address does not parse");
        QCOMPARE(isPublicAddress(parsed), isPublic);
    }

    // What the web engine's requests are told, without any lookup.
    void requests_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<Verdict>("verdict");
        const auto allowed = Verdict::allowed;
        const auto refused = Verdict::refused;
        const auto unvetted = Verdict::unvetted;
        QTest::newRow("public IPv4") << u"http://8.8.8.8/"_qs << allowed;
        QTest::newRow("public IPv6") << u"https://[2606:4700:4700::1111]:8443/x"_qs << allowed;
        QTest::newRow("loopback") << u"http://127.0.0.1:5999/secret"_qs << refused;
        QTest::newRow("metadata service") << u"http://169.254.169.254/latest/"_qs << refused;
        QTest::newRow("private") << u"https://192.168.0.1/"_qs << refused;
        QTest::newRow("CGNAT") << u"http://100.100.100.200/"_qs << refused;
        QTest::newRow("unspecified") << u"http://0.0.0.0:5999/"_qs << refused;
        QTest::newRow("IPv6 loopback") << u"http://[::1]:5999/"_qs << refused;
        QTest::newRow("IPv4-mapped loopback") << u"http://[::ffff:127.0.0.1]:5999/"_qs << refused;
        QTest::newRow("unique local") << u"http://[fd00::1]/"_qs << refused;
        QTest::newRow("link-local IPv6") << u"http://[fe80::1]/"_qs << refused;
        QTest::newRow("WebSocket to loopback") << u"ws://127.0.0.1:5999/"_qs << refused;
        QTest::newRow("WebSocket to a public address") << u"wss://8.8.8.8/"_qs << allowed;
        QTest::newRow("localhost") << u"http://localhost:5999/"_qs << refused;
        // Neither capital letters nor the final dot of a fully qualified name may hide localhost.
        QTest::newRow("localhost, fully qualified") << u"http://LocalHost.:5999/"_qs << refused;
        QTest::newRow("a localhost subdomain") << u"http://a.b.localhost/"_qs << refused;
        // The X hosts are allowed by name, with no lookup before.
        QTest::newRow("X") << u"https://x.com/norvane_dev"_qs << allowed;
        QTest::newRow("X's media") << u"https://pbs.twimg.com/media/a.jpg"_qs << allowed;
        // The host ends in the letters of x.com but is not a subdomain, so a plain suffix match
        // would wrongly allow it. It is unvetted and not refused because its addresses are not
        // known yet.
        QTest::newRow("a look-alike of X") << u"https://evilx.com/"_qs << unvetted;
        QTest::newRow("a name not looked up") << u"https://example.org/"_qs << unvetted;
        QTest::newRow("a local file") << u"file:///etc/passwd"_qs << refused;
        // The address is public, so the scheme alone causes the refusal.
        QTest::newRow("another scheme") << u"ftp://8.8.8.8/"_qs << refused;
        // A data URL carries its content in itself, so there is no destination to judge.
        QTest::newRow("an inline document") << u"data:text/html,<p>a</p>"_qs << allowed;
        QTest::newRow("the page's own blob") << u"blob:https://x.com/1234"_qs << allowed;
        // The engine spells a host its own way; a host given as one number is loopback.
        QTest::newRow("decimal loopback") << u"http://2130706433:5999/"_qs << refused;
        QTest::newRow("hexadecimal loopback") << u"http://0x7f000001:5999/"_qs << refused;
        // In the short form the last number fills all the remaining bytes, so 127.1 is 127.0.0.1.
        QTest::newRow("short loopback") << u"http://127.1:5999/"_qs << refused;
        const QUrl x(appEnv().twitterApiBaseUrl());
        // These rows are added only in a local network build whose configured X host is not a
        // public address. Only there does the configured origin make a difference, since the
        // address alone would be refused.
        if (isLocalNetworkBuild() && !isPublicAddress(QHostAddress(x.host()))) {
            QUrl otherPort = x;
            otherPort.setPort(x.port() + 1);
            QUrl otherScheme = x;
            otherScheme.setScheme(u"https"_qs);
            QTest::newRow("the configured X")
                << x.resolved(QUrl(u"/norvane_dev"_qs)).toString() << allowed;
            // An origin is scheme, host and port together, so changing one of them is enough to
            // lose the exception.
            QTest::newRow("another port of X's host") << otherPort.toString() << refused;
            QTest::newRow("X's port in another scheme") << otherScheme.toString() << refused;
        }
    }
    void requests() {
        QFETCH(QString, url);
        QFETCH(Verdict, verdict);
        TaskAddressFence fence;
        // The fence is new for each row, so no earlier lookup can influence the verdict.
        QCOMPARE(fence.verdict(QUrl(url)), verdict);
    }

    void allowedOriginsAreExact() {
        TaskAddressFence fence;
        // The path plays no part, so /page is allowed. Another port, the ws scheme and the name
        // localhost each differ from this origin in one part and stay refused, even though
        // localhost usually means the same machine.
        fence.allowOrigin(QUrl(u"http://127.0.0.1:6001"_qs));
        QCOMPARE(fence.verdict(QUrl(u"http://127.0.0.1:6001/page"_qs)), Verdict::allowed);
        QCOMPARE(fence.verdict(QUrl(u"http://127.0.0.1:6002/page"_qs)), Verdict::refused);
        QCOMPARE(fence.verdict(QUrl(u"ws://127.0.0.1:6001/"_qs)), Verdict::refused);
        QCOMPARE(fence.verdict(QUrl(u"http://localhost:6001/"_qs)), Verdict::refused);
    }

    // Names are judged by what they resolve to; once looked up, the engine's requests
    // to them get the same answer.
    void namesByTheirAddresses() {
        TaskAddressFence fence;
        QCOMPARE(vetting(fence, u"http://127.0.0.1:5999/"_qs), u"refused"_qs);
        QCOMPARE(vetting(fence, u"http://localhost:5999/"_qs), u"refused"_qs);
        QCOMPARE(vetting(fence, u"http://8.8.8.8/"_qs), QString());
        // The .invalid domain is reserved and not meant to resolve, so the failure does not depend
        // on some real name staying unregistered.
        QCOMPARE(vetting(fence, u"http://name-that-does-not-exist.invalid/"_qs), u"lookup"_qs);
        // A failed lookup settles nothing: the name stays unvetted and is neither allowed nor
        // refused.
        QCOMPARE(fence.verdict(QUrl(u"http://name-that-does-not-exist.invalid/"_qs)),
                 Verdict::unvetted);

        // This machine's own name resolves to one of its own addresses.
        const QString own = QHostInfo::localHostName().toLower();
        const QHostInfo ownInfo = QHostInfo::fromName(own);
        // A single non-public address is enough, so the test expects a refusal even if the name
        // also has public ones.
        const bool ownIsLocal =
            !ownInfo.addresses().isEmpty() &&
            std::any_of(ownInfo.addresses().cbegin(), ownInfo.addresses().cend(),
                        [](const QHostAddress& a) { return !isPublicAddress(a); });
        if (!ownIsLocal) {
            QSKIP("this machine's name does not resolve to a local address");
        }
        const QString ownUrl = u"http://" % own % u":5999/";
        // The order shows what vetting changes: the name is unvetted before vet() and refused
        // after it, on the same fence and with the same URL.
        QCOMPARE(fence.verdict(QUrl(ownUrl)), Verdict::unvetted);
        QCOMPARE(vetting(fence, ownUrl), u"refused"_qs);
        QCOMPARE(fence.verdict(QUrl(ownUrl)), Verdict::refused);
        // The reason has to say what the name resolved to, and the full text is printed if it does
        // not.
        QVERIFY2(fence.refusal(QUrl(ownUrl)).contains(u" resolves to "),
                 qPrintable(fence.refusal(QUrl(ownUrl))));
    }
};

QTEST_GUILESS_MAIN(TaskAddressFenceTest)

#include "task_address_fence_test.moc"
