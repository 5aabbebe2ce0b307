#!/usr/bin/env python3
"""Builds the picture of the MATRIX example: two lines of 5x7 text on the
16x80 dot matrix. Prints the picture as text and as the column table of
matrix.asm and matrix.c (two bytes a column: rows 0-7, then rows 8-15,
bit 0 the top row of each half)."""
import sys

FONT = {
    "H": ["X...X", "X...X", "X...X", "XXXXX", "X...X", "X...X", "X...X"],
    "E": ["XXXXX", "X....", "X....", "XXXX.", "X....", "X....", "XXXXX"],
    "L": ["X....", "X....", "X....", "X....", "X....", "X....", "XXXXX"],
    "O": [".XXX.", "X...X", "X...X", "X...X", "X...X", "X...X", ".XXX."],
    "8": [".XXX.", "X...X", "X...X", ".XXX.", "X...X", "X...X", ".XXX."],
    "0": [".XXX.", "X...X", "X..XX", "X.X.X", "XX..X", "X...X", ".XXX."],
    "5": ["XXXXX", "X....", "XXXX.", "....X", "....X", "X...X", ".XXX."],
    "1": ["..X..", ".XX..", "..X..", "..X..", "..X..", "..X..", ".XXX."],
    "S": [".XXXX", "X....", "X....", ".XXX.", "....X", "....X", "XXXX."],
    "I": [".XXX.", "..X..", "..X..", "..X..", "..X..", "..X..", ".XXX."],
    "M": ["X...X", "XX.XX", "X.X.X", "X.X.X", "X...X", "X...X", "X...X"],
    "6": ["..XX.", ".X...", "X....", "XXXX.", "X...X", "X...X", ".XXX."],
    "X": ["X...X", "X...X", ".X.X.", "..X..", ".X.X.", "X...X", "X...X"],
    " ": ["....."] * 7,
}

LINES = [(1, "HELLO 8051"), (9, "SIM51 16X80")]
W, H = 80, 16


def picture():
    rows = [["."] * W for _ in range(H)]
    for top, text in LINES:
        width = len(text) * 6 - 1
        left = (W - width) // 2
        for n, ch in enumerate(text):
            for r, line in enumerate(FONT[ch]):
                for c, dot in enumerate(line):
                    if dot == "X":
                        rows[top + r][left + n * 6 + c] = "X"
    return ["".join(r) for r in rows]


def columns(rows):
    out = []
    for c in range(W):
        lo = sum(1 << r for r in range(8) if rows[r][c] == "X")
        hi = sum(1 << r for r in range(8) if rows[8 + r][c] == "X")
        out.append((lo, hi))
    return out


def main():
    rows = picture()
    cols = columns(rows)
    what = sys.argv[1] if len(sys.argv) > 1 else "text"
    if what == "text":
        for r in rows:
            print(r)
    elif what == "asm":
        for i in range(0, W, 4):
            print("\t.db\t" + ", ".join("0x%02X, 0x%02X" % cols[j] for j in range(i, i + 4)))
    elif what == "c":
        for i in range(0, W, 4):
            print("    " + " ".join("0x%02X, 0x%02X," % cols[j] for j in range(i, i + 4)))
    elif what == "test":
        for r in rows:
            print('    "%s",' % r)


if __name__ == "__main__":
    main()
