#!/usr/bin/env python3
"""Writes a fortran file and an error file for measuring zento.

The fortran file holds N fixed-form source lines ending in CR LF: about 85% of
them statements (some 5% of all lines run past column 72, with a sequence
number in columns 73 to 80), about 15% comments or blank lines. The error file
holds what the FL32 compile command prints for it: a heading, then a compiler
message for every K-th line, in the form

    BIG.FOR(n) : error F2115: text

with plain lines (the compiler's notes and source quotes) among them, and a
closing count. The same seed always gives the same bytes.

With --width W every line of the fortran file is W bytes long, its CR LF
included: the same lines, each run on with a trailing comment, as free-form
sources of long statements and notes have them.

    generate.py [--seed S] [--name BIG.FOR] [--width W] LINES EVERY FORTRAN_FILE ERROR_FILE
"""

import argparse
import random
import sys

# Lines are drawn from pools built once per run: drawing a pool index costs
# one random() call, which keeps 4 million lines to a few seconds.
POOL_SIZE = 4096
CHUNK_LINES = 65536

LONG_SHARE = 0.05
COMMENT_SHARE = 0.10
BLANK_SHARE = 0.05

VARIABLES = ["I", "J", "K", "N", "X", "Y", "Z", "SUM", "AVG", "TEMP", "ISQ", "ICUBE",
             "ALPHA", "BETA", "DELTA", "COUNT", "TOTAL", "RATE"]
STATEMENTS = [
    "{v} = {w} + {n} * ({u} - {w}) / {m}.0",
    "{v} = {w} * {n}.0 + {u} * {w} - {v} / {m}.5",
    "{v}({n}) = {w}({n}) - {u}({m}) / {m}.5 + {v}({m})",
    "IF ({v} .GT. {n} .AND. {w} .LT. {u}) GOTO {m}0",
    "IF ({v} .LE. {w}) {u} = {u} + {v} * {w} - {n}",
    "DO {m}0 {v} = 1, {n}, {m}",
    "CALL SUB{m}({v}, {w}, {n}, {u}({m}), MAX{v})",
    "WRITE (*, {m}00) {v}, {w}, {u}, {v} + {w}",
    "READ (5, *, END={m}0) {v}, {w}, {u}",
    "{u} = SQRT({v}**2 + {w}**2) + ABS({v} - {n}.0)",
    "INTEGER {v}, {w}, {u}, MAX{v}, MIN{w}",
    "REAL {v}({n}), {w}({m}), {u}({n}, {m})",
    "{m}00 FORMAT (1X, I{m}, F{m}.2, 2X, A{n})",
    "{v} = ({w} + {u}) * ({v} - {n}.0) / ({w} * {m}.0 + {u} - 1.0)",
    "CALL REPORT({v}, {w}, {u}, {n}, '{v} AND {w} OUT OF RANGE')",
    "IF ({v} .EQ. 0) WRITE (*, *) 'NO {w} LEFT AFTER STEP', {n}",
    "CONTINUE",
    "RETURN",
    "PARAMETER (MAX{v} = {n}, MIN{w} = {m})",
]
COMMENTS = [
    "C     {v} HOLDS THE RUNNING {w} OF THE TABLE, RESET AT LABEL {n}",
    "C     LOOP OVER ALL ENTRIES UP TO {n} AND ADD THEM INTO {u}",
    "C",
    "*     CHECK {v} AGAINST THE LIMIT {n} BEFORE THE NEXT PASS",
    "C     ----------------------------------------------------------------",
    "C     COMPUTE {u} FROM {v} AND {w}, AS IN THE REPORT OF {n}",
]
MESSAGES = [
    "error F2115: syntax error",
    "error F2110: missing right parenthesis",
    "error F2111: {v} : argument list incomplete",
    "warning F4000: {v} : variable used before it is set",
    "error F2206: {v} : undefined label",
    "error F2124: CODE GENERATION ERROR",
]
NOTES = [
    "   {v} = {w} + ",
    "          ^",
    "  (compiler note: {n} lines so far)",
    "",
]


def fill(rng, template):
    pick = lambda seq: seq[int(rng.random() * len(seq))]
    return template.format(v=pick(VARIABLES), w=pick(VARIABLES), u=pick(VARIABLES),
                           n=1 + int(rng.random() * 999), m=1 + int(rng.random() * 9))


