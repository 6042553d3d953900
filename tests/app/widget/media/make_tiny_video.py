#!/usr/bin/env python3
"""Writes tiny.avi beside this script: a 32 x 16 video (aspect ratio 2) of six
uncompressed frames at 6 frames a second, a bar moving across a blue ground. The media
view's tests play it; it is made here so that no sample comes from elsewhere."""
import os
import struct

WIDTH, HEIGHT, FRAMES, FPS = 32, 16, 6, 6
ROW = (WIDTH * 3 + 3) & ~3
FRAME_BYTES = ROW * HEIGHT


def chunk(fourcc, data):
    pad = b"\0" if len(data) % 2 else b""
    return fourcc + struct.pack("<I", len(data)) + data + pad


def lst(kind, data):
    return chunk(b"LIST", kind + data)


def frame(n):
    rows = []
    for y in range(HEIGHT):
        row = bytearray()
        for x in range(WIDTH):
            on_bar = (x // 4) == (n % (WIDTH // 4))
            row += bytes((40, 40, 220)) if on_bar else bytes((200, 120, 20))  # BGR
        row += b"\0" * (ROW - WIDTH * 3)
        rows.append(bytes(row))
    return b"".join(reversed(rows))  # bottom-up, as a DIB is stored


def main():
    avih = struct.pack("<IIIIIIIIII4I", 1000000 // FPS, FRAME_BYTES * FPS, 0, 0x10, FRAMES, 0, 1,
                       FRAME_BYTES, WIDTH, HEIGHT, 0, 0, 0, 0)
    strh = struct.pack("<4s4sIHHIIIIIIIIhhhh", b"vids", b"DIB ", 0, 0, 0, 0, 1, FPS, 0, FRAMES,
                       FRAME_BYTES, 0xFFFFFFFF, FRAME_BYTES, 0, 0, WIDTH, HEIGHT)
    strf = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, FRAME_BYTES, 0, 0, 0, 0)
    hdrl = lst(b"hdrl", chunk(b"avih", avih) + lst(b"strl", chunk(b"strh", strh) + chunk(b"strf", strf)))
    frames = [chunk(b"00db", frame(n)) for n in range(FRAMES)]
    movi = lst(b"movi", b"".join(frames))
    index = bytearray()
    offset = 4  # from the "movi" kind
    for data in frames:
        index += struct.pack("<4sIII", b"00db", 0x10, offset, FRAME_BYTES)
        offset += len(data)
    body = b"AVI " + hdrl + movi + chunk(b"idx1", bytes(index))
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tiny.avi")
    with open(out, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


if __name__ == "__main__":
    main()
