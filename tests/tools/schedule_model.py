#!/usr/bin/env python3
"""Checks `sorvenna-ini schedule` against a model of the event table written
apart from the program, in exact rational arithmetic: a token's decimal text
goes to the nearest 64-bit-mantissa extended value, then to Float48 by its
first dropped bit; every running sum the same way. Generated methods are
written with `sorvenna-ini build`, compiled with `schedule`, and every event's
six bytes and mask, the total time and the scale must match.

usage: schedule_model.py SORVENNA_INI SCRATCH_DIR
"""
import json
import os
import random
import re
import subprocess
import sys
from fractions import Fraction

LARGEST = (2 - Fraction(1, 2**39)) * Fraction(2) ** 126
SMALLEST = Fraction(1, 2**128)
REAL = re.compile(r"^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$")
ENTRIES = 101


def round_bits(x, bits, ties_to_even):
    """x > 0 rounded to `bits` significant bits."""
    e = x.numerator.bit_length() - x.denominator.bit_length()
    while True:
        m = x / Fraction(2) ** (e - bits + 1)
        if m >= 2**bits:
            e += 1
        elif m < 2 ** (bits - 1):
            e -= 1
        else:
            break
    kept = m.numerator // m.denominator
    rest = m - kept
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and (not ties_to_even or kept % 2 == 1)):
        kept += 1
    return Fraction(kept) * Fraction(2) ** (e - bits + 1)


def extended(x):
    return 0 if x == 0 else (1 if x > 0 else -1) * round_bits(abs(x), 64, True)


def float48(x):
    """The stored value, or None beyond the range."""
    if x == 0:
        return Fraction(0)
    r = round_bits(abs(x), 40, False)
    if r < SMALLEST:
        return Fraction(0)
    if r > LARGEST:
        return None
    return r if x > 0 else -r


def float48_bytes(v):
    if v == 0:
        return "00 00 00 00 00 00"
    a = abs(v)
    e = 0
    while a / Fraction(2) ** e >= 2:
        e += 1
    while a / Fraction(2) ** e < 1:
        e -= 1
    fraction = (a / Fraction(2) ** e - 1) * 2**39
    assert fraction.denominator == 1
    raw = [e + 129] + [(fraction.numerator >> (8 * i)) & 0xFF for i in range(5)]
    raw[5] |= 0x80 if v < 0 else 0
    return " ".join("%02x" % b for b in raw)


def decode(text):
    raw = bytes(int(b, 16) for b in text.split())
    if raw[0] == 0:
        return Fraction(0)
    fraction = int.from_bytes(raw[1:5] + bytes([raw[5] & 0x7F]), "little")
    value = (1 + Fraction(fraction, 2**39)) * Fraction(2) ** (raw[0] - 129)
    return -value if raw[5] & 0x80 else value


def token_value(token):
    text = token[:20]
    if not REAL.match(text):
        return Fraction(0)
    value = float48(extended(Fraction(text)))
    return Fraction(0) if value is None or value < 0 else value


def insert(times, states, instant):
    end = 1
    while end < 99 and times[end] != 0:
        end += 1
    k = 1
    while times[k] != 0 and times[k] < instant:
        k += 1
    if k == end:
        times[k] = instant
    elif times[k] != instant:
        for u in range(end, k - 1, -1):
            times[u], states[u] = times[u - 1], states[u - 1]
        times[k] = instant


def compile_method(texts, cycle_time, count, width):
    total = float48(extended(count * cycle_time))
    scale = float48(extended(Fraction(width) / total)) if cycle_time > 0 and count >= 1 else Fraction(0)
    times, states = [Fraction(0)] * ENTRIES, [0] * ENTRIES
    times[1] = cycle_time
    for valve, text in enumerate(texts):
        text = text[:100].replace(" ", "")
        if not text:
            continue
        previous = Fraction(0)
        for number, token in enumerate(text.split(","), start=1):
            instant = float48(extended(previous + token_value(token)))
            if instant > 0:
                insert(times, states, instant)
            if number % 2 == 0:
                a = times.index(previous)
                b = a + times[a:].index(instant)
                for i in range(a, b):
                    states[i] |= 1 << valve
            previous = instant
    events = []
    for i in range(ENTRIES):
        if i > 0 and times[i] == 0:
            break
        events.append((float48_bytes(times[i]), states[i]))
    return float48_bytes(total), float48_bytes(scale), events


TOKENS = ["", "1e0", "2E-1", " 3 ", "x", "0.05", "1.000000000000000000a", "1.0000000000000000001",
          "+.5", "5.", "-2", "1e-3", "0.1e1", "12345678901234567890123", "1,"]


def phase_list(rng):
    tokens = []
    for _ in range(rng.randint(0, 20)):
        kind = rng.random()
        if kind < 0.5:
            tokens.append(str(rng.randint(0, 9)))
        elif kind < 0.8:
            tokens.append("%d.%d" % (rng.randint(0, 5), rng.randint(0, 99)))
        else:
            tokens.append(rng.choice(TOKENS))
    return ",".join(tokens)[:99]


def run(*args):
    return subprocess.run(list(args), check=True, capture_output=True, text=True).stdout


def main():
    ini, scratch = sys.argv[1], sys.argv[2]
    os.makedirs(scratch, exist_ok=True)
    document, record = scratch + "/method.json", scratch + "/sorvenna.ini"
    rng = random.Random(20261222)
    mismatches = 0
    cases = 300
    for _ in range(cases):
        texts = [phase_list(rng) for _ in range(4)]
        cycle_time = rng.choice([20, 2.5, 7, 0.3, 13.37, 60, 0.07, 3.3333, 10, 45.1])
        count = rng.randint(1, 40)
        width = rng.choice([595, 755, 979, 3805])
        with open(document, "w") as out:
            json.dump({"methods": [{"slot": 0, "name": "M", "valve_times": texts,
                                    "cycle_time": cycle_time, "cycle_count": count}]}, out)
        run(ini, "build", document, record)
        stored = decode(json.loads(run(ini, "show", record))["methods"][0]["cycle_time_f48"])
        got = json.loads(run(ini, "schedule", record, "--width", str(width)))
        total, scale, events = compile_method(texts, stored, count, width)
        shown = [(event["time_f48"], event["mask"]) for event in got["events"]]
        if (got["total_time_f48"], got["pixels_per_second_f48"], shown) != (total, scale, events):
            mismatches += 1
            print("mismatch:", texts, cycle_time, count, width, file=sys.stderr)
    print("%d passed, %d failed" % (cases - mismatches, mismatches))
    return 1 if mismatches else 0


if __name__ == "__main__":
    sys.exit(main())
