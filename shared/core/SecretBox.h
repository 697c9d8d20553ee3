#pragma once
// Keeps passwords protected at rest: AES-256-GCM with a random key that lives in the
// user's data folder ("secret.key", mode 0600). Protected texts look like "qenc1:<base64>".
// Callers store only what protect() returns and get the clear text back from reveal().

#include <QByteArray>
#include <QString>

namespace quorin {

class SecretBox
{
public:
    // Uses (and on first use creates) the key file in the data folder.
    SecretBox();
    // Uses the given key file; for tests.
    explicit SecretBox(const QString &keyFilePath);

    // Empty stays empty, so "no password" is visible without decrypting.
    QString protect(const QString &clearText) const;
    // Throws std::runtime_error when the text was not made by this key or was altered.
    QString reveal(const QString &protectedText) const;

    static bool isProtected(const QString &text);

private:
    QByteArray m_key;
};

} // namespace quorin
