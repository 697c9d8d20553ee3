/*
 * Implements the PKWARE traditional cipher: three keys are seeded from the password, each plain
 * byte advances them through CRC steps and a multiply, and each cipher byte is a plain byte XORed
 * with a keystream byte drawn from the third key. Both directions advance the keys with the plain
 * byte, so one instance must pass over the 12 header bytes before the entry's data. The writer
 * calls makeHeader and then encrypt, and the reader calls readHeader or checkHeader and then
 * decrypt.
 */
#include "zip/ZipCrypto.h"

#include <openssl/rand.h>

#include <stdexcept>

namespace quorin::zip {

namespace {

// Lookup table for a byte-at-a-time reflected CRC: each entry is its index run through eight
// shift-and-xor steps.
struct CrcTable
{
    std::array<std::uint32_t, 256> entries{};
    CrcTable()
    {
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1U) ? (0xEDB88320U ^ (c >> 1)) : (c >> 1);
            entries[n] = c;
        }
    }
};

// Built once on first use; a function-local static is initialized thread-safely, so entries coded
// at the same time can share it.
const CrcTable &crcTable()
{
    static const CrcTable table;
    return table;
}

// Folds one byte into a running CRC with no inversion before or after, because the keys carry the
// raw register.
inline std::uint32_t crcStep(std::uint32_t crc, std::uint8_t byte)
{
    return crcTable().entries[(crc ^ byte) & 0xFFU] ^ (crc >> 8);
}

} // namespace

// Each password byte advances the keys in order, so an empty password leaves them at their
// starting values.
ZipCrypto::ZipCrypto(QByteArrayView password)
{
    for (char c : password)
        updateKeys(static_cast<std::uint8_t>(c));
}

std::uint8_t ZipCrypto::checkByteFor(std::uint32_t crc, std::uint16_t dosTime,
                                     bool usesDataDescriptor)
{
    return usesDataDescriptor ? static_cast<std::uint8_t>(dosTime >> 8)
                              : static_cast<std::uint8_t>(crc >> 24);
}

// Order matters: the second key reads the first key just updated, and the third reads the top byte
// of the second; the multiply wraps modulo 2^32.
void ZipCrypto::updateKeys(std::uint8_t plain)
{
    m_key0 = crcStep(m_key0, plain);
    m_key1 = (m_key1 + (m_key0 & 0xFFU)) * 134775813U + 1U;
    m_key2 = crcStep(m_key2, static_cast<std::uint8_t>(m_key1 >> 24));
}

std::uint8_t ZipCrypto::streamByte() const
{
    const std::uint16_t temp = static_cast<std::uint16_t>(m_key2 | 2U);
    // Only the low 16 bits of the third key count; bits 8-15 of the unsigned product become the
    // keystream byte.
    return static_cast<std::uint8_t>((temp * (temp ^ 1U)) >> 8);
}

QByteArray ZipCrypto::makeHeader(const std::array<std::uint8_t, HeaderSize - 1> &randomBytes,
                                 std::uint8_t checkByte)
{
    // Random bytes fill positions 0-10 and the check byte fills 11; encrypting in place also
    // advances the keys, so the entry's data continues the same stream.
    QByteArray header(HeaderSize, '\0');
    for (int i = 0; i < HeaderSize - 1; ++i)
        header[i] = static_cast<char>(randomBytes[static_cast<std::size_t>(i)]);
    header[HeaderSize - 1] = static_cast<char>(checkByte);
    encrypt(header.data(), static_cast<std::size_t>(header.size()));
    return header;
}

QByteArray ZipCrypto::makeHeader(std::uint8_t checkByte)
{
    std::array<std::uint8_t, HeaderSize - 1> randomBytes{};
    // Anything but 1 throws instead of using the zeroed array.
    if (RAND_bytes(randomBytes.data(), static_cast<int>(randomBytes.size())) != 1)
        throw std::runtime_error("no random bytes for the encryption header");
    return makeHeader(randomBytes, checkByte);
}

std::uint8_t ZipCrypto::readHeader(const char *header)
{
    // Decrypts a local copy so the caller's buffer stays as read; the keys still advance over all
    // 12 bytes.
    std::array<char, HeaderSize> plain{};
    std::copy(header, header + HeaderSize, plain.begin());
    decrypt(plain.data(), plain.size());
    return static_cast<std::uint8_t>(plain[HeaderSize - 1]);
}

void ZipCrypto::encrypt(void *data, std::size_t size)
{
    auto *bytes = static_cast<std::uint8_t *>(data);
    for (std::size_t i = 0; i < size; ++i) {
        // The keystream byte is taken before the keys advance, and they advance with the plain
        // byte, not the cipher byte.
        const std::uint8_t plain = bytes[i];
        bytes[i] = plain ^ streamByte();
        updateKeys(plain);
    }
}

void ZipCrypto::decrypt(void *data, std::size_t size)
{
    auto *bytes = static_cast<std::uint8_t *>(data);
    for (std::size_t i = 0; i < size; ++i) {
        // Mirrors encrypt: the plain byte is recovered first and then fed to the keys, so reader
        // and writer stay in step.
        const std::uint8_t plain = bytes[i] ^ streamByte();
        bytes[i] = plain;
        updateKeys(plain);
    }
}

} // namespace quorin::zip
