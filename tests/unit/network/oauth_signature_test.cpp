// The OAuth 1.0a signer of the X account link: X's own worked example, the client's
// percent-encoding, the parameter order and header form of each step, and the reading
// of the form-encoded token answers.
#include "feature/app/services/form_answer.h"
#include "feature/app/services/percent_encoding.h"
#include "feature/app/services/signature.h"
#include "feature/app/services/twitter_service.h"

#include <QTest>

using namespace norvane;

namespace {

// X's "Creating a signature" page (developer.twitter.com, OAuth 1.0a): a POST to
// statuses/update.json with the body parameter "status" and the query parameter
// "include_entities", signed with these keys.
const QString docUrl = QStringLiteral("https://api.twitter.com/1.1/statuses/update.json"
                                      "?include_entities=true");
const QString docConsumerSecret = QStringLiteral("kAcSOqF21Fu85e7zjz7ZN2U4ZRhfV3WpwPAoE3Z7kBw");
const QString docTokenSecret = QStringLiteral("LswwdoUaIvS8ltyTt5jkRh4J50vUPVVHtR2YPi5kE");
const QString docBaseString = QStringLiteral(
    "POST&https%3A%2F%2Fapi.twitter.com%2F1.1%2Fstatuses%2Fupdate.json&include_entities%3Dtrue%"
    "26oauth_consumer_key%3Dxvz1evFS4wEEPTGEFPHBog%26oauth_nonce%"
    "3DkYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg%26oauth_signature_method%3DHMAC-SHA1%26oauth_"
    "timestamp%3D1318622958%26oauth_token%3D370773112-GmHxMAgYyLbNEtIKZeRNFsMKPR9EyMZeS9weJAEb%"
    "26oauth_version%3D1.0%26status%3DHello%2520Ladies%2520%252B%2520Gentlemen%252C%2520a%"
    "2520signed%2520OAuth%2520request%2521");
const QString docSigningKey = QStringLiteral(
    "kAcSOqF21Fu85e7zjz7ZN2U4ZRhfV3WpwPAoE3Z7kBw&LswwdoUaIvS8ltyTt5jkRh4J50vUPVVHtR2YPi5kE");
const QString docSignature = QStringLiteral("hCtSmYh+iHYCEqBWrE7C7hYmtUk=");

OAuthParams docParams() {
    return {
        {QStringLiteral("status"),
         QStringLiteral("Hello Ladies + Gentlemen, a signed OAuth request!")},
        {QStringLiteral("oauth_consumer_key"), QStringLiteral("xvz1evFS4wEEPTGEFPHBog")},
        {QStringLiteral("oauth_nonce"),
         QStringLiteral("kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg")},
        {QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1")},
        {QStringLiteral("oauth_timestamp"), QStringLiteral("1318622958")},
        {QStringLiteral("oauth_token"),
         QStringLiteral("370773112-GmHxMAgYyLbNEtIKZeRNFsMKPR9EyMZeS9weJAEb")},
        {QStringLiteral("oauth_version"), QStringLiteral("1.0")},
    };
}

// The value of one entry of an "OAuth ..." header.
QString headerEntry(const QString& header, const QString& key) {
    const QString marker = key + u"=\"";
    const qsizetype start = header.indexOf(marker);
    if (start < 0) {
        return u"<absent>"_qs;
    }
    const qsizetype valueStart = start + marker.size();
    return header.mid(valueStart, header.indexOf(u'"', valueStart) - valueStart);
}

using Map = QHash<QString, QString>;

} // namespace

class OAuthSignatureTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void xWorkedExample() {
        // The HMAC step reproduces the documented signature from the documented base
        // string and key.
        QCOMPARE(Signature::hmacSha1Base64(docSigningKey, docBaseString), docSignature);

        // Our signer over the same inputs. The body parameter "status" goes into the
        // parameter map (the client's requests have no body, so the signer takes every
        // signed parameter from the map). The one difference is the client's
        // percent-encoding, which keeps "!" as it is: "request!" is encoded once as
        // "request!" instead of "request%21", so the base string ends in "request!" where
        // the documentation has "request%2521", and the signature differs accordingly.
        const Signature signature(docUrl, u"post"_qs, docParams(), docConsumerSecret,
                                  docTokenSecret);
        QCOMPARE(signature.getSignatureKey(), docSigningKey);
        QString expectedBase = docBaseString;
        expectedBase.replace(u"request%2521"_qs, u"request!"_qs);
        QCOMPARE(signature.signatureDate(), expectedBase);
        // HMAC-SHA1 of that base string with the documented key (Python's hmac module).
        QCOMPARE(signature.signatureHmacSha1(), u"1Ihv0FdxR4wzz3ltZ9LKORkSodo="_qs);

