/*
 * Turns a node profile into passphrase-sealed bytes and back. Sealing derives a key from the
 * passphrase and a fresh salt, builds the clear header and encrypts the JSON body with that header
 * as associated data. Reading goes through one parser, which checks size, layout, checksum and
 * cost before a key is derived; opening then compares the key check, decrypts, and reads the JSON.
 * Faults in a file are thrown as Error with a Problem, other failures as NorvaneError. The write
 * order in seal() and the read order in parse() must stay the same, field by field.
 */
#include "feature/backup/node_profile_file.h"

#include "feature/app/data/store_keys.h"
#include "feature/backup/cookie_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>
#include <QtEndian>
#include <sodium.h>

namespace norvane::nodeProfileFile {

namespace {

constexpr char magic[] = "NORVNODE";
// The literal also has a terminating zero, so its array is 9 bytes long; only these 8 belong in
// the file.
constexpr qsizetype magicSize = 8;
constexpr quint16 formatVersion = 1;
constexpr quint8 kdfArgon2id13 = 1;
constexpr quint8 cipherXChaCha20Poly1305 = 1;
constexpr qsizetype saltSize = 16;
constexpr qsizetype nonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr qsizetype keySize = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr qsizetype tagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr qsizetype checkSize = 16;
constexpr qsizetype principalLimit = 100;
// What a reader is willing to spend on a file it was handed: a hostile file must not
// ask for unbounded memory or time.
constexpr quint32 maximumPasses = 10;
// In KiB, so this is 1 GiB.
constexpr quint32 maximumMemoryKiB = 1024 * 1024;
constexpr qsizetype cookieLimit = 500;
// Hashed under the derived key to make the key check. Changing this text would make existing files
// report a wrong passphrase even when the right one is given.
const QByteArray keyCheckLabel = QByteArrayLiteral("norvane node profile key check");

// sodium_init() returns 1 when the library is already running, so calling this at each entry point
// is fine and only a negative result is a failure.
void ensureSodium() {
    if (sodium_init() < 0) {
        throw NorvaneError(QStringLiteral("The cryptography library could not start"));
    }
}

[[noreturn]] void fail(Problem problem, const QString& message) {
    throw Error(problem, message);
}

// Reads the file front to back; running past its end is a truncated file.
class Reader {
public:
    // Keeps a reference, so the bytes must outlive the reader.
    explicit Reader(const QByteArray& bytes)
        : _bytes(bytes) {}

    QByteArray take(qsizetype size) {
        // Compares with what is left instead of adding to the position, so a huge size cannot
        // overflow. With 10 bytes and the position at 8, take(4) finds 2 left and fails.
        if (size < 0 || _bytes.size() - _at < size) {
            fail(Problem::truncated, QStringLiteral("The node profile file is cut short"));
        }
        const QByteArray part = _bytes.mid(_at, size);
        _at += size;
        return part;
    }
    template <typename T> T number() {
        const QByteArray part = take(sizeof(T));
        return qFromBigEndian<T>(part.constData());
    }
    qsizetype position() const { return _at; }
    bool atEnd() const { return _at == _bytes.size(); }

private:
    const QByteArray& _bytes;
    qsizetype _at = 0;
};

// The width of T decides how many bytes go into the file. That is why callers spell it out, as in
// append<quint16>, and why each must match the number<T>() call in parse().
template <typename T> void append(QByteArray& out, T value) {
    char bytes[sizeof(T)];
    qToBigEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

// Without a key this is the header checksum, with one it is the key check. Both are checkSize
// bytes long, so the parser can read them as fixed fields.
QByteArray blake2b(const QByteArray& data, const QByteArray& key = {}) {
    QByteArray out(checkSize, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), checkSize,
                       reinterpret_cast<const unsigned char*>(data.constData()),
                       static_cast<unsigned long long>(data.size()),
                       key.isEmpty() ? nullptr
                                     : reinterpret_cast<const unsigned char*>(key.constData()),
                       static_cast<size_t>(key.size()));
    return out;
}

// The sizes are compared first because sodium_memcmp reads the same length from both sides. Its
// running time does not depend on where the bytes differ.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    return a.size() == b.size() &&
           sodium_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

// The derived key, wiped when it goes.
class DerivedKey {
public:
    DerivedKey(const QByteArray& passphrase, const QByteArray& salt, KdfCost cost)
        : _key(keySize, Qt::Uninitialized) {
        // Argon2id takes its memory in bytes: 262144 KiB become 268435456. The salt must be
        // saltSize bytes long, as the function reads a fixed length without being told it.
        if (crypto_pwhash(
                reinterpret_cast<unsigned char*>(_key.data()), keySize, passphrase.constData(),
                static_cast<unsigned long long>(passphrase.size()),
                reinterpret_cast<const unsigned char*>(salt.constData()), cost.passes,
                static_cast<size_t>(cost.memoryKiB) * 1024, crypto_pwhash_ALG_ARGON2ID13) != 0) {
            throw NorvaneError(
                QStringLiteral(
                    "Not enough memory to derive the key of the node profile (%1 MiB are needed)")
                    .arg(cost.memoryKiB / 1024));
        }
    }
    ~DerivedKey() { sodium_memzero(_key.data(), static_cast<size_t>(_key.size())); }
    // QByteArray shares its buffer between copies. With a second owner, the non-const data() in
    // the destructor would detach and wipe a new buffer, leaving the real key in memory. For the
    // same reason, callers of bytes() should not keep a copy.
    DerivedKey(const DerivedKey&) = delete;
    DerivedKey& operator=(const DerivedKey&) = delete;

