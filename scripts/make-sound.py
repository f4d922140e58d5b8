#!/usr/bin/env python3
"""Writes the program's notification chime, resources/notify.wav: two soft bell-like tones a fourth apart
(E5 then A5), each with a short attack and a long fading tail, 16-bit PCM mono at 22050 Hz, 0.75 s.

Only the standard library is used, so the file can be made again anywhere:
    python3 scripts/make-sound.py [output.wav]
"""

import math
import os
import struct
import sys
import wave

RATE = 22050
LENGTH = 0.75  # seconds
PEAK = 0.45  # of full scale: a notice, not an alarm

# (start in seconds, frequency in Hz, loudness)
NOTES = ((0.0, 659.25, 1.0), (0.16, 880.0, 0.85))


def note(t, freq, loud):
    if t < 0:
        return 0.0
    attack = min(1.0, t / 0.008)  # 8 ms: soft enough not to click
    decay = math.exp(-t * 6.5)
    # a little of the octave and the twelfth gives the tone a bell's warmth without harshness
    tone = (
        math.sin(2 * math.pi * freq * t)
        + 0.22 * math.exp(-t * 9.0) * math.sin(2 * math.pi * 2 * freq * t)
        + 0.06 * math.exp(-t * 14.0) * math.sin(2 * math.pi * 3 * freq * t)
    )
    return loud * attack * decay * tone


def samples():
    count = int(RATE * LENGTH)
    raw = []
    for i in range(count):
        t = i / RATE
        raw.append(sum(note(t - start, freq, loud) for start, freq, loud in NOTES))
    # fade the last 60 ms to silence so the sound ends without a click
    fade = int(RATE * 0.06)
    for i in range(fade):
        raw[count - fade + i] *= 1.0 - (i + 1) / fade
    scale = PEAK / max(abs(v) for v in raw)
    return [int(round(v * scale * 32767)) for v in raw]


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "resources", "notify.wav")
    with wave.open(target, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", v) for v in samples()))


if __name__ == "__main__":
    main()