        // Where the deviation does not apply, the documented signature comes out whole.
        OAuthParams withoutBang = docParams();
        withoutBang[0].second = u"Hello Ladies + Gentlemen, a signed OAuth request"_qs;
        const Signature plain(docUrl, u"POST"_qs, withoutBang, docConsumerSecret, docTokenSecret);
        QString plainBase = docBaseString;
        plainBase.replace(u"%2520request%2521"_qs, u"%2520request"_qs);
        QCOMPARE(plain.signatureDate(), plainBase);
        QCOMPARE(plain.signatureHmacSha1(), Signature::hmacSha1Base64(docSigningKey, plainBase));
    }

    void percentEncoding_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("unreserved") << u"AZaz09-_.~"_qs << u"AZaz09-_.~"_qs;
        QTest::newRow("kept unlike RFC 5849") << u"!*'()"_qs << u"!*'()"_qs;
        QTest::newRow("space and plus") << u"a b+c"_qs << u"a%20b%2Bc"_qs;
        QTest::newRow("callback") << u"norvanenetwork://nodeapp"_qs
                                  << u"norvanenetwork%3A%2F%2Fnodeapp"_qs;
        QTest::newRow("reserved") << u"&=%/?#,"_qs << u"%26%3D%25%2F%3F%23%2C"_qs;
        QTest::newRow("utf-8") << u"\u00e9\u2603"_qs << u"%C3%A9%E2%98%83"_qs;
        QTest::newRow("empty") << QString() << QString();
    }

    void percentEncoding() {
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        QCOMPARE(percentEncode(text), encoded);
    }

    void baseAddressDropsQueryAndDefaultPorts_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("base");
        QTest::newRow("https default") << u"https://API.X.com:443/oauth/request_token?a=1"_qs
                                       << u"https://api.x.com/oauth/request_token"_qs;
        QTest::newRow("http default") << u"http://127.0.0.1:80/p"_qs << u"http://127.0.0.1/p"_qs;
        QTest::newRow("other port") << u"http://127.0.0.1:4946/1.1/a.json?include_email=true"_qs
                                    << u"http://127.0.0.1:4946/1.1/a.json"_qs;
    }

    void baseAddressDropsQueryAndDefaultPorts() {
        QFETCH(QString, url);
        QFETCH(QString, base);
        QCOMPARE(Signature::baseAddress(QUrl(url)), base);
    }

    void requestTokenHeader() {
        TwitterService service(nullptr, {u"consumerKey25"_qs, u"consumer-secret"_qs});
        service.setClock([] { return qint64(1318622958123); });
        OAuthParams params = service.requestHeader({}, {}, u"norvanenetwork://nodeapp"_qs);
        QStringList keys;
        for (const auto& [key, value] : params) {
            keys.append(key);
        }
        QCOMPARE(keys, (QStringList{u"oauth_consumer_key"_qs, u"oauth_token"_qs,
                                    u"oauth_signature_method"_qs, u"oauth_timestamp"_qs,
                                    u"oauth_nonce"_qs, u"oauth_version"_qs, u"oauth_callback"_qs}));
        params.append({u"oauth_signature"_qs, u"a+b/c="_qs});
        const QString header = TwitterService::generateAuthHeader(params);
        QCOMPARE(header, u"OAuth oauth_consumer_key=\"consumerKey25\", oauth_token=\"\", "
                         u"oauth_signature_method=\"HMAC-SHA1\", oauth_timestamp=\"1318622958\", "
                         u"oauth_nonce=\"1318622958123\", oauth_version=\"1.0\", "
                         u"oauth_callback=\"norvanenetwork%3A%2F%2Fnodeapp\", "
                         u"oauth_signature=\"a%2Bb%2Fc%3D\""_qs);
        QCOMPARE(headerEntry(header, u"oauth_token"_qs), QString());

        // The access-token step carries the token and the verifier, no callback.
        const OAuthParams access = service.requestHeader(u"req-token"_qs, u"verifier"_qs);
        QCOMPARE(access.size(), 7);
        QCOMPARE(access[1], (std::pair{u"oauth_token"_qs, u"req-token"_qs}));
        QCOMPARE(access[6], (std::pair{u"oauth_verifier"_qs, u"verifier"_qs}));
    }

    void profileBaseStringSignsTheQuery() {
        TwitterService service(nullptr, {u"ck"_qs, u"cs"_qs});
        service.setClock([] { return qint64(1700000000999); });
        const Signature signature(
            u"http://127.0.0.1:4946/1.1/account/verify_credentials.json?include_email=true"_qs,
            u"GET"_qs, service.requestHeader(u"access-token"_qs), u"cs"_qs, u"access secret"_qs);
        QCOMPARE(signature.signatureDate(),
                 u"GET&http%3A%2F%2F127.0.0.1%3A4946%2F1.1%2Faccount%2Fverify_credentials.json&"
                 u"include_email%3Dtrue%26oauth_consumer_key%3Dck%26oauth_nonce%3D1700000000999%"
                 u"26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1700000000%26oauth_"
                 u"token%3Daccess-token%26oauth_version%3D1.0"_qs);
        QCOMPARE(signature.getSignatureKey(), u"cs&access%20secret"_qs);
        // The request-token step signs with an empty token secret: a trailing "&".
        QCOMPARE(Signature(u"http://x/"_qs, u"POST"_qs, {}, u"cs"_qs, {}).getSignatureKey(),
                 u"cs&"_qs);
    }

    void aNameMetTwiceKeepsItsLastValue() {
        const auto encoded = Signature::encodeParams(
            QUrl(u"http://x/p?b=query&a=%2F"_qs), {{u"b"_qs, u"param"_qs}, {u"c d"_qs, u"1"_qs}});
        QCOMPARE(encoded.keys(), (QStringList{u"a"_qs, u"b"_qs, u"c%20d"_qs}));
        QCOMPARE(encoded.value(u"b"_qs), u"query"_qs);
        // Query values are decoded once, then encoded again.
        QCOMPARE(encoded.value(u"a"_qs), u"%2F"_qs);
    }

    void linkedAccountFromTheAnswers() {
        const QJsonObject profile{{u"name"_qs, u"Ada"_qs},
                                  {u"profile_image_url_https"_qs, u"https://x/a.png"_qs}};
        const TwitterEntity entity =
            TwitterService::twitterEntityFrom({{u"oauth_token"_qs, u"t"_qs},
                                               {u"oauth_token_secret"_qs, u"s"_qs},
                                               {u"user_id"_qs, u"1234567890123456789"_qs},
                                               {u"screen_name"_qs, u"ada"_qs}},
                                              profile);
        QCOMPARE(entity.userId, 1234567890123456789LL);
        QCOMPARE(entity.userName, u"Ada"_qs);
        QCOMPARE(entity.screenName, u"ada"_qs);
        QCOMPARE(entity.thumbnail, u"https://x/a.png"_qs);
        // Missing members become empty texts or 0.
        const TwitterEntity sparse = TwitterService::twitterEntityFrom({}, {});
        QCOMPARE(sparse.userId, 0);
        QVERIFY(sparse.authToken.isEmpty() && sparse.userName.isEmpty() &&
                sparse.thumbnail.isEmpty());
        QCOMPARE(TwitterService::twitterEntityFrom({{u"user_id"_qs, u"12x"_qs}}, {}).userId, 0);
        // A profile member that is not text fails the step.
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 TwitterService::twitterEntityFrom({}, {{u"name"_qs, 7}}));
    }

    void formAnswers_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<Map>("answer");
        QTest::newRow("token answer")
            << u"oauth_token=abc&oauth_token_secret=d%2Be&oauth_callback_confirmed=true"_qs
            << Map{{u"oauth_token"_qs, u"abc"_qs},
                   {u"oauth_token_secret"_qs, u"d+e"_qs},
                   {u"oauth_callback_confirmed"_qs, u"true"_qs}};
        QTest::newRow("plus is a space")
            << u"screen_name=a+b"_qs << Map{{u"screen_name"_qs, u"a b"_qs}};
        QTest::newRow("utf-8 escapes") << u"name=%C3%A9"_qs << Map{{u"name"_qs, u"\u00e9"_qs}};
        QTest::newRow("no equals sign")
            << u"flag&x=1"_qs << Map{{u"flag"_qs, QString()}, {u"x"_qs, u"1"_qs}};
        QTest::newRow("empty key skipped") << u"=v&&k=1=2"_qs << Map{{u"k"_qs, u"1=2"_qs}};
        QTest::newRow("last wins") << u"a=1&a=2"_qs << Map{{u"a"_qs, u"2"_qs}};
        QTest::newRow("empty") << QString() << Map{};
    }

    void formAnswers() {
        QFETCH(QString, body);
        QFETCH(Map, answer);
        QCOMPARE(parseFormAnswer(body), answer);
    }

    void malformedFormAnswersAreRefused_data() {
        QTest::addColumn<QString>("body");
        QTest::newRow("short escape") << u"a=%2"_qs;
        QTest::newRow("not hex") << u"a=%G1"_qs;
        QTest::newRow("not utf-8") << u"a=%C3"_qs;
        QTest::newRow("in a key") << u"%ZZ=1"_qs;
    }

    void malformedFormAnswersAreRefused() {
        QFETCH(QString, body);
        QVERIFY_THROWS_EXCEPTION(std::exception, parseFormAnswer(body));
    }
};

QTEST_GUILESS_MAIN(OAuthSignatureTest)
#include "oauth_signature_test.moc"
