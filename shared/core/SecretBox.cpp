/*
 * Protects short texts with AES-256-GCM under a per-user 32-byte key kept in a file. The key is
 * read on first use and cached in the object. When the file is missing and creation is allowed, a
 * fresh key is written to a temporary file and linked into place, and a program that loses that
 * race reads the winner's key instead. protect() draws a new 12-byte nonce per text and returns
 * the prefix followed by base64 of nonce, ciphertext and 16-byte tag; reveal() splits these apart
 * and lets the tag check reject an altered text or one made under another key.
 */
#include "core/SecretBox.h"

#include "core/QuorinPaths.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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
    // A RAND_bytes failure throws instead of returning bytes that may not be random.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), count) != 1)
        throw std::runtime_error("The system's random source failed.");
    return bytes;
}

std::string nativeText(const QString &path)
{
    return path.toStdString();
}

// Reads the key file without ever blocking: a FIFO or a device there is refused before a read.
QByteArray readKeyFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK keeps the open itself from waiting on a FIFO without a writer; the type check
    // then runs on the opened handle.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            throw KeyFileError(KeyFileError::Problem::Missing,
                               "The key file " + nativeText(path) + " is missing.");
        throw KeyFileError(KeyFileError::Problem::Unreadable, "The key file " + nativeText(path) +
                                                                  " cannot be read (" +
                                                                  std::strerror(errno) + ").");
    }
    struct stat info
    {
    };
    // fstat checks the file that was actually opened, not whatever the path may name by then.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw KeyFileError(KeyFileError::Problem::NotRegularFile,
                           "The key file " + nativeText(path) + " is not a regular file.");
    }
    // One byte more than a key is read so a longer file shows itself: a 40-byte file yields 33 and
    // a 31-byte one 31, both Damaged; only exactly 32 passes.
    QByteArray key(KeySize + 1, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < key.size()) {
        const ssize_t n = ::read(fd, key.data() + got, size_t(key.size() - got));
        // A read broken by a signal is retried; end of file or an error ends the loop, and the
        // byte count decides.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    if (got != KeySize)
        throw KeyFileError(KeyFileError::Problem::Damaged,
                           "The key file " + nativeText(path) + " is damaged.");
    key.truncate(KeySize);
    return key;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Writes a new key to a temporary file and links it in under the key file's name, so the key
// file appears whole or not at all, and two programs starting at once agree on one key.
QByteArray createKeyFile(const QString &path)
{
    const auto cannot = [&](const char *what) {
        return KeyFileError(KeyFileError::Problem::Unreadable,
                            std::string("Cannot ") + what + " the key file " + nativeText(path) +
                                " (" + std::strerror(errno) + ").");
    };
    // The temporary file sits beside the key file so that link() stays on one file system.
    QByteArray pattern = QFile::encodeName(path) + ".new-XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        throw cannot("create");
    const QByteArray key = randomBytes(KeySize);
    // Mode 0600 and fsync come before the link, so once the key file's name appears it names
    // finished bytes with that mode.
    const bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, key) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        // The error is built before unlink because it reads errno, which unlink may change.
        const KeyFileError error = cannot("write");
        ::unlink(pattern.constData());
        throw error;
    }
    const bool linked = ::link(pattern.constData(), QFile::encodeName(path).constData()) == 0;
    // link's errno is saved for the same reason; the temporary name is removed whether the link
    // worked or not.
    const int linkError = errno;
    ::unlink(pattern.constData());
    if (!linked) {
        // EEXIST means another program linked its key first; reading that file makes both programs
        // use the same key.
        if (linkError == EEXIST)
            return readKeyFile(path); // another program made it first: use that one
        errno = linkError;
        throw cannot("create");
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

auto *ucast(const char *p)
{
    return reinterpret_cast<const unsigned char *>(p);
}
auto *ucast(char *p)
{
    return reinterpret_cast<unsigned char *>(p);
}

} // namespace

SecretBox::SecretBox(MissingKey missing) : SecretBox(DefaultKeyFile(), missing)
{}

SecretBox::SecretBox(const QString &keyFilePath, MissingKey missing)
    : m_keyFile(keyFilePath), m_missing(missing)
{}

QString SecretBox::DefaultKeyFile()
{
    return QuorinPaths::dataPath(QStringLiteral("secret.key"));
}

const QByteArray &SecretBox::key(bool forProtecting) const
{
    // m_key is mutable so the const methods can fill it once; later calls reuse the cached key
    // without touching the file.
    if (!m_key) {
        try {
            m_key = readKeyFile(m_keyFile);
        } catch (const KeyFileError &error) {
            // A new key could read nothing already protected: only protecting may make one.
            if (error.problem() != KeyFileError::Problem::Missing ||
                m_missing != MissingKey::Create || !forProtecting)
                throw;
            m_key = createKeyFile(m_keyFile);
        }
    }
    return *m_key;
}

bool SecretBox::isProtected(const QString &text)
{
    return text.startsWith(Prefix);
}

QString SecretBox::protect(const QString &clearText) const
{
    // Empty text returns before the key is needed, so an empty password never reads or creates the
    // key file.
    if (clearText.isEmpty())
        return {};
    const QByteArray plain = clearText.toUtf8();
    const QByteArray nonce = randomBytes(NonceSize);
    // GCM adds no padding, so the ciphertext is exactly as long as the UTF-8 text and
    // EncryptFinal_ex writes no further bytes.
    QByteArray out(plain.size(), Qt::Uninitialized);
    QByteArray tag(TagSize, Qt::Uninitialized);
    auto ctx = newContext();
    int len = 0;
    int finalLen = 0;
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, ucast(key(true).constData()),
                           ucast(nonce.constData())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), ucast(out.data()), &len, ucast(plain.constData()),
                          int(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), ucast(out.data()) + len, &finalLen) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TagSize, tag.data()) != 1)
        throw std::runtime_error("Encrypting a password failed.");
    // Nonce, ciphertext and tag in that order: the 5-byte "hello" gives 12 + 5 + 16 = 33 bytes, 44
    // base64 characters, and 50 with the prefix.
    return Prefix + QString::fromLatin1((nonce + out + tag).toBase64());
}

QString SecretBox::reveal(const QString &protectedText) const
{
    if (protectedText.isEmpty())
        return {};
    if (!isProtected(protectedText))
        throw std::runtime_error("A stored password is not in the protected form.");
    const QByteArray blob = QByteArray::fromBase64(protectedText.mid(Prefix.size()).toLatin1());
    // 28 bytes is the least a blob can hold, a nonce and a tag around an empty ciphertext;
    // anything shorter cannot be split.
    if (blob.size() < NonceSize + TagSize)
        throw std::runtime_error("A stored password is damaged.");
    const QByteArray nonce = blob.left(NonceSize);
    // The ciphertext is whatever lies between the first 12 and the last 16 bytes.
    const QByteArray cipher = blob.mid(NonceSize, blob.size() - NonceSize - TagSize);
    QByteArray tag = blob.right(TagSize);
    QByteArray out(cipher.size(), Qt::Uninitialized);
    auto ctx = newContext();
    int len = 0;
    int finalLen = 0;
    // The expected tag is set before DecryptFinal_ex, the step that fails when the tag does not
    // match.
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, ucast(key(false).constData()),
                           ucast(nonce.constData())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), ucast(out.data()), &len, ucast(cipher.constData()),
                          int(cipher.size())) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagSize, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), ucast(out.data()) + len, &finalLen) != 1)
        throw std::runtime_error("A stored password cannot be decrypted with this user's key.");
    return QString::fromUtf8(out);
}

} // namespace quorin
