#!/bin/sh
# Writes the default environment file TAVEK.INI of the examples folder:
# the name line of the HEX file to load, CR LF, then 28 little-endian
# 16-bit words (the device positions, the two paint flags, the three
# breakpoints), with every byte 0x0A stored as CR LF as a DOS text file
# has it.
#
# Usage: mkini.sh [OUTPUT] (default: TAVEK.INI beside this script)
set -e
out=${1:-$(dirname "$0")/TAVEK.INI}
hex=CHASER.HEX

# One word as two bytes, low byte first; a byte 0x0A becomes 0x0D 0x0A.
word() {
  v=$(( $1 & 0xFFFF ))
  for b in $(( v & 0xFF )) $(( v >> 8 )); do
    [ "$b" -eq 10 ] && printf '\r'
    printf "\\$(printf '%03o' "$b")"
  done
}

{
  printf '%s\r\n' "$hex"
  word 0; word 0xB0; word 0x90; word 0xA0   # 16x80 matrix: column P3, rows P1 and P2
  word 0; word 0x90                         # DIP bank 1: P1
  word 0; word 0xB0                         # DIP bank 2: P3
  word 0; word 0x90                         # keypad: P1
  word 0; word 0x90                         # digit 1: P1
  word 0; word 0xB0                         # digit 2: P3
  word 0; word 0x90                         # decoded digit bank: P1
  word 0; word 0xB0; word 0x90              # 5x7 matrix: columns P3, rows P1
  word 0; word 0x90                         # LED bar 1: P1
  word 0; word 0xB0                         # LED bar 2: P3
  word 0; word 0                            # paint flags
  word -1; word -1; word -1                 # no breakpoints
} > "$out"
