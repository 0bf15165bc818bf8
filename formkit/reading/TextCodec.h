// TextCodec.h — code page 932 (Shift-JIS with the Windows extensions) to and from Unicode, via iconv.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace formkit {

// Decodes CP932 bytes. Returns std::nullopt on bytes that are not valid CP932: an unassigned code,
// a lead byte without its trail byte, the single bytes 0x80, 0xA0 and 0xFD-0xFF. Never throws.
std::optional<QString> DecodeCp932(const QByteArray& bytes);

// Encodes text as CP932. Returns std::nullopt when a character has no CP932 form. That includes
// characters the converter would only approximate: U+00A5 YEN SIGN as a backslash, U+301C WAVE
// DASH as a full-width tilde. Whatever this returns decodes back to exactly `text`. Never throws.
std::optional<QByteArray> EncodeCp932(const QString& text);

} // namespace formkit