    const QByteArray& bytes() const { return _key; }
    const unsigned char* data() const {
        return reinterpret_cast<const unsigned char*>(_key.constData());
    }

private:
    QByteArray _key;
};

// Groups of one to five lowercase letters or digits, joined by single dashes: "abcde-12" passes,
// while "abcdef", "ab--cd" and an empty text do not. Such text is plain ASCII, so the Latin-1
// conversions in seal() and parse() lose nothing.
bool isPrincipalText(const QString& text) {
    static const QRegularExpression shape(QStringLiteral("^[a-z0-9]{1,5}(-[a-z0-9]{1,5})*$"));
    return text.size() <= principalLimit && shape.match(text).hasMatch();
}

// Used for writing as well as reading, so seal() cannot produce a file whose cost parse() would
// refuse. The memory is widened to 64 bits before the multiplication: 4194304 KiB times 1024 would
// wrap to 0 in 32 bits.
void checkCost(KdfCost cost) {
    if (cost.passes < crypto_pwhash_OPSLIMIT_MIN || cost.passes > maximumPasses ||
        static_cast<quint64>(cost.memoryKiB) * 1024 < crypto_pwhash_MEMLIMIT_MIN ||
        cost.memoryKiB > maximumMemoryKiB) {
        fail(Problem::badParameters,
             QStringLiteral("The node profile file asks for a key derivation of %1 passes over "
                            "%2 KiB, outside what this program accepts")
                 .arg(cost.passes)
                 .arg(cost.memoryKiB));
    }
}

// The creation time is left out here because it travels in the header; open() takes it and the
// principal from there.
QByteArray bodyOf(const NodeProfile& profile) {
    QJsonObject store;
    for (auto it = profile.storeValues.cbegin(); it != profile.storeValues.cend(); ++it) {
        store.insert(it.key(), it.value());
    }
    QJsonArray cookies;
    for (const QNetworkCookie& cookie : profile.xCookies) {
        cookies.append(cookieToJson(cookie));
    }
    return QJsonDocument(
               QJsonObject{{QStringLiteral("store"), store}, {QStringLiteral("xCookies"), cookies}})
        .toJson(QJsonDocument::Compact);
}

[[noreturn]] void badContent(const QString& what) {
    fail(Problem::badContent, u"The node profile file opened, but " + what);
}

// Fills the profile as it goes, so after a throw it may be half filled and must be dropped, as
// open() does.
void readBody(const QByteArray& body, NodeProfile& profile) {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // Also catches text that is not JSON, since a failed parse gives a null document.
    if (!document.isObject()) {
        badContent(QStringLiteral("its content is not a profile"));
    }
    const QJsonObject root = document.object();
    const QJsonValue store = root.value(QStringLiteral("store"));
    const QJsonValue cookies = root.value(QStringLiteral("xCookies"));
    if (!store.isObject() || !cookies.isArray()) {
        badContent(QStringLiteral("it holds no identity"));
    }
    const QJsonObject values = store.toObject();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (!it.value().isString()) {
            badContent(QStringLiteral("a stored value is not a text"));
        }
        profile.storeValues.insert(it.key(), it.value().toString());
    }
    const QJsonArray cookieList = cookies.toArray();
    if (cookieList.size() > cookieLimit) {
        badContent(QStringLiteral("it holds too many cookies"));
    }
    for (const QJsonValue& value : cookieList) {
        // One unreadable cookie refuses the whole profile. A value that is not an object becomes
        // an empty object here, which has no name and is refused as well.
        const std::optional<QNetworkCookie> cookie = cookieFromJson(value.toObject());
        if (!value.isObject() || !cookie) {
            badContent(QStringLiteral("a cookie is not readable"));
        }
        profile.xCookies.append(*cookie);
    }
}

// The pieces of a file that open() needs after parsing. The associated data is the exact header
// bytes, and the sealed part still includes its tag.
struct Parsed {
    Header header;
    QByteArray salt;
    QByteArray nonce;
    QByteArray keyCheck;
    QByteArray associatedData;
    QByteArray sealed;
};

// Takes the fields strictly in file order. Until the checksum has been compared, the values read
// may be damaged, so apart from the version and the principal's length they are judged only
// afterwards.
Parsed parse(const QByteArray& file) {
    if (file.size() > maximumFileSize) {
        fail(Problem::tooLarge, QStringLiteral("The file is too large to be a node profile"));
    }
    if (!file.startsWith(QByteArray(magic, magicSize))) {
        fail(Problem::notAProfile, QStringLiteral("This is not a node profile file"));
    }
    Reader reader(file);
    reader.take(magicSize);
    Parsed parsed;
    parsed.header.version = reader.number<quint16>();
    // Must come before the remaining fields, because their layout is known for this version only.
    if (parsed.header.version != formatVersion) {
        fail(Problem::unknownVersion,
             QStringLiteral("The node profile file has format %1; this program reads format %2 "
                            "(a newer version may read it)")
                 .arg(parsed.header.version)
                 .arg(formatVersion));
    }
    const auto kdf = reader.number<quint8>();
    const auto cipher = reader.number<quint8>();
    parsed.header.cost.passes = reader.number<quint32>();
    parsed.header.cost.memoryKiB = reader.number<quint32>();
    parsed.salt = reader.take(saltSize);
    parsed.nonce = reader.take(nonceSize);
    const auto created = reader.number<qint64>();
    const auto principalSize = reader.number<quint16>();
    // The length is needed to find the checksum, so it has to be bounded before the checksum can
    // vouch for it.
    if (principalSize > principalLimit) {
        fail(Problem::damagedHeader, QStringLiteral("The node profile file's header is damaged"));
    }
    const QByteArray principal = reader.take(principalSize);
    parsed.keyCheck = reader.take(checkSize);
    // The checksum covers everything up to here. With a 63-character principal, the fixed fields
    // take 70 bytes, the principal ends at 133 and the key check at 149, so the checksum fills
    // bytes 149 to 164.
    const qsizetype checked = reader.position();
    const QByteArray checksum = reader.take(checkSize);
    if (!sameBytes(checksum, blake2b(file.left(checked)))) {
        fail(Problem::damagedHeader, QStringLiteral("The node profile file's header is damaged"));
    }
    // Known only once the header is whole: a changed byte is damage, not a strange choice.
    if (kdf != kdfArgon2id13 || cipher != cipherXChaCha20Poly1305) {
        fail(Problem::badParameters,
             QStringLiteral("The node profile file uses a key derivation or cipher this program "
                            "does not know"));
    }
    // Has to happen before a key is derived, since open() passes these numbers straight to
    // Argon2id.
    checkCost(parsed.header.cost);
    parsed.header.principal = QString::fromLatin1(principal);
    if (!isPrincipalText(parsed.header.principal)) {
        fail(Problem::damagedHeader, QStringLiteral("The node profile file names no principal"));
    }
    parsed.header.createdAt = QDateTime::fromSecsSinceEpoch(created, Qt::UTC);
    const auto sealedSize = reader.number<quint32>();
    // Takes in the sealed length, which the checksum does not cover. A changed length that still
    // matches the file's end is therefore caught by the cipher's tag.
    parsed.associatedData = file.left(reader.position());
    // Exactly 16 would be an empty body with its tag. Anything less would give open() a negative
    // body size.
    if (sealedSize < tagSize) {
        fail(Problem::damagedBody, QStringLiteral("The node profile file is damaged"));
    }
    parsed.sealed = reader.take(static_cast<qsizetype>(sealedSize));
    if (!reader.atEnd()) {
        fail(Problem::damagedBody,
             QStringLiteral("The node profile file has bytes after its end: it is damaged"));
    }
    return parsed;
}

} // namespace

