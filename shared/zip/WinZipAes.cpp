/*
 * Implements WinZip AES. Free functions give the sizes and a random salt, and AesExtraField reads
 * and writes the 0x9901 field. WinZipAesKeys holds the derived keys, the counter-mode key stream
 * and the running HMAC of one entry. The encryptor and the decryptor each own one WinZipAesKeys
 * built from password, strength and salt. Data passes through encrypt or decrypt in order, in
 * buffers of any size, and finish closes the HMAC, so it comes last and once. Both sides feed the
 * ciphertext to the HMAC.
 */
#include "zip/WinZipAes.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace quorin::zip {

namespace winzipaes {

int saltSize(AesStrength strength)
{
    switch (strength) {
    case AesStrength::Aes128:
        return 8;
    case AesStrength::Aes192:
        return 12;
    case AesStrength::Aes256:
        return 16;
    }
    // Reached only for a value cast into AesStrength outside 1 to 3, because every enumerator
    // returns above.
    throw std::invalid_argument("unknown AES strength");
}

int keySize(AesStrength strength)
{
    return saltSize(strength) * 2;
}

int overhead(AesStrength strength)
{
    // For AES-256: 16 salt + 2 verifier + 10 auth code = 28 bytes.
    return saltSize(strength) + VerifierSize + AuthCodeSize;
}

QByteArray randomSalt(AesStrength strength)
{
    QByteArray salt(saltSize(strength), '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), static_cast<int>(salt.size())) !=
        1)
        throw std::runtime_error("no random bytes for the AES salt");
    return salt;
}

} // namespace winzipaes

QByteArray AesExtraField::encodeData() const
{
    // Both 16-bit fields are little-endian, so the defaults give 02 00 'A' 'E' 03 08 00.
    QByteArray data(7, '\0');
    data[0] = static_cast<char>(vendorVersion & 0xFF);
    data[1] = static_cast<char>(vendorVersion >> 8);
    data[2] = 'A';
    data[3] = 'E';
    data[4] = static_cast<char>(strength);
    data[5] = static_cast<char>(actualMethod & 0xFF);
    data[6] = static_cast<char>(actualMethod >> 8);
    return data;
}

QByteArray AesExtraField::encode() const
{
    QByteArray field;
    field.append(static_cast<char>(winzipaes::ExtraFieldId & 0xFF));
    field.append(static_cast<char>(winzipaes::ExtraFieldId >> 8));
    field.append(char(7));
    field.append(char(0));
    field.append(encodeData());
    return field;
}

std::optional<AesExtraField> AesExtraField::parseData(QByteArrayView data)
{
    // Only the AE mark and a strength of 1 to 3 are checked. The vendor version is taken as found,
    // and bytes after the seventh are ignored.
    if (data.size() < 7 || data[2] != 'A' || data[3] != 'E')
        return std::nullopt;
    const auto byte = [&](int i) {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(data[i]));
    };
    const std::uint16_t strength = byte(4);
    if (strength < 1 || strength > 3)
        return std::nullopt;
    AesExtraField field;
    field.vendorVersion = static_cast<std::uint16_t>(byte(0) | (byte(1) << 8));
    field.strength = static_cast<AesStrength>(strength);
    field.actualMethod = static_cast<std::uint16_t>(byte(5) | (byte(6) << 8));
    return field;
}

std::optional<AesExtraField> AesExtraField::find(QByteArrayView extraFields)
{
    qsizetype pos = 0;
    // Walks records of a 4-byte id/size header plus data. For a field 0x0001 of 8 bytes followed
    // by 0x9901, pos goes from 0 to 12 and the second record is parsed. A size running past the
    // block ends the search with nothing found.
    while (pos + 4 <= extraFields.size()) {
        const auto byte = [&](qsizetype i) {
            return static_cast<unsigned>(static_cast<unsigned char>(extraFields[i]));
        };
        const unsigned id = byte(pos) | (byte(pos + 1) << 8);
        const qsizetype size = static_cast<qsizetype>(byte(pos + 2) | (byte(pos + 3) << 8));
        if (pos + 4 + size > extraFields.size())
            return std::nullopt;
        // The first 0x9901 record decides, even when its data does not parse.
        if (id == winzipaes::ExtraFieldId)
            return parseData(extraFields.sliced(pos + 4, size));
        pos += 4 + size;
    }
    return std::nullopt;
}

