// WavFiles.h — WAV files made by the tests themselves: a canonical header over any data, and the
// files written with it.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace wavtest {

struct Format {
    uint16_t tag = 1; // 1 integer PCM, 3 IEEE float
    uint16_t channels = 2;
    uint32_t rate = 44100;
    uint16_t bits = 16;
};

void Put16(QByteArray& out, uint32_t value);
void Put32(QByteArray& out, uint32_t value);

// A canonical 44-byte RIFF/WAVE header followed by data; declaredSize, when given, is what the
// header claims the data chunk holds, whatever follows.
QByteArray Wav(const Format& format, const QByteArray& data, std::optional<uint32_t> declaredSize = {});

// Full-scale 16-bit noise: no two stretches alike, so a copy found in a recording is this sound.
QByteArray Noise16(int frames, int channels, unsigned seed);

// The writers below replace the file at path and return path. One that cannot write the whole
// file throws std::runtime_error naming it, which fails the running test.
QString WriteFile(const QString& path, const QByteArray& bytes);
// Stereo 16-bit noise at 44.1 kHz (the default Format), `milliseconds` long.
QString WriteNoise(const QString& path, int milliseconds, unsigned seed);
// A canonical WAV of `piece` played `repeats` times in a row, written a piece at a time so that a
// long file costs no memory.
QString WriteRepeated(const QString& path, const Format& format, const QByteArray& piece, int repeats);

} // namespace wavtest
