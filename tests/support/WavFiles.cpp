/*
 * Builds WAV files in memory or on disk. Wav assembles the header with Put16 and Put32, and the
 * public writers all end in WritePieces, which opens the file, adds header and pieces through
 * Append and throws when a step fails. WriteRepeated hands Wav no data but a declared size, so the
 * header is right for pieces that follow later.
 */
#include "WavFiles.h"

#include <QFile>

#include <random>
#include <stdexcept>

namespace wavtest {

// Low byte first, as RIFF wants, and bits above the lowest 16 are dropped: 0x1234 goes out as 34
// 12.
void Put16(QByteArray& out, uint32_t value)
{
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

void Put32(QByteArray& out, uint32_t value)
{
    Put16(out, value & 0xffff);
    Put16(out, value >> 16);
}

QByteArray Wav(const Format& format, const QByteArray& data, std::optional<uint32_t> declaredSize)
{
    const uint32_t size = declaredSize.value_or(uint32_t(data.size()));
    // Bytes per frame: 2 channels of 16 bits give 4, hence 176400 bytes a second at 44100 Hz.
    const uint32_t blockAlign = uint32_t(format.channels) * format.bits / 8;
    QByteArray out("RIFF");
    // The RIFF size leaves out its own tag and field, 8 of the 44 header bytes: 100 bytes of data
    // give 136.
    Put32(out, 36 + size);
    out.append("WAVEfmt ");
    Put32(out, 16);
    Put16(out, format.tag);
    Put16(out, format.channels);
    Put32(out, format.rate);
    Put32(out, format.rate * blockAlign);
    Put16(out, blockAlign);
    Put16(out, format.bits);
    out.append("data");
    Put32(out, size);
    return out + data;
}

QByteArray Noise16(int frames, int channels, unsigned seed)
{
    std::mt19937 random(seed);
    QByteArray out;
    for (int i = 0; i < frames * channels; ++i)
        Put16(out, random() & 0xffff);
    return out;
}

namespace {

[[noreturn]] void CannotWrite(const QString& path)
{
    throw std::runtime_error("cannot write " + path.toStdString());
}

void Append(QFile& file, const QByteArray& bytes)
{
    if (file.write(bytes) != bytes.size())
        CannotWrite(file.fileName());
}

QString WritePieces(const QString& path, const QByteArray& header, const QByteArray& piece, int repeats)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        CannotWrite(path);
    Append(file, header);
    for (int i = 0; i < repeats; ++i)
        Append(file, piece);
    file.close();
    // Buffered bytes may be written only by close, so a full disk can first show here.
    if (file.error() != QFile::NoError)
        CannotWrite(path);
    return path;
}

} // namespace

QString WriteFile(const QString& path, const QByteArray& bytes)
{
    return WritePieces(path, bytes, {}, 0);
}

QString WriteNoise(const QString& path, int milliseconds, unsigned seed)
{
    const Format format;
    // Widened to 64 bits because rate times milliseconds outgrows 32 bits after about 97 seconds.
    // 250 ms give 11025 frames.
    return WriteFile(path, Wav(format, Noise16(int(qint64(format.rate) * milliseconds / 1000), format.channels, seed)));
}

QString WriteRepeated(const QString& path, const Format& format, const QByteArray& piece, int repeats)
{
    return WritePieces(path, Wav(format, {}, uint32_t(piece.size()) * uint32_t(repeats)), piece, repeats);
}

} // namespace wavtest