// Derived keys, the AES-CTR key stream and the running HMAC of one entry.
class WinZipAesKeys
{
public:
    WinZipAesKeys(QByteArrayView password, AesStrength strength, QByteArrayView salt)
        : m_salt(salt.toByteArray())
    {
        const int keyLength = winzipaes::keySize(strength);
        if (salt.size() != winzipaes::saltSize(strength))
            throw std::invalid_argument("AES salt has the wrong length");
        // The PBKDF2 output is cut in three. For AES-256 it is 32 + 32 + 2 = 66 bytes: the AES key
        // at 0, the HMAC key at 32 and the verifier at 64.
        QByteArray derived(keyLength * 2 + winzipaes::VerifierSize, '\0');
        if (PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()),
                                   reinterpret_cast<const unsigned char *>(salt.data()),
                                   static_cast<int>(salt.size()), winzipaes::Iterations,
                                   static_cast<int>(derived.size()),
                                   reinterpret_cast<unsigned char *>(derived.data())) != 1)
            throw std::runtime_error("key derivation failed");
        const QByteArray aesKey = derived.left(keyLength);
        const QByteArray macKey = derived.mid(keyLength, keyLength);
        m_verifier = derived.right(winzipaes::VerifierSize);
        OPENSSL_cleanse(derived.data(), static_cast<std::size_t>(derived.size()));

        // ECB without padding encrypts each counter block on its own. XORing the result into the
        // data is the CTR mode that refill and applyKeyStream build by hand.
        const EVP_CIPHER *cipher = strength == AesStrength::Aes128   ? EVP_aes_128_ecb()
                                   : strength == AesStrength::Aes192 ? EVP_aes_192_ecb()
                                                                     : EVP_aes_256_ecb();
        m_cipher.reset(EVP_CIPHER_CTX_new());
        if (!m_cipher ||
            EVP_EncryptInit_ex(m_cipher.get(), cipher, nullptr,
                               reinterpret_cast<const unsigned char *>(aesKey.constData()),
                               nullptr) != 1)
            throw std::runtime_error("AES set-up failed");
        EVP_CIPHER_CTX_set_padding(m_cipher.get(), 0);

        m_mac.reset(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
        if (!m_mac)
            throw std::runtime_error("HMAC not available");
        m_macContext.reset(EVP_MAC_CTX_new(m_mac.get()));
        char digest[] = "SHA1";
        const OSSL_PARAM params[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
            OSSL_PARAM_construct_end()};
        if (!m_macContext ||
            EVP_MAC_init(m_macContext.get(),
                         reinterpret_cast<const unsigned char *>(macKey.constData()),
                         static_cast<std::size_t>(macKey.size()), params) != 1)
            throw std::runtime_error("HMAC set-up failed");
    }

    // Only the buffered key stream is wiped here. The OpenSSL objects are released by their
    // unique_ptr deleters.
    ~WinZipAesKeys() { OPENSSL_cleanse(m_stream.data(), m_stream.size()); }

    const QByteArray &salt() const { return m_salt; }
    const QByteArray &verifier() const { return m_verifier; }

    void mac(const void *data, std::size_t size)
    {
        if (size > 0)
            EVP_MAC_update(m_macContext.get(), static_cast<const unsigned char *>(data), size);
    }

    void applyKeyStream(void *data, std::size_t size)
    {
        auto *bytes = static_cast<unsigned char *>(data);
        // Leftover key-stream bytes carry over between calls through m_streamPos, so any split of
        // the data into buffers gives the same output. The first call finds both positions at 0
        // and refills.
        for (std::size_t i = 0; i < size;) {
            if (m_streamPos == m_streamLength)
                refill();
            const std::size_t n = std::min(size - i, m_streamLength - m_streamPos);
            for (std::size_t k = 0; k < n; ++k)
                bytes[i + k] ^= m_stream[m_streamPos + k];
            m_streamPos += n;
            i += n;
        }
    }

    QByteArray authCode()
    {
        std::array<unsigned char, EVP_MAX_MD_SIZE> full{};
        std::size_t length = 0;
        // HMAC-SHA1 yields 20 bytes and the first 10 are the auth code. Finalizing ends the HMAC
        // over everything passed to mac, so this belongs once, after the last buffer.
        if (EVP_MAC_final(m_macContext.get(), full.data(), &length, full.size()) != 1 ||
            length < 10)
            throw std::runtime_error("HMAC failed");
        return QByteArray(reinterpret_cast<const char *>(full.data()), winzipaes::AuthCodeSize);
    }

