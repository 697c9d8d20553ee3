#pragma once
// Keeps passwords protected at rest: AES-256-GCM with a random key that lives in the
// user's data folder ("secret.key", mode 0600). Protected texts look like "qenc1:<base64>".
// Callers store only what protect() returns and get the clear text back from reveal().
//
// The key file is read on first need (never for an empty text), not when the object is made.
// A missing key file is created only by protect() and only when the caller says so
// (MissingKey::Create): a new key
// makes every text protected with the old one unreadable for good, even when the old file
// comes back, so only a caller that knows no protected text exists may allow it.
//
// Throws:
//  - KeyFileError from protect() and reveal(): the key file is missing (and may not be
//    created), is not a regular file (a FIFO there fails at once instead of blocking), cannot
//    be read or created, or does not hold a key.
//  - std::runtime_error from reveal(): a text this key did not make, or an altered one.

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>
#include <string>

namespace quorin {

class KeyFileError : public std::runtime_error
{
public:
    enum class Problem { Missing, NotRegularFile, Unreadable, Damaged };
    KeyFileError(Problem problem, const std::string &what)
        : std::runtime_error(what), m_problem(problem)
    {}
    Problem problem() const { return m_problem; }

private:
    Problem m_problem;
};

class SecretBox
{
public:
    enum class MissingKey { Refuse, Create };

    // The data folder's key file.
    explicit SecretBox(MissingKey missing);
    SecretBox(const QString &keyFilePath, MissingKey missing);

    static QString DefaultKeyFile();

    // Empty stays empty, so "no password" is visible without decrypting.
    QString protect(const QString &clearText) const;
    QString reveal(const QString &protectedText) const;

    static bool isProtected(const QString &text);

private:
    const QByteArray &key(bool forProtecting) const;

    QString m_keyFile;
    MissingKey m_missing;
    mutable std::optional<QByteArray> m_key;
};

} // namespace quorin