def statement(rng):
    text = fill(rng, STATEMENTS[int(rng.random() * len(STATEMENTS))])
    roll = rng.random()
    if roll < 0.15:  # a labelled statement
        line = "{:>5} {}".format(10 * (1 + int(rng.random() * 99)), text)
    elif roll < 0.25:  # a continuation line
        line = "     &    " + text
    elif roll < 0.30:  # a statement after a tab, as editors of the day wrote them
        line = "\t" + text
    else:
        line = " " * (6 + 3 * int(rng.random() * 5)) + text
    # Only the long lines drawn on purpose run past column 72.
    return line if len(line) <= 72 else ("      " + text)[:72]


def long_line(rng, number):
    # Columns 73 to 80 hold a sequence number; some lines run on beyond 80.
    text = statement(rng)
    text = (text + "  " + fill(rng, "+ {v} * {w} - {u} / {n}.0 + {v}")).ljust(72)[:72]
    tail = "" if rng.random() < 0.5 else "  ! OVERFLOW {}".format(number)
    return "{}BIG{:05d}{}".format(text, number % 100000, tail)


def widened(lines, width):
    # A comment after the statement, of words from the comment pool, fills
    # the line to its width.
    filler = " ! " + " ".join(c.lstrip("C*").strip() for c in COMMENTS).replace("{", "").replace("}", "") + " "
    filler = filler * (1 + width // len(filler))
    for line in lines:
        yield (line.ljust(72) + filler)[:width - 2]


def build_pools(rng):
    return {
        "statement": [statement(rng) for _ in range(POOL_SIZE)],
        "comment": [fill(rng, COMMENTS[int(rng.random() * len(COMMENTS))])
                    for _ in range(POOL_SIZE)],
    }


def source_lines(rng, pools, count):
    statements = pools["statement"]
    comments = pools["comment"]
    for number in range(1, count + 1):
        roll = rng.random()
        if roll < LONG_SHARE:
            yield long_line(rng, number)
        elif roll < LONG_SHARE + COMMENT_SHARE:
            yield comments[int(rng.random() * POOL_SIZE)]
        elif roll < LONG_SHARE + COMMENT_SHARE + BLANK_SHARE:
            yield ""
        else:
            yield statements[int(rng.random() * POOL_SIZE)]


def error_lines(rng, name, count, every):
    yield "FL32 compile: " + name.lower()
    yield ""
    messages = 0
    for number in range(every, count + 1, every):
        text = fill(rng, MESSAGES[int(rng.random() * len(MESSAGES))])
        yield "{}({}) : {}".format(name, number, text)
        messages += 1
        if rng.random() < 0.25:
            yield fill(rng, NOTES[int(rng.random() * len(NOTES))])
    yield ""
    yield "{} errors".format(messages)


def write_lines(path, lines):
    with open(path, "wb") as out:
        chunk = []
        for line in lines:
            chunk.append(line)
            if len(chunk) == CHUNK_LINES:
                out.write(("\r\n".join(chunk) + "\r\n").encode("ascii"))
                chunk.clear()
        if chunk:
            out.write(("\r\n".join(chunk) + "\r\n").encode("ascii"))


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--name", default="BIG.FOR", help="file name the messages give")
    parser.add_argument("--width", type=int, default=0,
                        help="every fortran-file line this many bytes, CR LF included")
    parser.add_argument("lines", type=int, help="number of fortran-file lines")
    parser.add_argument("every", type=int, help="a compiler message every EVERY lines")
    parser.add_argument("fortran_file")
    parser.add_argument("error_file")
    args = parser.parse_args(argv)
    if args.lines < 0 or args.every < 1:
        parser.error("LINES must be 0 or more and EVERY 1 or more")
    rng = random.Random(args.seed)
    pools = build_pools(rng)
    lines = source_lines(rng, pools, args.lines)
    if args.width:
        if args.width < 74:
            parser.error("WIDTH must be at least 74")
        lines = widened(lines, args.width)
    write_lines(args.fortran_file, lines)
    write_lines(args.error_file, error_lines(rng, args.name, args.lines, args.every))


if __name__ == "__main__":
    main(sys.argv[1:])
