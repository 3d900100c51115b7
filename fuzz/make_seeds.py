#!/usr/bin/env python3
"""Writes small seed inputs for the fuzz targets: fuzz/make_seeds.py OUTDIR.

OUTDIR/bmp, OUTDIR/wav, OUTDIR/keyscript, OUTDIR/simargs and OUTDIR/settings each get a
handful of tiny, well-formed files (plus a few near misses) that reach the
decoders' main paths, so the fuzzers start from real structure instead of
noise. A command line is its arguments separated by NUL bytes.
"""
import os
import struct
import sys


def bmp(width, height, bpp, rows, palette=b"", compression=0, top_down=False,
        masks=b"", header=40):
    """rows: list of raw row bytes (unpadded), top row first."""
    stride = ((width * bpp + 31) // 32) * 4
    body = b""
    order = rows if top_down else list(reversed(rows))
    for r in order:
        body += r + b"\0" * (stride - len(r))
    info = struct.pack("<IiiHHIIiiII", header, width, -height if top_down else height,
                       1, bpp, compression, len(body), 2835, 2835,
                       len(palette) // 4, 0)
    info += b"\0" * (header - 40) + masks
    offset = 14 + len(info) + len(palette)
    head = b"BM" + struct.pack("<IHHI", offset + len(body), 0, 0, offset)
    return head + info + palette + body


def rle_bmp(width, height, bpp, stream, palette):
    """An RLE8 (bpp 8) or RLE4 (bpp 4) picture of the stream given."""
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bpp, 1 if bpp == 8 else 2,
                       len(stream), 2835, 2835, len(palette) // 4, 0)
    offset = 14 + len(info) + len(palette)
    return b"BM" + struct.pack("<IHHI", offset + len(stream), 0, 0, offset) + info + palette + stream


def adpcm_wav(tag, channels, block_align, blocks):
    """An MS ADPCM (tag 2) or IMA ADPCM (0x11) file of `blocks` blocks of
    made-up codes after plausible headers."""
    if tag == 2:
        spb = 2 + (block_align - 7 * channels) * 2 // channels
        coefs = [(256, 0), (512, -256), (0, 0), (192, 64), (240, 0), (460, -208), (392, -232)]
        ext = struct.pack("<HH", spb, len(coefs)) + b"".join(struct.pack("<hh", *c) for c in coefs)
    else:
        spb = 1 + (block_align - 4 * channels) // (4 * channels) * 8 if channels > 1 else \
            1 + (block_align - 4) * 2
        ext = struct.pack("<H", spb)
    fmt = struct.pack("<HHIIHHH", tag, channels, 22050, 22050 * block_align // spb, block_align, 4,
                      len(ext)) + ext
    data = b""
    for b in range(blocks):
        if tag == 2:
            head = bytes([b % 7] * channels) + struct.pack("<h", 20 + b) * channels + \
                struct.pack("<h", 300 * b) * channels + struct.pack("<h", -200 * b) * channels
        else:
            head = b"".join(struct.pack("<hBB", 1000 * b - 3000, (b * 11) % 89, 0)
                            for _ in range(channels))
        body = bytes((i * 29 + b * 7) & 0xFF for i in range(block_align - len(head)))
        data += head + body
    data = data[:len(data) - block_align // 3]  # the last block cut short
    chunks = b"fmt " + struct.pack("<I", len(fmt)) + fmt
    chunks += b"data" + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")
    return b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks


def wav(rate, channels, bits, frames, fmt_tag=1, extra_chunks=b"", data=None):
    block = channels * bits // 8
    if data is None:
        data = bytes((i * 37) & 0xFF for i in range(frames * block))
    fmt = struct.pack("<HHIIHH", fmt_tag, channels, rate, rate * block, block, bits)
    if fmt_tag == 0xFFFE:
        fmt += struct.pack("<HHI", 22, bits, 3) + struct.pack("<IHH", 1, 0, 0x10) + \
            b"\x80\x00\x00\xaa\x00\x38\x9b\x71"
    chunks = b"fmt " + struct.pack("<I", len(fmt)) + fmt + extra_chunks
    chunks += b"data" + struct.pack("<I", len(data)) + data
    if len(data) % 2:
        chunks += b"\0"
    return b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks


def write(directory, name, content):
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, name), "wb") as f:
        f.write(content)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "seeds"
    d = os.path.join(out, "bmp")
    px = bytes([0, 0, 255, 0, 255, 0, 255, 0, 0])
    write(d, "24bit_3x2.bmp", bmp(3, 2, 24, [px, px[::-1]]))
    write(d, "24bit_topdown.bmp", bmp(3, 2, 24, [px, px], top_down=True))
    write(d, "32bit_2x2.bmp", bmp(2, 2, 32, [b"\1\2\3\0\4\5\6\0"] * 2))
    write(d, "32bit_bitfields.bmp",
          bmp(2, 1, 32, [b"\1\2\3\0\4\5\6\0"], compression=3,
              masks=struct.pack("<III", 0xFF0000, 0xFF00, 0xFF)))
    pal = b"".join(struct.pack("<BBBB", i * 16, 255 - i * 16, i, 0) for i in range(16))
    write(d, "8bit_4x2.bmp", bmp(4, 2, 8, [b"\0\1\2\3", b"\4\5\6\7"], palette=pal))
    write(d, "4bit_5x1.bmp", bmp(5, 1, 4, [b"\x01\x23\x40"], palette=pal))
    write(d, "1bit_9x2.bmp", bmp(9, 2, 1, [b"\xa5\x80", b"\x5a\x00"], palette=pal[:8]))
    write(d, "v5header_1x1.bmp", bmp(1, 1, 24, [b"\1\2\3"], header=124))
    write(d, "rle8.bmp", bmp(2, 1, 8, [b"\2\1\0\1"], palette=pal, compression=1))
    # RLE8 and RLE4 streams given whole: runs, literals, a delta, ends of
    # rows and of the picture.
    rle8 = b"\3\1\0\0\0\3\4\5\6\0\0\0\1\1\0\2\1\0\1\7\0\0\0\1"
    write(d, "rle8_stream.bmp", rle_bmp(4, 3, 8, rle8, pal))
    rle4 = b"\4\x12\0\0\0\3\x34\x50\0\2\1\0\1\x60\0\0\0\1"
    write(d, "rle4_stream.bmp", rle_bmp(5, 3, 4, rle4, pal))
    px16 = struct.pack("<HHH", 0x7FFF, 0x001F, 0x7C00)
    write(d, "16bit_555.bmp", bmp(3, 2, 16, [px16, px16]))
    write(d, "16bit_565.bmp",
          bmp(3, 2, 16, [px16, px16], compression=3,
              masks=struct.pack("<III", 0xF800, 0x07E0, 0x001F)))
    write(d, "16bit_4444_alpha.bmp",
          bmp(3, 1, 16, [px16], compression=6,
              masks=struct.pack("<IIII", 0x0F00, 0x00F0, 0x000F, 0xF000)))
    write(d, "32bit_111110.bmp",
          bmp(2, 1, 32, [b"\1\2\3\4\5\6\7\x08"], compression=3,
              masks=struct.pack("<III", 0xFFE00000, 0x001FFC00, 0x3FF)))
    core = struct.pack("<IHHHH", 12, 3, 2, 1, 8)
    core_pal = b"".join(struct.pack("<BBB", i * 40, 255 - i * 40, i) for i in range(5))
    core_px = b"\0\1\2\0\3\4\1\0"
    write(d, "core_8bit.bmp", b"BM" + struct.pack("<IHHI", 14 + 12 + 15 + 8, 0, 0, 14 + 12 + 15) +
          core + core_pal + core_px)
    write(d, "os2v2_8bit.bmp", bmp(4, 2, 8, [b"\0\1\2\3", b"\4\5\6\7"], palette=pal, header=64))

    d = os.path.join(out, "wav")
    write(d, "s16_stereo_44100.wav", wav(44100, 2, 16, 8))
    write(d, "s16_mono_22050.wav", wav(22050, 1, 16, 9))
    write(d, "u8_mono_11025.wav", wav(11025, 1, 8, 7))
    write(d, "u8_stereo_8000.wav", wav(8000, 2, 8, 5))
    write(d, "s24_mono_48000.wav", wav(48000, 1, 24, 4))
    write(d, "f32_stereo_44100.wav", wav(44100, 2, 32, 3, fmt_tag=3))
    write(d, "extensible_s16.wav", wav(44100, 2, 16, 4, fmt_tag=0xFFFE))
    write(d, "list_chunk.wav",
          wav(44100, 1, 16, 3, extra_chunks=b"LIST\x05\0\0\0INFOx\0"))
    write(d, "odd_data.wav", wav(11025, 1, 8, 3))
    write(d, "rate_1hz.wav", wav(1, 1, 8, 2))
    write(d, "ms_adpcm_mono.wav", adpcm_wav(2, 1, 64, 3))
    write(d, "ms_adpcm_stereo.wav", adpcm_wav(2, 2, 78, 3))
    write(d, "ima_adpcm_mono.wav", adpcm_wav(0x11, 1, 37, 3))
    write(d, "ima_adpcm_stereo.wav", adpcm_wav(0x11, 2, 72, 3))

    d = os.path.join(out, "keyscript")
    write(d, "walk.keys", b"0 down 77\n120 up 77\n# comment\n\n200 down 57\n200 up 57\n")
    write(d, "chord.keys", b"  10 down 75\n10 down 72\n900 up 72\n901 up 75\n")
    write(d, "modifiers.keys", b"0 down 42\r\n5 down 16\r\n9 up 16\r\n9 up 42\r\n")
    write(d, "bad_order.keys", b"50 down 1\n40 up 1\n")

    d = os.path.join(out, "settings")
    write(d, "main.ini", b"[blueknight]\nmute = 1\nvolume = 3\nfullscreen = 0\n")
    write(d, "own_keys.ini", b"[keyboard]\nwalk_up = W\nwalk_left = A, Left\nwalk_down = S\n"
          b"walk_right = D\ngun = J\nfire = K\nsword = L\n[pad]\nfire = B\nend_game = A\n")
    write(d, "conflicts.ini", b"[keyboard]\nfire = K\nsword = K\ngun = Up\n[pad]\nmute = Y\n"
          b"gun = RB\n[mouse]\nfire = Left\n")
    write(d, "names.ini", b"[keyboard]\npause = Pause, F1\nmute = escape\nquit =\n"
          b"[pad]\nany_key = Guide, Other, StickUp\nwalk_up = DPadUp\n")

    d = os.path.join(out, "simargs")
    lines = {
        "all.args": ["--dir", "d", "--keys", "-", "--until", "60000", "--repeat", "500,33",
                     "--start", "2026-01-01 12:00:00", "--trace", "-", "--snap", "100:a.bmp"],
        "repeat_off.args": ["--repeat", "off", "--until", "9000000000000"],
        "leap_day.args": ["--start", "2000-02-29 23:59:59", "--snap", "0:x.BMP"],
        "help.args": ["--help"],
        "near_miss.args": ["--until", "9000000000001", "--repeat", "1,0"],
    }
    for name, args in lines.items():
        write(d, name, b"\0".join(a.encode() for a in args))


if __name__ == "__main__":
    main()
