#!/usr/bin/env python3
"""Writes the seed corpus of the sound-file open fuzzer: small sound files in the encodings and
containers the player meets, and broken ones of the kinds users have (text, cut short, sizes
that lie, impossible formats).

    python3 fuzz/make_wav_seeds.py [folder]     (default: fuzz/corpus/waveopen beside this script)

The output is deterministic, so running it again changes nothing in the repository.
"""
import math
import pathlib
import struct
import sys

RATE = 8000


def tone(frames, channels, scale, offset=0):
    """A short sine per channel, as integers of the given full scale."""
    out = []
    for i in range(frames):
        for c in range(channels):
            out.append(int(offset + scale * math.sin(2 * math.pi * (440 + 110 * c) * i / RATE)))
    return out


def chunk(tag, body):
    pad = b"\0" if len(body) % 2 else b""
    return tag + struct.pack("<I", len(body)) + body + pad


def riff(chunks, declared=None):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body) if declared is None else declared) + body


def fmt(tag, channels, rate, bits, block_align=None, extra=None):
    align = block_align if block_align is not None else channels * bits // 8
    body = struct.pack("<HHIIHH", tag, channels, rate, rate * align, align, bits)
    if extra is not None:
        body += struct.pack("<H", len(extra)) + extra
    return chunk(b"fmt ", body)


def pcm(bits, channels=1, frames=48):
    if bits == 8:
        return bytes(v & 0xFF for v in tone(frames, channels, 100, 128))
    scale = (1 << (bits - 1)) - 1
    width = bits // 8
    return b"".join(v.to_bytes(width, "little", signed=True) for v in tone(frames, channels, scale // 2))


def floats(fmtchar, channels=1, frames=48):
    return b"".join(struct.pack("<" + fmtchar, v / 1000.0) for v in tone(frames, channels, 500))


def wav(tag, channels, bits, data, rate=RATE, **kw):
    return riff([fmt(tag, channels, rate, bits, **kw), chunk(b"data", data)])


def ima_adpcm():
    # One 256-byte mono block: a 4-byte header (first sample, step index) then 252 bytes of nibbles.
    samples_per_block = (256 - 4) * 2 + 1
    block = struct.pack("<hBB", 0, 20, 0) + bytes((i * 37) & 0xFF for i in range(252))
    return riff([
        fmt(0x11, 1, RATE, 4, block_align=256, extra=struct.pack("<H", samples_per_block)),
        chunk(b"fact", struct.pack("<I", samples_per_block)),
        chunk(b"data", block),
    ])


def ms_adpcm():
    coefs = [(256, 0), (512, -256), (0, 0), (192, 64), (240, 0), (460, -208), (392, -232)]
    samples_per_block = (128 - 7) * 2 + 2
    extra = struct.pack("<HH", samples_per_block, len(coefs)) + b"".join(struct.pack("<hh", *c) for c in coefs)
    block = struct.pack("<Bhhh", 0, 16, 100, -100) + bytes((i * 53) & 0xFF for i in range(128 - 7))
    return riff([
        fmt(0x02, 1, RATE, 4, block_align=128, extra=extra),
        chunk(b"fact", struct.pack("<I", samples_per_block)),
        chunk(b"data", block),
    ])


def extensible(channels=6):
    pcm_guid = bytes.fromhex("0100000000001000800000aa00389b71")
    extra = struct.pack("<HI", 16, 0x3F) + pcm_guid
    return riff([fmt(0xFFFE, channels, RATE, 16, extra=extra), chunk(b"data", pcm(16, channels, 16))])


def with_list_and_odd_chunk():
    info = b"INFO" + chunk(b"INAM", b"seed\0")
    return riff([
        fmt(1, 1, RATE, 8),
        chunk(b"LIST", info),
        chunk(b"junk", b"odd"),
        chunk(b"data", pcm(8, 1, 33)),
    ])


def aiff():
    frames = 32
    # 80-bit extended 8000.0: exponent 16383 + 12, mantissa 8000 << (63 - 12).
    rate = struct.pack(">HQ", 16383 + 12, 8000 << (63 - 12))
    comm = struct.pack(">hIh", 1, frames, 16) + rate
    data = b"".join(v.to_bytes(2, "big", signed=True) for v in tone(frames, 1, 8000))
    ssnd = struct.pack(">II", 0, 0) + data
    body = b"AIFF" + b"COMM" + struct.pack(">I", len(comm)) + comm + b"SSND" + struct.pack(">I", len(ssnd)) + ssnd
    return b"FORM" + struct.pack(">I", len(body)) + body


def au():
    data = b"".join(v.to_bytes(2, "big", signed=True) for v in tone(32, 1, 8000))
    return struct.pack(">4sIIIII", b".snd", 28, len(data), 3, RATE, 1) + b"seed" + data


def seeds():
    good = wav(1, 2, 16, pcm(16, 2, 24))
    yield "pcm16_stereo.wav", good
    yield "pcm8_mono.wav", wav(1, 1, 8, pcm(8))
    yield "pcm24.wav", wav(1, 1, 24, pcm(24))
    yield "pcm32.wav", wav(1, 2, 32, pcm(32, 2, 24))
    yield "float32.wav", wav(3, 1, 32, floats("f"), extra=b"")
    yield "float64.wav", wav(3, 1, 64, floats("d", 1, 24), extra=b"")
    yield "alaw.wav", wav(6, 1, 8, bytes((i * 7) & 0xFF for i in range(48)))
    yield "ulaw.wav", wav(7, 1, 8, bytes((i * 11) & 0xFF for i in range(48)))
    yield "ima_adpcm.wav", ima_adpcm()
    yield "ms_adpcm.wav", ms_adpcm()
    yield "extensible_6ch.wav", extensible()
    yield "list_and_odd_chunk.wav", with_list_and_odd_chunk()
    yield "tone.aiff", aiff()
    yield "tone.au", au()
    # Broken files.
    yield "text.wav", b"This is not a sound file.\n"
    yield "header_only.wav", wav(1, 1, 16, b"")
    yield "truncated_header.wav", good[:22]
    yield "truncated_data.wav", good[:60]
    yield "declared_far_beyond.wav", riff([fmt(1, 1, RATE, 16), b"data" + struct.pack("<I", 0x7FFFFFF0) + pcm(16, 1, 8)],
                                          declared=0xFFFFFFF0)
    yield "zero_channels.wav", wav(1, 0, 16, pcm(16))
    yield "zero_rate.wav", wav(1, 1, 16, pcm(16), rate=0)
    yield "many_channels.wav", wav(1, 40, 8, pcm(8, 40, 2))
    yield "huge_rate.wav", wav(1, 1, 16, pcm(16), rate=4000000)
    yield "unknown_tag.wav", wav(0x1234, 1, 16, pcm(16))
    yield "short_fmt.wav", riff([chunk(b"fmt ", struct.pack("<HHI", 1, 1, RATE)), chunk(b"data", pcm(16))])
    yield "no_data_chunk.wav", riff([fmt(1, 1, RATE, 16)])


def main():
    folder = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).parent / "corpus" / "waveopen"
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in seeds():
        (folder / name).write_bytes(data)


if __name__ == "__main__":
    main()
