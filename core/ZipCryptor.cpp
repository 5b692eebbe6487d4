/*
 * The traditional PKZIP stream cipher: three 32-bit keys are seeded from the password and then
 * advanced by each clear byte. Init must come first. The keys carry on from call to call, so data
 * may come in several pieces, but only in their order.
 */
#include "ZipCryptor.h"

#include "ArchivePasswordSetting.h"
#include "Cp1252.h"

namespace {

struct CrcTable {
    std::uint32_t v[256];
    constexpr CrcTable() : v()
    {
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            v[n] = c;
        }
    }
};
constexpr CrcTable Crc;

inline std::uint32_t CrcStep(std::uint32_t crc, std::uint8_t b)
{
    return Crc.v[(crc ^ b) & 0xFF] ^ (crc >> 8);
}

} // namespace

inline void TPKWAREZipCryptor::UpdateKeys(std::uint8_t c)
{
    FKey[0] = CrcStep(FKey[0], c);
    FKey[1] = (FKey[1] + (FKey[0] & 0xFF)) * 134775813u + 1u;
    FKey[2] = CrcStep(FKey[2], std::uint8_t(FKey[1] >> 24));
}

inline std::uint8_t TPKWAREZipCryptor::StreamByte() const
{
    // Only the low 16 bits of the third key count. The product is taken in 32 unsigned bits, as
    // 65535 * 65534 would overflow an int.
    const std::uint16_t t = std::uint16_t(FKey[2] | 2u);
    return std::uint8_t((std::uint32_t(t) * (t ^ 1u)) >> 8);
}

void TPKWAREZipCryptor::Init(const QString &APassword, bool)
{
    FKey[0] = 0x12345678u;
    FKey[1] = 0x23456789u;
    FKey[2] = 0x34567890u;
    const QByteArray bytes = StrToCp1252(APassword);
    for (const char c : bytes)
        UpdateKeys(std::uint8_t(c));
}

void TPKWAREZipCryptor::Encrypt(char *Data, qsizetype Size)
{
    auto *p = reinterpret_cast<std::uint8_t *>(Data);
    for (qsizetype i = 0; i < Size; ++i) {
        const std::uint8_t k = StreamByte();
        const std::uint8_t clear = p[i];
        // The keys advance on the clear byte, here as in Decrypt, so it is saved before the buffer
        // is overwritten.
        UpdateKeys(clear);
        p[i] = clear ^ k;
    }
}

void TPKWAREZipCryptor::Decrypt(char *Data, qsizetype Size)
{
    auto *p = reinterpret_cast<std::uint8_t *>(Data);
    for (qsizetype i = 0; i < Size; ++i) {
        const std::uint8_t clear = p[i] ^ StreamByte();
        UpdateKeys(clear);
        p[i] = clear;
    }
}

QString ArchivePassword()
{
    return QString::fromUtf8(HORALOG_ARCHIVE_PASSWORD);
}
