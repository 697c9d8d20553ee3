#include "core/SecretBox.h"

#include "core/QuorinPaths.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>

namespace quorin {

namespace {

constexpr int KeySize = 32;
constexpr int NonceSize = 12;
constexpr int TagSize = 16;
const QString Prefix = QStringLiteral("qenc1:");

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), count) != 1)
        throw std::runtime_error("The system's random source failed.");
    return bytes;
}

QByteArray readKey(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Cannot read the key file " + path.toStdString());
    const QByteArray key = file.readAll();
    if (key.size() != KeySize)
        throw std::runtime_error("The key file " + path.toStdString() + " is damaged.");
    return key;
}

// Creates the key file exclusively so that two programs starting at once agree on one key.
QByteArray loadOrCreateKey(const QString &path)
{
    if (QFile::exists(path))
        return readKey(path);
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) {
            // Another program is writing it right now; give it a moment to finish.
            for (int i = 0; i < 50; ++i) {
                QFile probe(path);
                if (probe.size() == KeySize)
                    return readKey(path);
                ::usleep(10000);
            }
            return readKey(path);
        }
        throw std::runtime_error("Cannot create the key file " + path.toStdString());
    }
    const QByteArray key = randomBytes(KeySize);
    const bool ok = ::write(fd, key.constData(), KeySize) == KeySize && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
        QFile::remove(path);
        throw std::runtime_error("Cannot write the key file " + path.toStdString());
    }
    return key;
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherCtx newContext()
{
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx)
        throw std::runtime_error("Out of memory for the cipher.");
    return ctx;
}

auto *ucast(const char *p) { return reinterpret_cast<const unsigned char *>(p); }
auto *ucast(char *p) { return reinterpret_cast<unsigned char *>(p); }

} // namespace

SecretBox::SecretBox()
    : SecretBox(QuorinPaths::dataPath(QStringLiteral("secret.key")))
{
}

SecretBox::SecretBox(const QString &keyFilePath)
    : m_key(loadOrCreateKey(keyFilePath))
{
}

bool SecretBox::isProtected(const QString &text)
{
    return text.startsWith(Prefix);
}

QString SecretBox::protect(const QString &clearText) const
{
    if (clearText.isEmpty())
        return {};
    const QByteArray plain = clearText.toUtf8();
    const QByteArray nonce = randomBytes(NonceSize);
    QByteArray out(plain.size(), Qt::Uninitialized);
    QByteArray tag(TagSize, Qt::Uninitialized);
    auto ctx = newContext();
    int len = 0;
    int finalLen = 0;
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, ucast(m_key.constData()), ucast(nonce.constData())) != 1
        || EVP_EncryptUpdate(ctx.get(), ucast(out.data()), &len, ucast(plain.constData()), int(plain.size())) != 1
        || EVP_EncryptFinal_ex(ctx.get(), ucast(out.data()) + len, &finalLen) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TagSize, tag.data()) != 1)
        throw std::runtime_error("Encrypting a password failed.");
    return Prefix + QString::fromLatin1((nonce + out + tag).toBase64());
}

QString SecretBox::reveal(const QString &protectedText) const
{
    if (protectedText.isEmpty())
        return {};
    if (!isProtected(protectedText))
        throw std::runtime_error("A stored password is not in the protected form.");
    const QByteArray blob = QByteArray::fromBase64(protectedText.mid(Prefix.size()).toLatin1());
    if (blob.size() < NonceSize + TagSize)
        throw std::runtime_error("A stored password is damaged.");
    const QByteArray nonce = blob.left(NonceSize);
    const QByteArray cipher = blob.mid(NonceSize, blob.size() - NonceSize - TagSize);
    QByteArray tag = blob.right(TagSize);
    QByteArray out(cipher.size(), Qt::Uninitialized);
    auto ctx = newContext();
    int len = 0;
    int finalLen = 0;
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, ucast(m_key.constData()), ucast(nonce.constData())) != 1
        || EVP_DecryptUpdate(ctx.get(), ucast(out.data()), &len, ucast(cipher.constData()), int(cipher.size())) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagSize, tag.data()) != 1
        || EVP_DecryptFinal_ex(ctx.get(), ucast(out.data()) + len, &finalLen) != 1)
        throw std::runtime_error("A stored password cannot be decrypted with this user's key.");
    return QString::fromUtf8(out);
}

} // namespace quorin
