#pragma once
// WinZip AES encryption (AE-2), one buffer at a time.
//
// The entry's data is: salt (8/12/16 bytes for AES-128/192/256), a 2-byte password
// verifier, the AES-CTR ciphertext, and a 10-byte authentication code (HMAC-SHA1 over
// the ciphertext, truncated). The keys come from PBKDF2-HMAC-SHA1 with 1000
// iterations: the encryption key, then the HMAC key (same length), then the verifier.
// The counter is a little-endian block number starting at 1. The entry's header
// carries method 99 and an extra field 0x9901 naming the real method.
//
// Throws: saltSize, keySize and overhead std::invalid_argument for a strength outside the
// enum; randomSalt std::runtime_error without random bytes; the encryptor's and decryptor's
// constructors std::invalid_argument for a salt of the wrong length and std::runtime_error
// when OpenSSL fails (key derivation, AES or HMAC set-up), as do their encrypt, decrypt and
// authentication-code calls when OpenSSL fails on the way.

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace quorin::zip {

enum class AesStrength : std::uint8_t { Aes128 = 1, Aes192 = 2, Aes256 = 3 };

namespace winzipaes {
constexpr std::uint16_t ExtraFieldId = 0x9901;
constexpr std::uint16_t MethodCode = 99; // compression method stored in the headers
constexpr int VerifierSize = 2;
constexpr int AuthCodeSize = 10;
constexpr int Iterations = 1000;
int saltSize(AesStrength strength); // 8, 12 or 16
int keySize(AesStrength strength);  // 16, 24 or 32
// Salt + verifier + auth code: what encryption adds to the compressed size.
int overhead(AesStrength strength);
QByteArray randomSalt(AesStrength strength);
} // namespace winzipaes

// The extra field 0x9901: vendor version (1 = AE-1, 2 = AE-2), "AE", strength, actual method.
struct AesExtraField
{
    std::uint16_t vendorVersion = 2;
    AesStrength strength = AesStrength::Aes256;
    std::uint16_t actualMethod = 8;

    // The 7 data bytes, without the 4-byte id/size prefix.
    QByteArray encodeData() const;
    // The whole field: id 0x9901, size 7, data.
    QByteArray encode() const;
    // Parses the 7 data bytes of a 0x9901 field.
    static std::optional<AesExtraField> parseData(QByteArrayView data);
    // Finds and parses the 0x9901 field inside an extra-field block.
    static std::optional<AesExtraField> find(QByteArrayView extraFields);
};

class WinZipAesKeys;

class WinZipAesEncryptor
{
public:
    // The salt must have saltSize(strength) bytes; use winzipaes::randomSalt() outside tests.
    WinZipAesEncryptor(QByteArrayView password, AesStrength strength, QByteArrayView salt);
    ~WinZipAesEncryptor();
    WinZipAesEncryptor(const WinZipAesEncryptor &) = delete;
    WinZipAesEncryptor &operator=(const WinZipAesEncryptor &) = delete;

    // Salt followed by the password verifier: written before the ciphertext.
    QByteArray header() const;
    void encrypt(void *data, std::size_t size);
    // The 10-byte authentication code, written after the ciphertext. Call once, at the end.
    QByteArray finish();

private:
    std::unique_ptr<WinZipAesKeys> m_keys;
};

class WinZipAesDecryptor
{
public:
    // The salt as read from the entry's data (saltSize(strength) bytes).
    WinZipAesDecryptor(QByteArrayView password, AesStrength strength, QByteArrayView salt);
    ~WinZipAesDecryptor();
    WinZipAesDecryptor(const WinZipAesDecryptor &) = delete;
    WinZipAesDecryptor &operator=(const WinZipAesDecryptor &) = delete;

    // A wrong password fails here with a chance of 65535 in 65536; the auth code decides the rest.
    bool verifierMatches(QByteArrayView verifier) const;
    void decrypt(void *data, std::size_t size);
    // Compares the stored 10-byte code with the one computed over all the ciphertext seen.
    bool finish(QByteArrayView storedAuthCode);

private:
    std::unique_ptr<WinZipAesKeys> m_keys;
};

} // namespace quorin::zip
