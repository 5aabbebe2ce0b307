#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus/<target>/ (run from anywhere)."""
import os
import struct

TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def put(target, name, data):
    d = os.path.join(TOP, target)
    os.makedirs(d, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("latin-1")
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def hexrec(addr, data, typ=0, bad=False):
    body = bytes([len(data), addr >> 8 & 0xFF, addr & 0xFF, typ]) + bytes(data)
    cs = (0x100 - sum(body) % 0x100) % 0x100
    if bad:
        cs ^= 0x55
    return ":" + body.hex().upper() + "%02X" % cs + "\r\n"


# Intel HEX loader.
END = ":00000001FF"
put("hex", "program", hexrec(0, range(16)) + hexrec(16, [0x74, 0x12, 0x80, 0xFE]) + END)
put("hex", "bad_checksum", hexrec(0x100, [1, 2, 3], bad=True) + END)
put("hex", "end_of_rom", hexrec(0x2FF8, range(16)) + hexrec(0xFFF8, range(16)) + END)
put("hex", "cut_short", hexrec(0x40, range(16))[:20])
put("hex", "noise", "junk :zz\r\n\r\n:0A\x00\xff" + hexrec(0, [0xAA]).lower())
put("hex", "colon", ":")

# Font text loader: 2 bytes fill address, then the file.
nums = " ".join(str(i) for i in range(1, 33))
put("text", "block", b"\x01\x00" + ("X : " + nums + "\r\n").encode())
put("text", "end_of_area", b"\x2F\xF0" + (": " + nums + " : -1 +7 300 x\n").encode())
put("text", "cut_short", b"\x00\x00" + b":\t1 2 3")
put("text", "top_address", b"\xFF\xFF" + (": " + nums).encode())

# Environment loader.
def env(name, words):
    block = b"".join(struct.pack("<H", w & 0xFFFF) for w in words).replace(b"\n", b"\r\n")
    return name.encode() + b"\r\n" + block

DEFAULT = [0, 0xB0, 0x90, 0xA0, 0, 0x90, 0, 0xB0, 0, 0x90, 0, 0x90, 0, 0xB0, 0, 0x90,
           0, 0xB0, 0x90, 0, 0x90, 0, 0xB0, 0, 0, -1, -1, -1]
put("env", "default", env("NULL", DEFAULT))
w = list(DEFAULT)
w[0] = -5
w[25:28] = [0x000A, 0x000D, 0x001A]
put("env", "closed_breakpoints", env("F.INI", w))
w = list(DEFAULT)
w[1:4] = [0x2FFE, 0xFFFF, 0x7FFF]
w[4] = 2
put("env", "edge_addresses", env("PROG.HEX", w))
put("env", "short", env("NULL", DEFAULT)[:30])
put("env", "long_name", env("A" * 40, DEFAULT))
w = list(DEFAULT)
w[8] = 7
put("env", "bad_area", env("NULL", w))

# PCX reader.
def pcx(width, height, version=5, enc=1, bpp=1, planes=4, bpl=None, data=None, sig=0x0A):
    if bpl is None:
        bpl = (width + 7) // 8
    pal = bytes([0, 0, 0, 170, 85, 0, 85, 85, 255, 255, 255, 255] + [0x40 * (i % 4) for i in range(36)])
    head = struct.pack("<BBBBhhhhhh", sig, version, enc, bpp, 0, 0, width - 1, height - 1, 72, 72)
    head += pal + bytes([0, planes]) + struct.pack("<hh", bpl, 1) + bytes(58)
    assert len(head) == 128
    if data is None:
        line = bytes([0xC0 | bpl, 0x5A]) if bpl < 64 else bytes([0xFF])
        data = line * (4 * height)
    return head + data

put("pcx", "small", pcx(9, 5))
put("pcx", "version3", pcx(16, 2, version=3))
put("pcx", "runs", pcx(8, 1, data=bytes([0xC3, 0xFF, 0xC0, 0x12, 0x01, 0x80, 0xC5, 0x0F])))
put("pcx", "cut_short", pcx(40, 10)[:140])
put("pcx", "not_pcx", pcx(8, 8, sig=0x0B))
put("pcx", "256_colour", pcx(8, 8, bpp=8, planes=1))
put("pcx", "no_width", pcx(0, 4))
put("pcx", "wide", pcx(640, 2))
put("pcx", "header_only", pcx(8, 8)[:128])

# Line assembler: 2 bytes start address, then lines.
LINES = """MOV A,#12
SJMP 100
NOP
SETB P1.3
JB ACC.7,20
MOV C,20.1
ANL C,/20.3
SETB 81.1
SETB TI
CLR EA
MOV C,P
MOV P1,#0FF
PUSH ACC
mov a,b
MOV 30,40
CJNE R7,#10,50
ACALL 100
LJMP 1234
MOV DPTR,#1234
MUL AB
MOVC A,@A+DPTR
DB 41
DB 1,2
MOV A,R9
MOV A,#30H
MOV A , R3
MOV ACC,B
SETB IE0
CLR IE1
SETB P1.
JB 2F.7,1
\t  INC   @R0  \x7f
"""
put("asm", "examples", b"\x01\x00" + LINES.encode())
put("asm", "end_of_rom", b"\x2F\xFD" + b"LJMP 1234\nMOV DPTR,#0FFFF\nDB 7\n")
put("asm", "top_address", b"\xFF\xFE" + b"LCALL 0\nAJMP 7FF\n")

# Executor: PC, flags, steps, compile start, compile length, key,
# [positions], internal RAM, ROM.
def exe(pc, flags, steps, prog, iram=None, cstart=0, clen=64, key=0xFF, pos=b""):
    iram = iram if iram is not None else bytes(256)
    return struct.pack(">HBHHBB", pc, flags, steps, cstart, clen, key) + pos + iram + bytes(prog)

count = [0x75, 0x90, 0x00, 0x05, 0x90, 0x80, 0xFC]            # MOV P1,#0; INC P1; SJMP
put("exec", "count", exe(0, 0, 500, count))
put("exec", "count_compiled", exe(0, 1, 500, count))
iram = bytearray(256)
iram[0xA8] = 0x81; iram[0x88] = 0x13; iram[0x89] = 0x21; iram[0x8D] = 0xF0; iram[0x81] = 7
timer = [0xD2, 0x8E, 0xE5, 0x8B, 0xF5, 0x90, 0x80, 0xFA]
put("exec", "timer_interrupt", exe(0, 1, 2000, timer, bytes(iram), key=ord("3")))
calls = [0x12, 0x00, 0x08, 0x80, 0xFB, 0, 0, 0, 0xC0, 0xE0, 0xD0, 0xE0, 0x22]
put("exec", "calls", exe(0, 1, 300, calls))
movx = [0x90, 0x2F, 0xF0, 0xE0, 0xF0, 0xA3, 0x78, 0xFF, 0xF2, 0xE2, 0x93, 0x80, 0xF3]
put("exec", "movx_edges", exe(0, 5, 400, movx))
banks = [0xD2, 0xD3, 0x78, 0x12, 0xC2, 0xD3, 0x79, 0x34, 0x80, 0xF6]
put("exec", "bank_switch", exe(0, 1, 200, banks))
put("exec", "end_of_rom", exe(0x2FFD, 1, 50, [0x02, 0xFF, 0xFF], cstart=0x2FF0, clen=16))
put("exec", "serial", exe(0, 3, 300, [0x75, 0x99, 0x41, 0x80, 0xFB],
                          pos=bytes([0, 0x2F, 0xFE] * 23)))
put("exec", "undefined_opcode", exe(0, 1, 40, [0xA5, 0xA5, 0x00, 0x80, 0xFB]))

# Command loop scripts.
put("cmdloop", "assemble_list_run", "A 100\nMOV A,#12\nSJMP 100\n\nU 100\nT 100\nP\nG 100\nDR\n")
put("cmdloop", "hex_round_trip", "E 10\n41\n42\n\nW PROG.HEX\n0\n20\nL PROG.HEX\nD 0\n")
put("cmdloop", "environment", "CLOSE LED1\nH1 000A\nSAVE ENVIORNMENT\nX.INI\nLOAD ENVIORNMENT\nX.INI\n")
put("cmdloop", "devices", "SET LED1\n1\n2FFE\nSET DOT16\n2\n2FFE\nFFFF\n0\nOPEN ALL\nSWAP\nSWAP\nCLS\n")
put("cmdloop", "memory_edges", "E 2FFE\n1\n2\n3\n\nEI 0FE\n7\n8\n\nEP FFFF\n9\n\nD 2FF0\nDI F0\nDP FFF0\nB 0\n")
put("cmdloop", "registers", "M PSW 18\nM SP 7F\nM DPTR 2FFF\nM BCC 1\nM\nLIST\nREPORT CLOCK\nRESET CLOCK\nTIME\n")
put("cmdloop", "compile", "A 0\nINC A\nSJMP 0\n\nCOMPILE\n0\n10\nT 0 20\nG 0\nRESET\n")
put("cmdloop", "printer_download", "U 2FF0 PRN\nDOWNLOAD\n2FF0\n3000\nDIR\n\nDIR *.HEX\n\n")
put("cmdloop", "keys_while_running", "G 0\n{RUN}{F1}12{F2}5{F5}A{F6}{ESC}\nHELP\n T100\nLOAD\nREPORT\n")
put("cmdloop", "quit_save", "L NOFILE.HEX\nLOAD TEXT F.TXT\n0\nQUIT\nY\n")
put("cmdloop", "editor", "H{LEFT}{LEFT}X{BS}{UP}{DOWN}{F3}" + "9" * 90 + "\n{UP}{UP}\n\n")

# Symbol files: a byte (0 .noi, 1 .map, 2 .cdb, 3 by content; +4 beside the
# HEX file an environment loads), the file, a NUL and chaser.c.
CDB = ("M:chaser\n"
       "F:Fchaser$delay$0_0$0({2}DF,SV:S),C,0,0,0,0,0\n"
       "F:G$main$0_0$0({2}DF,SV:S),C,0,0,0,0,0\n"
       "S:Lchaser.main$led$1_0$7({1}SC:U),R,0,0,[r7]\n"
       "S:G$total$0_0$0({1}SC:U),E,0,0\n"
       "S:G$buf$0_0$0({4}DA4d,SC:U),F,0,0\n"
       "S:G$P1$0_0$0({1}SC:U),I,0,0\n"
       "T:Fchaser$foo[({0}S:S$a$0_0$0({1}SC:U),Z,0,0)]\n"
       "L:G$total$0_0$0:8\n"
       "L:G$P1$0_0$0:90\n"
       "L:C$chaser.c$1$0_0$2:0\n"
       "L:C$chaser.c$2$0_0$2:2\n"
       "L:Fchaser$delay$0$0:62\n"
       "L:C$chaser.c$16$1_0$2:68\n"
       "L:XFchaser$delay$0$0:72\n"
       "L:G$main$0$0:0\n"
       "L:C$chaser.c$bad$3_0$9:76\n"
       "L:XG$main$0$0:3\n")
CSRC = "void main(void)\n{\n\twhile (1) P1 = 0x12;\n}\n"
MAP = ("Area                                    Addr        Size        Decimal Bytes (Attributes)\n"
       "--------------------------------        ----        ----        ------- ----- ------------\n"
       "CABS2                               00000000    00000001 =           1. bytes (ABS,CON,CODE)\n"
       "C:   00000062  s_CSEG                          \n"
       "C:   000007F0  _pace                              chaser\n"
       ".  .ABS.                            00000000    00000000 =           0. bytes (ABS,CON)\n"
       "     00000090  _P1                                chaser\n"
       "DSEG                                00000000    00000080 =         128. bytes (REL,CON)\n"
       "     00000008  _total                             prog\n"
       "D:   00000001  _buf                               prog\n"
       "CSEG                                00000000    00000004 =           4. bytes (REL,CON,CODE)\n"
       "C:   00000000  _main                              chaser\n")
NARROW = ("CODE1                  00000000    0000001F =          31. bytes (ABS,CON)\n"
          "        Value  Global            Value  Global            Value  Global    \n"
          "     00000030  start     |    00000035  step      |    0000003E  delay    \n")
NOI = "DEF s_CSEG 0x62\nDEF _P1 0x90\nDEF _total 0x8\nDEF C$chaser.c$2$3_0$9 0x2\nDEF _main 0x0\nLOAD P.ihx\n"
put("symfile", "noi", "\x00" + NOI)
put("symfile", "map", "\x01" + MAP)
put("symfile", "narrow_map", "\x01" + NARROW)
put("symfile", "cdb_with_source", "\x02" + CDB + "\x00" + CSRC)
put("symfile", "cdb_by_content", "\x03" + CDB + "\x00" + CSRC)
put("symfile", "map_by_content", "\x03" + MAP)
put("symfile", "env_noi", "\x04" + NOI)
put("symfile", "env_map", "\x05" + MAP)
put("symfile", "env_cdb", "\x06" + CDB + "\x00" + CSRC)
put("symfile", "cdb_cut", "\x02" + CDB[:200])
# The C model's records: structures, pointers of each space, bits, stack
# and register variables, an interrupt routine, assembly lines.
CDB_MODEL = ("M:m\n"
             "F:G$isr$0_0$0({2}DF,SV:S),C,0,0,1,1,1\n"
             "F:Fm$f$0_0$0({2}DF,SI:S),C,0,4,0,0,0\n"
             "T:Fm$pt[({0}S:S$x$0_0$0({2}SI:S),Z,0,0)({2}S:S$b$0_0$0({1}SB2$3:U),Z,0,0)]\n"
             "T:Fm$__00000000[({0}S:S$l$0_0$0({4}SL:S),Z,0,0)({0}S:S$c$0_0$0({4}DA4d,SC:U),Z,0,0)]\n"
             "S:G$s$0_0$0({3}STpt:S),E,0,0\n"
             "S:G$u$0_0$0({4}ST__00000000:S),F,0,0\n"
             "S:G$g$0_0$0({3}DG,STpt:S),E,0,0\n"
             "S:G$x$0_0$0({2}DX,DA2d,SI:S),E,0,0\n"
             "S:G$a$0_0$0({12}DA2d,DA3d,SI:S),G,0,0\n"
             "S:G$fl$0_0$0({4}SF:S),P,0,0\n"
             "S:G$bit$0_0$0({1}SB0$1:U),H,0,0\n"
             "S:Lm.f$p$1_0$3({2}SI:S),B,1,-4\n"
             "S:Lm.f$q$1_0$4({4}SL:S),R,0,0,[r4,r5,r6,r7]\n"
             "S:Lm.f$z$1_0$4({1}SC:U),R,0,0,[]\n"
             "L:G$s$0_0$0:30\nL:G$u$0_0$0:100\nL:G$g$0_0$0:40\nL:G$x$0_0$0:44\nL:G$a$0_0$0:80\n"
             "L:G$fl$0_0$0:1\nL:G$isr$0$0:10\nL:XG$isr$0$0:1F\nL:Fm$f$0$0:20\nL:XFm$f$0$0:3F\n"
             "L:C$m.c$5$1_0$4:20\nL:C$m.c$7$1_0$4:28\nL:C$m.c$6$1_0$4:30\nL:A$m$12:20\nL:A$m$13:22\n")
put("symfile", "cdb_model", "\x02" + CDB_MODEL)

# Keys scripts: a count n, n reads (00-3F: that many polls, 40 peek, 80
# take, C0 waiting read), then the script.
def keys(reads, script):
    return bytes([len(reads)]) + bytes(reads) + script.encode("latin-1")
put("keys", "prompt_and_run", keys([0xC0, 0xC0, 0xC0, 0x3F, 0x3F, 0xC0],
                                   "G\n{RUN}{WAIT 5}x{F1}{SHOT a.png}{ESC}\nD 100\n"))
put("keys", "esc_inside_a_line", keys([0xC0] * 5 + [0x3F, 0x80, 0xC0], "G 14\x1b" "0\n{RUN}{WAIT 3000}{ESC}\nq\n"))
put("keys", "waits_and_peeks", keys([0x40, 0x05, 0x40, 0x80, 0x3F, 0xC0, 0xC0],
                                    "{RUN}{WAIT 9}12{ESC}\n{RUN}{WAIT 99999999999}\nq\\\n"))
put("keys", "braces", keys([0xC0] * 12, "{{x}{F11}{WAIT}{SHOT }{ESC\n{UP}{DOWN}{LEFT}{RIGHT}{TAB}{BS}\n"))
put("keys", "no_newline_end", keys([0x3F, 0xC0, 0xC0], "{RUN}{ENTER}\nab"))


# The debug adapter's message reader: a first byte choosing the size of the
# pieces it is fed in, then the bytes of the input.
def frame(body):
    return "Content-Length: %d\r\n\r\n%s" % (len(body), body)


INIT = '{"seq":1,"type":"request","command":"initialize","arguments":{"adapterID":"sim51"}}'
put("dapframe", "two_requests", "\x03" + frame(INIT) + frame('{"seq":2,"type":"request","command":"threads"}'))
put("dapframe", "other_fields", "\x00" + "Content-Type: application/json\r\n" + frame('{"a":[1,2,{"b":null}]}'))
put("dapframe", "bad_headers", "\x05" + "Content-Length: x\r\n\r\nContent-Length: 99999999999\r\n\r\n" + frame("[]"))
put("dapframe", "not_json", "\x01" + frame("{bad") + "junk" + frame('{"x":"\\u00e9\\ud800"}'))
put("dapframe", "cut_short", "\x07" + frame(INIT)[:40])
