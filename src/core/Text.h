// Windows-1251 text: the single-byte encoding of both databases and of every statement sent to them.
// Only this file and the database layer know about the bytes; everything above works with QString.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace tl {

// Characters without a Windows-1251 byte become '?'.
QByteArray toCp1251(QStringView text);
QString fromCp1251(QByteArrayView bytes);

// The Windows-1251 letter pairs: Latin A-Z, Cyrillic А-Я with Ё, and the other Cyrillic letters of the
// code page (Ђ, Ѓ, Љ, Њ, Ќ, Ћ, Џ, Ў, Ј, Ґ, Є, І, Ї, Ѕ). Other bytes are unchanged.
unsigned char upperCp1251(unsigned char byte);
unsigned char lowerCp1251(unsigned char byte);

// Latin a-z to A-Z, every other byte as it is: how LIKE and the NOCASE collations compare.
inline unsigned char foldLatin(unsigned char byte)
{
    return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 32) : byte;
}

// Case changes by those pairs; characters outside the code page are left as they are.
QString upperCase(QStringView text);
QString lowerCase(QStringView text);

// Leading and trailing blanks and control characters (code 32 and below) removed.
QString trimBlanks(QStringView text);

} // namespace tl
