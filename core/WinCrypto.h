#pragma once
// Random bytes from the operating system's cryptographic source and the byte/text/stream
// conversions that the password hash, the database identifier and the AES helper share.
#include <QByteArray>

class TWinCrypto {
public:
    // Size bytes from the kernel's cryptographic random source (OpenSSL's RAND_bytes);
    // throws std::runtime_error when the source fails.
    static QByteArray RandomBinary(int Size);
};