// libsodium gives the memory limit in bytes while the file stores KiB: 268435456 / 1024 = 262144.
KdfCost moderateCost() {
    return {static_cast<quint32>(crypto_pwhash_OPSLIMIT_MODERATE),
            static_cast<quint32>(crypto_pwhash_MEMLIMIT_MODERATE / 1024)};
}

QByteArray seal(const NodeProfile& profile, const QByteArray& passphrase, KdfCost cost) {
    ensureSodium();
    // Cost and principal are checked before the slow derivation, so bad arguments fail at once.
    checkCost(cost);
    if (!isPrincipalText(profile.principal)) {
        throw NorvaneError(QStringLiteral("The node has no principal to back up"));
    }
    // New random salt and nonce for each file, so sealing the same profile twice gives different
    // bytes. Reusing a nonce under the same key would break the cipher's protection.
    QByteArray salt(saltSize, Qt::Uninitialized);
    QByteArray nonce(nonceSize, Qt::Uninitialized);
    randombytes_buf(salt.data(), saltSize);
    randombytes_buf(nonce.data(), nonceSize);
    const DerivedKey key(passphrase, salt, cost);

    QByteArray body = bodyOf(profile);
    QByteArray header(magic, magicSize);
    append<quint16>(header, formatVersion);
    append<quint8>(header, kdfArgon2id13);
    append<quint8>(header, cipherXChaCha20Poly1305);
    append<quint32>(header, cost.passes);
    append<quint32>(header, cost.memoryKiB);
    header += salt;
    header += nonce;
    // Whole seconds only: a time with milliseconds comes back from open() without them, so the
    // profiles may not compare equal.
    append<qint64>(header, profile.createdAt.toSecsSinceEpoch());
    const QByteArray principal = profile.principal.toLatin1();
    append<quint16>(header, static_cast<quint16>(principal.size()));
    header += principal;
    header += blake2b(keyCheckLabel, key.bytes());
    // Goes after the key check, because the checksum covers it, and before the sealed length,
    // which parse() reads after the checksum.
    header += blake2b(header);
    // The length includes the tag: a 1000-byte body is written as 1016. It must be in the header
    // before encryption starts, as the whole header is associated data.
    append<quint32>(header, static_cast<quint32>(body.size() + tagSize));

    QByteArray sealed(body.size() + tagSize, Qt::Uninitialized);
    unsigned long long sealedSize = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        reinterpret_cast<unsigned char*>(sealed.data()), &sealedSize,
        reinterpret_cast<const unsigned char*>(body.constData()),
        static_cast<unsigned long long>(body.size()),
        reinterpret_cast<const unsigned char*>(header.constData()),
        static_cast<unsigned long long>(header.size()), nullptr,
        reinterpret_cast<const unsigned char*>(nonce.constData()), key.data());
    sodium_memzero(body.data(), static_cast<size_t>(body.size()));
    return header + sealed;
}

