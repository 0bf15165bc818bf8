// WavFiles.h — WAV files made by the tests themselves: a canonical header over any data.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>

namespace wavtest {

struct Format {
    uint16_t tag = 1;  // 1 integer PCM, 3 IEEE float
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

} // namespace wavtest
