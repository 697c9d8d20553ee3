#pragma once
// Traditional PKWARE zip encryption, one buffer at a time. Both directions share the
// three 32-bit keys that every byte of plain text advances; an instance serves one
// entry. The 12-byte encryption header in front of the entry's data carries a check
// byte in its last position: the high byte of the entry's CRC, or of its DOS
// modification time when the sizes and CRC follow the data in a descriptor.
//
// The check byte lets about one wrong password in 256 through, so a reader must
// still let the entry's CRC decide.
//
// Throws: makeHeader(checkByte) std::runtime_error when OpenSSL has no random bytes; nothing
// else throws.

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstddef>
#include <cstdint>

namespace quorin::zip {

class ZipCrypto
{
public:
    static constexpr int HeaderSize = 12;

    explicit ZipCrypto(QByteArrayView password);

    // Check byte stored in the header's last position.
    static std::uint8_t checkByteFor(std::uint32_t crc, std::uint16_t dosTime,
                                     bool usesDataDescriptor);

    // Builds and encrypts the header from 11 caller-supplied bytes (deterministic, for tests).
    QByteArray makeHeader(const std::array<std::uint8_t, HeaderSize - 1> &randomBytes,
                          std::uint8_t checkByte);
    // Builds and encrypts the header from 11 random bytes.
    QByteArray makeHeader(std::uint8_t checkByte);

    // Decrypts a 12-byte header (advancing the keys) and returns its check byte.
    std::uint8_t readHeader(const char *header);
    // Decrypts the header and tells whether its check byte matches.
    bool checkHeader(const char *header, std::uint8_t checkByte)
    {
        return readHeader(header) == checkByte;
    }

    void encrypt(void *data, std::size_t size);
    void decrypt(void *data, std::size_t size);

private:
    void updateKeys(std::uint8_t plain);
    std::uint8_t streamByte() const;

    std::uint32_t m_key0 = 0x12345678;
    std::uint32_t m_key1 = 0x23456789;
    std::uint32_t m_key2 = 0x34567890;
};

} // namespace quorin::zip
