/*
 * Returns exactly Size bytes from OpenSSL's generator or throws; a size of 0 gives an empty array
 * without asking it.
 */
#include "WinCrypto.h"

#include <openssl/rand.h>
#include <stdexcept>

QByteArray TWinCrypto::RandomBinary(int Size)
{
    if (Size < 0)
        throw std::invalid_argument("RandomBinary: negative size");
    QByteArray bytes(Size, '\0');
    if (Size > 0 && RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), Size) != 1)
        throw std::runtime_error("RandomBinary: no random bytes available");
    return bytes;
}