private:
    // Each refill encrypts 256 blocks of 16 bytes, 4096 counter bytes, in one call.
    static constexpr std::size_t BlocksPerRefill = 256;

    void refill()
    {
        std::array<unsigned char, BlocksPerRefill * 16> counters{};
        for (std::size_t b = 0; b < BlocksPerRefill; ++b) {
            // The counter is raised before use, so the first block is 1 and the second refill
            // starts at 257. The counter fills the block's low 8 bytes little-endian (1 gives 01
            // 00 … 00), and the high 8 bytes stay zero.
            ++m_counter;
            std::uint64_t value = m_counter;
            for (int i = 0; i < 8; ++i) {
                counters[b * 16 + static_cast<std::size_t>(i)] =
                    static_cast<unsigned char>(value & 0xFF);
                value >>= 8;
            }
        }
        int outLength = 0;
        if (EVP_EncryptUpdate(m_cipher.get(), m_stream.data(), &outLength, counters.data(),
                              static_cast<int>(counters.size())) != 1 ||
            outLength != static_cast<int>(counters.size()))
            throw std::runtime_error("AES failed");
        m_streamLength = counters.size();
        m_streamPos = 0;
    }

    struct CipherFree
    {
        void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
    };
    struct MacFree
    {
        void operator()(EVP_MAC *m) const { EVP_MAC_free(m); }
    };
    struct MacContextFree
    {
        void operator()(EVP_MAC_CTX *c) const { EVP_MAC_CTX_free(c); }
    };

    QByteArray m_salt;
    QByteArray m_verifier;
    std::unique_ptr<EVP_CIPHER_CTX, CipherFree> m_cipher;
    std::unique_ptr<EVP_MAC, MacFree> m_mac;
    std::unique_ptr<EVP_MAC_CTX, MacContextFree> m_macContext;
    // Number of the last counter block encrypted; 0 before the first refill.
    std::uint64_t m_counter = 0;
    std::array<unsigned char, BlocksPerRefill * 16> m_stream{};
    // Count of valid bytes in m_stream and index of the next one to use. When they are equal the
    // buffer is spent.
    std::size_t m_streamLength = 0;
    std::size_t m_streamPos = 0;
};

WinZipAesEncryptor::WinZipAesEncryptor(QByteArrayView password, AesStrength strength,
                                       QByteArrayView salt)
    : m_keys(std::make_unique<WinZipAesKeys>(password, strength, salt))
{}

WinZipAesEncryptor::~WinZipAesEncryptor() = default;

QByteArray WinZipAesEncryptor::header() const
{
    return m_keys->salt() + m_keys->verifier();
}

void WinZipAesEncryptor::encrypt(void *data, std::size_t size)
{
    // Encrypt, then MAC: the HMAC covers the ciphertext.
    m_keys->applyKeyStream(data, size);
    m_keys->mac(data, size);
}

QByteArray WinZipAesEncryptor::finish()
{
    return m_keys->authCode();
}

WinZipAesDecryptor::WinZipAesDecryptor(QByteArrayView password, AesStrength strength,
                                       QByteArrayView salt)
    : m_keys(std::make_unique<WinZipAesKeys>(password, strength, salt))
{}

WinZipAesDecryptor::~WinZipAesDecryptor() = default;

bool WinZipAesDecryptor::verifierMatches(QByteArrayView verifier) const
{
    return verifier == QByteArrayView(m_keys->verifier());
}

void WinZipAesDecryptor::decrypt(void *data, std::size_t size)
{
    // The HMAC is taken before decrypting, over the same ciphertext the encryptor fed it.
    m_keys->mac(data, size);
    m_keys->applyKeyStream(data, size);
}

bool WinZipAesDecryptor::finish(QByteArrayView storedAuthCode)
{
    const QByteArray computed = m_keys->authCode();
    // The size check guards CRYPTO_memcmp, which compares a fixed length. The comparison itself
    // does not stop at the first differing byte.
    return storedAuthCode.size() == computed.size() &&
           CRYPTO_memcmp(storedAuthCode.data(), computed.constData(),
                         static_cast<std::size_t>(computed.size())) == 0;
}

} // namespace quorin::zip
