#!/usr/bin/env python3
"""Rewrites an EMF's EMR_EXTCREATEPEN records as the nearest EMR_CREATEPEN, and nothing else.

Usage: emf_pen_patch.py IN.emf OUT.emf

Why: Wine's PlayEnhMetaFile (8.0) creates no pen for an EMR_EXTCREATEPEN record, whatever its
style, width or layout, so the EMR_SELECTOBJECT that follows selects nothing and the lines are
drawn with the pen selected before (often NULL_PEN: nothing at all). The same picture with
EMR_CREATEPEN pens draws in Wine. Comparing another renderer's drawing of the original with
Wine's drawing of the patched copy therefore judges everything but the pens' extended features.

Each record keeps its object index. The pen style keeps its dash kind, end cap and join (the
geometric type bit goes: an EMR_CREATEPEN pen is cosmetic or geometric by its width); a
geometric pen keeps its width, a cosmetic one gets width 0 (one pixel at any scale); the colour
is the brush's. A BS_NULL brush paints nothing, which is PS_NULL. A record that EMR_CREATEPEN
cannot express (a hatched or pattern brush, PS_USERSTYLE or PS_ALTERNATE dashes) is left as it
is. The header's nBytes follows the new length; every other byte is copied.

Prints "rewrote N of M EMR_EXTCREATEPEN records" on standard output. Exit 0 when OUT is
written (also with nothing rewritten), 1 when IN is not an EMF whose record frames fit its bytes
(OUT is then not written), 2 for a usage error or a file that cannot be read or written.
"""
import struct
import sys

EMR_HEADER = 1
EMR_EOF = 14
EMR_CREATEPEN = 38
EMR_EXTCREATEPEN = 95
ENHMETA_SIGNATURE = 0x464D4520

PS_STYLE_MASK = 0x0000000F
PS_NULL = 5
PS_USERSTYLE = 7
PS_ALTERNATE = 8
PS_ENDCAP_MASK = 0x00000F00
PS_JOIN_MASK = 0x0000F000
PS_TYPE_MASK = 0x000F0000
PS_GEOMETRIC = 0x00010000

BS_SOLID = 0
BS_NULL = 1

# type, size, ihPen, offBmi, cbBmi, offBits, cbBits, style, width, brush style, colour, hatch
EXTCREATEPEN_FIXED = struct.Struct("<12I")
# EMR_EXTCREATEPEN as written by 32-bit recorders ends with elpNumEntries; some omit it.
EXTCREATEPEN_MIN = 48


class NotAnEmf(Exception):
    pass


def records(data):
    """Yields (offset, type, size) of each record, checking every frame against the bytes."""
    if len(data) < 88:
        raise NotAnEmf("shorter than an EMF header")
    kind, head_size = struct.unpack_from("<II", data, 0)
    signature, _, n_bytes = struct.unpack_from("<III", data, 40)
    if kind != EMR_HEADER or signature != ENHMETA_SIGNATURE:
        raise NotAnEmf("no EMF header")
    if n_bytes > len(data) or n_bytes < head_size:
        raise NotAnEmf("nBytes %d does not fit the %d bytes of the file" % (n_bytes, len(data)))
    offset = 0
    while offset < n_bytes:
        if n_bytes - offset < 8:
            raise NotAnEmf("a record frame is cut at offset %d" % offset)
        kind, size = struct.unpack_from("<II", data, offset)
        if size < 8 or size % 4 or size > n_bytes - offset:
            raise NotAnEmf("record at offset %d has size %d" % (offset, size))
        yield offset, kind, size
        offset += size
        if kind == EMR_EOF:
            return


def nearest_createpen(record):
    """The EMR_CREATEPEN record nearest to one EMR_EXTCREATEPEN record, or None."""
    if len(record) < EXTCREATEPEN_MIN:
        return None
    fields = EXTCREATEPEN_FIXED.unpack_from(record, 0)
    _, _, ih_pen, _, cb_bmi, _, cb_bits, style, width, brush_style, colour, _ = fields
    dash = style & PS_STYLE_MASK
    if dash in (PS_USERSTYLE, PS_ALTERNATE) or dash > PS_ALTERNATE:
        return None
    if brush_style == BS_NULL:
        dash = PS_NULL
    elif brush_style != BS_SOLID or cb_bmi or cb_bits:
        return None
    pen_style = dash | (style & (PS_ENDCAP_MASK | PS_JOIN_MASK))
    pen_width = width if (style & PS_TYPE_MASK) == PS_GEOMETRIC else 0
    return struct.pack("<7I", EMR_CREATEPEN, 28, ih_pen, pen_style, pen_width, 0,
                       colour & 0x00FFFFFF)


def patch(data):
    """(patched bytes, pens rewritten, EMR_EXTCREATEPEN records seen)."""
    out = bytearray()
    rewritten = seen = 0
    end = 0
    for offset, kind, size in records(data):
        record = data[offset:offset + size]
        if kind == EMR_EXTCREATEPEN:
            seen += 1
            pen = nearest_createpen(record)
            if pen is not None:
                record = pen
                rewritten += 1
        out += record
        end = offset + size
    out += data[end:]  # bytes past the last record (or past nBytes) stay as they were
    n_bytes = struct.unpack_from("<I", data, 48)[0]
    struct.pack_into("<I", out, 48, n_bytes - (len(data) - len(out)))
    return bytes(out), rewritten, seen


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: emf_pen_patch.py IN.emf OUT.emf\n")
        return 2
    try:
        with open(argv[1], "rb") as f:
            data = f.read()
    except OSError as e:
        sys.stderr.write("emf_pen_patch.py: %s: %s\n" % (argv[1], e.strerror))
        return 2
    try:
        patched, rewritten, seen = patch(data)
    except NotAnEmf as e:
        sys.stderr.write("emf_pen_patch.py: %s: not patched: %s\n" % (argv[1], e))
        return 1
    try:
        with open(argv[2], "wb") as f:
            f.write(patched)
    except OSError as e:
        sys.stderr.write("emf_pen_patch.py: %s: %s\n" % (argv[2], e.strerror))
        return 2
    print("rewrote %d of %d EMR_EXTCREATEPEN records" % (rewritten, seen))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
