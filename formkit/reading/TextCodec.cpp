// TextCodec.cpp — CP932 conversion through glibc's iconv. A handle is opened per call. An iconv_t carries
// conversion state and must not be shared between threads. Opening one costs about a quarter of a
// microsecond, less than converting a short string.
#include "TextCodec.h"

#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace formkit {
namespace {

bool IsAscii(const QByteArray& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Runs one complete conversion; nullopt when the input is not valid in `from` or has no form in `to`.
std::optional<QByteArray> Convert(const char* to, const char* from, const QByteArray& input, qsizetype guess)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // Without the converter every non-ASCII string would look invalid; say why once.
        static std::atomic_bool warned{false};
        if (!warned.exchange(true))
            qWarning("iconv cannot convert from %s to %s: %s", from, to, std::strerror(errno));
        return std::nullopt;
    }
    struct Closer {
        iconv_t cd;
        ~Closer() { iconv_close(cd); }
    } closer{cd};

    QByteArray output(std::max<qsizetype>(guess, 16), Qt::Uninitialized);
    char* in = const_cast<char*>(input.constData()); // iconv's signature; it does not write through it
    size_t inLeft = static_cast<size_t>(input.size());
    qsizetype used = 0;
    for (;;) {
        char* out = output.data() + used;
        size_t outLeft = static_cast<size_t>(output.size() - used);
        const size_t result = iconv(cd, &in, &inLeft, &out, &outLeft);
        const int error = errno;
        used = out - output.data();
        if (result != static_cast<size_t>(-1))
            break;
        if (error != E2BIG)
            return std::nullopt; // EILSEQ: invalid or unmappable; EINVAL: truncated multi-byte sequence
        output.resize(output.size() * 2);
    }
    // Both encodings are stateless: there is no shift sequence to flush.
    if (inLeft != 0)
        return std::nullopt;
    output.resize(used);
    return output;
}

} // namespace

std::optional<QString> DecodeCp932(const QByteArray& bytes)
{
    // CP932 agrees with ASCII on 0x00-0x7F; most form strings never need the converter.
    if (IsAscii(bytes))
        return QString::fromLatin1(bytes);
    // One CP932 byte or pair becomes at most three UTF-8 bytes.
    const std::optional<QByteArray> utf8 = Convert("UTF-8", "CP932", bytes, bytes.size() * 3);
    if (!utf8)
        return std::nullopt;
    return QString::fromUtf8(*utf8);
}

std::optional<QByteArray> EncodeCp932(const QString& text)
{
    if (!text.isValidUtf16())
        return std::nullopt; // a lone surrogate has no form anywhere
    const QByteArray utf8 = text.toUtf8();
    if (IsAscii(utf8))
        return utf8;
    std::optional<QByteArray> bytes = Convert("CP932", "UTF-8", utf8, utf8.size());
    // The converter maps a few characters to look-alikes (U+00A5 to 0x5C, U+2212 to the full-width minus);
    // writing those would silently change the text, so only exact round trips count.
    if (!bytes || DecodeCp932(*bytes) != text)
        return std::nullopt;
    return bytes;
}

} // namespace formkit