// Needs no key, but still parses the whole file, so a cut or overlong body is reported here
// already. The header is bound to the passphrase only in open().
Header readHeader(const QByteArray& file) {
    ensureSodium();
    return parse(file).header;
}

NodeProfile open(const QByteArray& file, const QByteArray& passphrase) {
    ensureSodium();
    const Parsed parsed = parse(file);
    const DerivedKey key(passphrase, parsed.salt, parsed.header.cost);
    // Compared before decrypting, so that a wrong passphrase is not reported as a damaged body.
    if (!sameBytes(parsed.keyCheck, blake2b(keyCheckLabel, key.bytes()))) {
        fail(Problem::wrongPassphrase, QStringLiteral("The passphrase does not open this node "
                                                      "profile"));
    }
    QByteArray body(parsed.sealed.size() - tagSize, Qt::Uninitialized);
    unsigned long long bodySize = 0;
    // Succeeds only if the header bytes, nonce, key and sealed part are the ones used in sealing.
    // On failure the body buffer holds nothing usable.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(body.data()), &bodySize, nullptr,
            reinterpret_cast<const unsigned char*>(parsed.sealed.constData()),
            static_cast<unsigned long long>(parsed.sealed.size()),
            reinterpret_cast<const unsigned char*>(parsed.associatedData.constData()),
            static_cast<unsigned long long>(parsed.associatedData.size()),
            reinterpret_cast<const unsigned char*>(parsed.nonce.constData()), key.data()) != 0) {
        fail(Problem::damagedBody, QStringLiteral("The node profile file is damaged: its sealed "
                                                  "part does not match"));
    }
    NodeProfile profile;
    // The decryption above has authenticated the header, so its principal and time can be used.
    profile.principal = parsed.header.principal;
    profile.createdAt = parsed.header.createdAt;
    try {
        readBody(body, profile);
        const QString storedPrincipal = profile.storeValues.value(storeKeys::principalId);
        // A profile without a stored principal passes; one that names a different node than the
        // header is refused.
        if (!storedPrincipal.isEmpty() && storedPrincipal != profile.principal) {
            badContent(QStringLiteral("its identity is not the principal its header names"));
        }
    } catch (...) {
        // The decrypted body holds key material, so it is wiped on this path as well as after
        // success.
        sodium_memzero(body.data(), static_cast<size_t>(body.size()));
        throw;
    }
    sodium_memzero(body.data(), static_cast<size_t>(body.size()));
    return profile;
}

} // namespace norvane::nodeProfileFile
