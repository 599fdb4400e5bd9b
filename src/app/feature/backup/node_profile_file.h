#pragma once

#include "core/error/norvane_error.h"
#include "feature/backup/node_profile.h"
#include "norvane_app_export.h"

#include <QByteArray>
#include <QString>

// The node profile file (".norvane-node"): a clear header, then the profile sealed with a
// key derived from a passphrase. Big-endian numbers:
//   magic "NORVNODE" (8) · format version (2) · KDF id (1, 1 = Argon2id 1.3) ·
//   cipher id (1, 1 = XChaCha20-Poly1305) · KDF passes (4) · KDF memory in KiB (4) ·
//   salt (16) · nonce (24) · creation time, Unix seconds (8) · principal length (2) ·
//   principal (text) · key check (16) · header checksum (16) · sealed length (4) ·
//   sealed body (JSON, with its 16-byte tag)
// The whole header, up to and with the sealed length, is the cipher's associated data. The
// header checksum (BLAKE2b of what precedes it) tells a damaged header from a wrong
// passphrase; the key check (BLAKE2b keyed with the derived key) tells a wrong passphrase
// from a damaged body. Neither helps a guesser: each costs one key derivation, as the tag
// does.
namespace norvane::nodeProfileFile {

enum class Problem {
    notAProfile,     // not a node profile file at all
    tooLarge,        // over the size any profile can have
    truncated,       // cut short
    unknownVersion,  // a format this program does not know
    badParameters,   // KDF or cipher unknown, or their parameters out of range
    damagedHeader,   // the clear header changed
    wrongPassphrase, // the passphrase does not open it
    damagedBody,     // the sealed part changed
    badContent,      // opened, but what it holds is not a profile
};

class NORVANE_APP_EXPORT Error : public NorvaneError {
public:
    Error(Problem problem, const QString& message)
        : NorvaneError(message)
        , _problem(problem) {}
    Problem problem() const { return _problem; }

private:
    Problem _problem;
};

// The cost of the key derivation. Files are written with `moderate` (libsodium's
// MODERATE: 3 passes over 256 MiB); what a file names is read back as it is, within
// the bounds a reader accepts.
struct KdfCost {
    quint32 passes;
    quint32 memoryKiB;

    bool operator==(const KdfCost&) const = default;
};
NORVANE_APP_EXPORT KdfCost moderateCost();

// What the clear header says, readable without the passphrase.
struct Header {
    int version = 0;
    KdfCost cost{};
    QString principal;
    QDateTime createdAt;
};

// A file is at most this large: keys, tokens and a few dozen cookies take far less.
constexpr qsizetype maximumFileSize = 1 << 20;
constexpr char fileSuffix[] = ".norvane-node";

// Seals `profile` (its principal and creation time go into the header). Blocking: the key
// derivation takes about a second at the moderate cost; run it off the UI thread.
NORVANE_APP_EXPORT QByteArray seal(const NodeProfile& profile, const QByteArray& passphrase,
                                   KdfCost cost = moderateCost());

// The header alone; throws Error.
NORVANE_APP_EXPORT Header readHeader(const QByteArray& file);

// Opens a file; throws Error saying what is wrong. Blocking, as seal().
NORVANE_APP_EXPORT NodeProfile open(const QByteArray& file, const QByteArray& passphrase);

} // namespace norvane::nodeProfileFile
