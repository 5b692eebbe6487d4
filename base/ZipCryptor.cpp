/*
 * Runs a byte-wise stream cipher on three 32-bit keys. Init seeds them from the password, and
 * Encrypt and Decrypt then advance them by one step per byte. Both directions feed the clear byte
 * into the keys, so the two sides stay in step only when the same bytes pass in the same order
 * after Init; where the pieces are cut does not matter.
 */
#include "base/ZipCryptor.h"

#include "ArchivePasswordSetting.h"
#include "base/Cp1252.h"

namespace {

struct CrcTable {
    std::uint32_t v[256];
    constexpr CrcTable() : v()
    {
        // Entry n is the CRC of the single byte n: eight right shifts, each XORing in the reversed
        // polynomial when the bit shifted out is 1.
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

void TPKWAREZipCryptor::Init(const QString &APassword, bool)
{
    FKey[0] = 0x12345678u;
    FKey[1] = 0x23456789u;
    FKey[2] = 0x34567890u;
    const QByteArray bytes = StrToCp1252(APassword);
    for (const char c : bytes)
        UpdateKeys(std::uint8_t(c));
}

// The loops keep the keys in locals: writing through the byte pointer could otherwise alias
// the members and force a reload of all three keys for every byte.
void TPKWAREZipCryptor::Encrypt(char *Data, qsizetype Size)
{
    auto *p = reinterpret_cast<std::uint8_t *>(Data);
    std::uint32_t k0 = FKey[0], k1 = FKey[1], k2 = FKey[2];
    for (qsizetype i = 0; i < Size; ++i) {
        const std::uint16_t t = std::uint16_t(k2 | 2u);
        const std::uint8_t k = std::uint8_t((std::uint32_t(t) * (t ^ 1u)) >> 8);
        // Kept before p[i] is overwritten, because the key update needs the clear byte and not the
        // encrypted one.
        const std::uint8_t clear = p[i];
        k0 = CrcStep(k0, clear);
        k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1u;
        k2 = CrcStep(k2, std::uint8_t(k1 >> 24));
        p[i] = clear ^ k;
    }
    FKey[0] = k0;
    FKey[1] = k1;
    FKey[2] = k2;
}

void TPKWAREZipCryptor::Decrypt(char *Data, qsizetype Size)
{
    auto *p = reinterpret_cast<std::uint8_t *>(Data);
    std::uint32_t k0 = FKey[0], k1 = FKey[1], k2 = FKey[2];
    for (qsizetype i = 0; i < Size; ++i) {
        const std::uint16_t t = std::uint16_t(k2 | 2u);
        // Here the clear byte exists only after the XOR, so the keys are advanced after it.
        const std::uint8_t clear = std::uint8_t(p[i] ^ ((std::uint32_t(t) * (t ^ 1u)) >> 8));
        k0 = CrcStep(k0, clear);
        k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1u;
        k2 = CrcStep(k2, std::uint8_t(k1 >> 24));
        p[i] = clear;
    }
    FKey[0] = k0;
    FKey[1] = k1;
    FKey[2] = k2;
}

QString ArchivePassword()
{
    return QString::fromUtf8(HORALOG_ARCHIVE_PASSWORD);
}
