#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets from the example files and a few
small cases of the line rules and number fields. Run from the repository:
fuzz/make_corpus.py"""
import pathlib
import struct

root = pathlib.Path(__file__).resolve().parent
examples = root.parent / "examples"
fortran = (examples / "main.for").read_bytes()
errors = (examples / "main.err").read_bytes()

small_fortran = b"      PROGRAM T\r\n      X = 1\r\n      END\r\n"
small_errors = b"compiling T.FOR\r\nT.FOR(2) : error: example message\r\n\r\n"

texts = [
    fortran,
    errors,
    b"abc",
    b"abc\r\n\x1a",
    b"abc\ndef\n",
    b"abc\rdef\r\nnext\r\n",
    b"x" * 100 + b"\r\n" + b"y" * 80 + b"\r\n",
    b"tab\there\x1a inside\r\n\x00\x00\x1a",
    b"a" * 1020 + b"\x1a\x00\x1a\x00\x1a" + b"b\r\n",
    b"\x00" * 3000 + b"line\r\n",
]
# UTF-16 text; the option byte's two high bits put a mark before it: 0x40 a
# little-endian one, 0x80 a big-endian one.
utf16_texts = [
    (0x40, errors.decode("ascii").encode("utf-16-le")),
    (0x83, errors.decode("ascii").encode("utf-16-be")),
    (0x41, "X.FOR(1) : \U0001F600 pair\r\n".encode("utf-16-le")),
    (0x45, b"a\x00\x00\xd8b\x00\r\x00\n\x00\x00\xdc" + b"z"),
    (0xc0, b"abc\r\n"),
]
fields = [b" 12", b"12 ", b"0012", b"-3", b"+7", b"   ", b"12,5", b"16#1F", b"#FF",
          b"1.5", b"12A", b"2#102", b"37#1", b"1#0#", b"-36#ZZZZZ", b"999999999"]
lines = [b"MAIN.FOR(217) : error F2115: syntax error",
         b"C:\\F (X86)\\MAIN.FOR(12) : warning",
         b"MAIN.for(12) lower case", b"X.FOR(1234567890) too wide", b"X.FOR() empty"]
runs = [
    (0, fortran, errors),
    (4, small_fortran, small_errors),
    (0x82, small_fortran, b"T.FOR(9) : after the end\r\nT.FOR(0) : line 0\r\nT.FOR(2) : x\r\n"),
    (1, b"A\r\nB\r\n", b"T.FOR(1.5) : bad number\r\n"),
    (0x11, fortran, b"\xff\xfe" + errors.decode("ascii").encode("utf-16-le")),
    (2, b"\xfe\xff" + small_fortran.decode("ascii").encode("utf-16-be"), small_errors),
]


def write(directory, name, data):
    path = root / "corpus" / directory
    path.mkdir(parents=True, exist_ok=True)
    (path / name).write_bytes(data)


for i, text in enumerate(texts):
    write("line_reader", f"text{i:02}", bytes([i % 32]) + text)
for i, (options, text) in enumerate(utf16_texts):
    write("line_reader", f"utf16_{i:02}", bytes([options]) + text)
for i, field in enumerate(fields):
    write("number_field", f"field{i:02}", bytes([len(field) - 1]) + field)
for i, line in enumerate(lines):
    write("number_field", f"line{i:02}", line)
for i, (options, source, messages) in enumerate(runs):
    write("listing_run", f"run{i:02}", bytes([options]) + struct.pack("<H", len(source))
          + source + messages)
