/*
 * Holds message texts as UTF-8 byte strings in two groups, one for the crypto helpers and one for
 * ZIP archives. A text has to become a QString through a UTF-8 conversion, as a Latin-1 reading
 * would garble the umlauts; %1 and %2 are then the places that QString::arg fills. CannotOpen,
 * CannotWrite and ReadFailed occur in both groups, so code that uses both needs the namespace in
 * front of them.
 */
#pragma once
// Messages of the crypto helpers and the ZIP archive (UTF-8). The English assertion texts
// ("Missing key in ...", "Invalid KeyAndIV format", "Too small ID") are written inline where
// they are raised; what a user may get to read is German and gathered here.

namespace CryptoText {
inline constexpr const char *NoRandom = "Keine Zufallszahlen vom Betriebssystem erhältlich: %1";
inline constexpr const char *InvalidBase64 = "Ungültiger Base64-Text";
// The sizes count decoded bytes, not characters: with padding, 16, 24 and 32 bytes are 24, 32 and
// 44 characters of Base64.
inline constexpr const char *InvalidKey = "Invalid AES key (16, 24 or 32 bytes as Base64 expected)";
inline constexpr const char *InvalidIV = "Invalid IV (16 bytes as Base64 expected)";
// %1 is a size in bits, unlike the bytes in InvalidKey: a key of 32 bytes is 256 here.
inline constexpr const char *InvalidKeySize = "Invalid AES key size %1 (128, 192 or 256 bits expected)";
inline constexpr const char *CipherFailed = "AES-Verschlüsselung fehlgeschlagen: %1";
inline constexpr const char *DecryptFailed =
    "Entschlüsselung fehlgeschlagen: falscher Schlüssel oder beschädigte Daten";
inline constexpr const char *EmptyEncryptedFile = "Die verschlüsselte Datei %1 ist leer";
inline constexpr const char *CannotOpen = "Datei %1 kann nicht geöffnet werden: %2";
inline constexpr const char *CannotWrite = "Datei %1 kann nicht geschrieben werden: %2";
inline constexpr const char *ReadFailed = "Lesefehler: %1";
inline constexpr const char *InvalidSalt = "Ungültiger Salt-Text (16 Bytes als Base64 erwartet)";
inline constexpr const char *MissingSalt = "Kein Salt gesetzt";
inline constexpr const char *HashFailed = "Berechnung des Passwort-Hashs fehlgeschlagen";
} // namespace CryptoText

namespace ZipText {
inline constexpr const char *NotAZip = "Die Datei ist kein ZIP-Archiv oder ist beschädigt";
inline constexpr const char *Damaged = "ZIP-Archiv beschädigt: %1";
// Plain ZIP headers keep sizes and offsets in 32 bits, hence the 4 GB; larger values need the
// Zip64 extension.
inline constexpr const char *Zip64 = "ZIP-Archive über 4 GB werden nicht unterstützt";
inline constexpr const char *MultiDisk = "Mehrteilige ZIP-Archive werden nicht unterstützt";
inline constexpr const char *TooLarge = "Eintrag %1 ist zu gross für ein ZIP-Archiv (4 GB)";
// The plain end record counts the entries in 16 bits, so 65535 is the most it can express.
inline constexpr const char *TooManyEntries = "Zu viele Einträge für ein ZIP-Archiv";
// The entry goes into %1 and the method into %2; swapped arguments may still compile but give a
// wrong sentence.
inline constexpr const char *Method = "Eintrag %1: Kompressionsmethode %2 wird nicht unterstützt";
inline constexpr const char *StrongEncryption = "Eintrag %1: diese Verschlüsselungsart wird nicht unterstützt";
inline constexpr const char *NoPassword = "Eintrag %1 ist verschlüsselt, aber kein Passwort angegeben";
inline constexpr const char *WrongPassword = "Falsches Passwort für Eintrag %1";
inline constexpr const char *Crc = "Eintrag %1 ist beschädigt (CRC-Fehler)";
inline constexpr const char *Inflate = "Eintrag %1 ist beschädigt (Entpacken fehlgeschlagen)";
inline constexpr const char *Deflate = "Komprimieren fehlgeschlagen: %1";
inline constexpr const char *NotFound = "Eintrag %1 nicht im ZIP-Archiv";
inline constexpr const char *BadName = "Unzulässiger Name im ZIP-Archiv: %1";
inline constexpr const char *CannotOpen = "Datei %1 kann nicht geöffnet werden: %2";
inline constexpr const char *CannotWrite = "Datei %1 kann nicht geschrieben werden: %2";
inline constexpr const char *ReadFailed = "Lesefehler: %1";
inline constexpr const char *WriteFailed = "Schreibfehler: %1";
inline constexpr const char *NotSeekable = "Das ZIP-Archiv braucht ein Ziel mit wahlfreiem Zugriff";
inline constexpr const char *Closed = "Das ZIP-Archiv ist bereits geschlossen";
} // namespace ZipText
