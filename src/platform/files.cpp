/*
 * Converts file names between raw bytes and text so that decoding and then encoding gives the same
 * bytes. Valid UTF-8 becomes ordinary characters, and each byte that fails the check becomes one
 * code unit that the way back recognises by its range.
 */
#include "platform/files.h"

namespace {

// Length of the valid UTF-8 sequence at p (n bytes left), or 0.
int validSequence(const unsigned char* p, qsizetype n, char32_t& cp) {
    const unsigned char b = p[0];
    int len;
    char32_t min;
    if (b < 0x80) {
        cp = b;
        return 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
        len = 2, cp = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3, cp = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4, cp = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (n < len)
        return 0;
    for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = cp << 6 | (p[i] & 0x3F);
    }
    // Refuses overlong forms and encoded surrogates. ED B2 80 would otherwise decode to U+DC80 and
    // come back as the single byte 80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

} // namespace

QString fileNameText(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        char32_t cp = 0;
        const int len = validSequence(p + i, n - i, cp);
        if (len == 0) {
            // Bytes below 0x80 pass the check, so this yields only U+DC80 to U+DCFF; FF becomes
            // U+DCFF.
            out += QChar(char16_t(0xDC00 + p[i]));
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            out += QChar(QChar::highSurrogate(cp));
            out += QChar(QChar::lowSurrogate(cp));
        } else {
            out += QChar(char16_t(cp));
        }
        i += len;
    }
    return out;
}

QByteArray fileNameBytes(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u >= 0xDC80 && u <= 0xDCFF) { // a byte kept as it was
            out += char(u - 0xDC00);
            continue;
        }
        qsizetype len = 1;
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode()))
            len = 2;
        out += text.mid(i, len).toUtf8();
        // Steps over the low half of a pair: U+10080 ends in 0xDC80, which would otherwise be read
        // as a kept byte.
        i += len - 1;
    }
    return out;
}
