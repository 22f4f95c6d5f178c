#!/usr/bin/env python3
"""Tests of emf_pen_patch.py on EMFs built here. KAVO_TOOL=PATH (the kavo command) also has
each patched file checked by kavo's reader."""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import emf_pen_patch as pp  # noqa: E402

PS_GEOMETRIC = 0x00010000
PS_ENDCAP_FLAT = 0x00000200
PS_JOIN_BEVEL = 0x00001000
BS_HATCHED = 2


def record(kind, *values, tail=b""):
    body = struct.pack("<%dI" % len(values), *values) + tail
    return struct.pack("<II", kind, 8 + len(body)) + body


def extcreatepen(ih, style, width, colour, brush=pp.BS_SOLID, entries=(), bmi=b""):
    # offBmi, cbBmi, offBits, cbBits, style, width, brush style, colour, hatch, entry count
    off = 52 + 4 * len(entries)
    fields = [ih, off if bmi else 0, len(bmi), off if bmi else 0, 0,
              style, width, brush, colour, 0, len(entries), *entries]
    return record(pp.EMR_EXTCREATEPEN, *fields, tail=bmi)


def emf(*body, trailer=b""):
    eof = record(pp.EMR_EOF, 0, 16, 20)
    records = b"".join(body) + eof
    header = bytearray(record(pp.EMR_HEADER, *([0] * 8), pp.ENHMETA_SIGNATURE, 0x10000, 0, 0,
                              4, 0, 0, 0, 1024, 768, 271, 203))
    struct.pack_into("<II", header, 48, len(header) + len(records), len(body) + 2)
    return bytes(header) + records + trailer


def walk(data):
    return [(kind, data[off:off + size]) for off, kind, size in pp.records(data)]


class NearestPen(unittest.TestCase):
    def test_expressible_pens(self):
        # (EMR_EXTCREATEPEN style, width, brush), the EMR_CREATEPEN style and width
        cases = [
            ("cosmetic solid: one pixel at any scale", (0, 1, pp.BS_SOLID), (0, 0)),
            ("cosmetic dot keeps its dash", (2, 1, pp.BS_SOLID), (2, 0)),
            ("geometric keeps its width", (PS_GEOMETRIC, 15, pp.BS_SOLID), (0, 15)),
            ("cap and join bits stay, the type bit goes",
             (PS_GEOMETRIC | PS_JOIN_BEVEL | PS_ENDCAP_FLAT | 1, 8, pp.BS_SOLID),
             (PS_JOIN_BEVEL | PS_ENDCAP_FLAT | 1, 8)),
            ("inside frame", (PS_GEOMETRIC | 6, 4, pp.BS_SOLID), (6, 4)),
            ("a null brush paints nothing", (PS_GEOMETRIC, 4, pp.BS_NULL), (pp.PS_NULL, 4)),
        ]
        for name, (style, width, brush), (want_style, want_width) in cases:
            with self.subTest(name):
                pen = pp.nearest_createpen(extcreatepen(3, style, width, 0x0A0B0C, brush))
                self.assertEqual(struct.unpack("<7I", pen),
                                 (pp.EMR_CREATEPEN, 28, 3, want_style, want_width, 0, 0x0A0B0C))

    def test_pens_left_as_they_are(self):
        cases = [
            ("hatched brush", extcreatepen(1, PS_GEOMETRIC, 4, 0, brush=BS_HATCHED)),
            ("user style", extcreatepen(1, PS_GEOMETRIC | pp.PS_USERSTYLE, 4, 0, entries=(6, 2))),
            ("alternate", extcreatepen(1, pp.PS_ALTERNATE, 1, 0)),
            ("pattern bitmap", extcreatepen(1, PS_GEOMETRIC, 4, 0, bmi=bytes(44))),
            ("cut before the hatch", extcreatepen(1, 0, 1, 0)[:44]),
        ]
        for name, rec in cases:
            with self.subTest(name):
                self.assertIsNone(pp.nearest_createpen(rec))


class Patch(unittest.TestCase):
    def test_only_expressible_pens_change(self):
        select = record(37, 1)
        line = record(54, 18, 10)
        hatched = extcreatepen(2, PS_GEOMETRIC, 4, 0xFF, brush=BS_HATCHED)
        trailer = b"\x01\x02\x03\x04"  # bytes past nBytes are kept
        source = emf(extcreatepen(1, PS_GEOMETRIC | PS_ENDCAP_FLAT, 3, 0x0000FF), select, line,
                     hatched, trailer=trailer)
        patched, rewritten, seen = pp.patch(source)
        self.assertEqual((rewritten, seen), (1, 2))
        kinds = [kind for kind, _ in walk(patched)]
        self.assertEqual(kinds, [pp.EMR_HEADER, pp.EMR_CREATEPEN, 37, 54, pp.EMR_EXTCREATEPEN,
                                 pp.EMR_EOF])
        old, new = walk(source), walk(patched)
        self.assertEqual([r for _, r in new[2:]], [r for _, r in old[2:]])
        self.assertEqual(struct.unpack_from("<I", patched, 48)[0], len(patched) - len(trailer))
        self.assertTrue(patched.endswith(trailer))
        self.assertEqual(patched[:48], source[:48])
        self.assertEqual(patched[52:88], source[52:88])

    def test_broken_frames_are_refused(self):
        good = emf(extcreatepen(1, 0, 1, 0))
        zero_size = bytearray(good)
        struct.pack_into("<I", zero_size, 92, 0)
        past_end = bytearray(good)
        struct.pack_into("<I", past_end, 92, 0x7FFFFFF0)
        long_nbytes = bytearray(good)
        struct.pack_into("<I", long_nbytes, 48, len(good) + 4)
        cases = [("empty", b""), ("a WMF", b"\xd7\xcd\xc6\x9a" + bytes(100)),
                 ("record of size 0", zero_size), ("record past the end", past_end),
                 ("nBytes past the file", long_nbytes), ("cut header", good[:60])]
        for name, data in cases:
            with self.subTest(name):
                with self.assertRaises(pp.NotAnEmf):
                    pp.patch(bytes(data))


class Command(unittest.TestCase):
    def run_tool(self, *args):
        return subprocess.run([sys.executable, pp.__file__, *args], capture_output=True,
                              text=True)

    def test_writes_a_file_kavo_reads(self):
        with tempfile.TemporaryDirectory() as d:
            src, out = os.path.join(d, "in.emf"), os.path.join(d, "out.emf")
            with open(src, "wb") as f:
                f.write(emf(extcreatepen(1, PS_GEOMETRIC, 5, 0xFF), record(37, 1),
                            record(54, 18, 10)))
            done = self.run_tool(src, out)
            self.assertEqual((done.returncode, done.stdout),
                             (0, "rewrote 1 of 1 EMR_EXTCREATEPEN records\n"))
            tool = os.environ.get("KAVO_TOOL")
            if tool:
                check = subprocess.run([tool, "check", out], capture_output=True, text=True)
                self.assertEqual(check.returncode, 0, check.stdout + check.stderr)

    def test_a_refused_input_writes_nothing(self):
        with tempfile.TemporaryDirectory() as d:
            src, out = os.path.join(d, "in.emf"), os.path.join(d, "out.emf")
            with open(src, "wb") as f:
                f.write(b"not a picture")
            done = self.run_tool(src, out)
            self.assertEqual(done.returncode, 1)
            self.assertIn("not patched", done.stderr)
            self.assertFalse(os.path.exists(out))
            self.assertEqual(self.run_tool(src).returncode, 2)


if __name__ == "__main__":
    unittest.main()
