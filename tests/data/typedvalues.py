#!/usr/bin/python3
"""Reads the graph settings file (.prf) and the basket file, value by value,
as their format tables describe them, and prints what it read as JSON. Used
by the graph tests to check the program's files with a reader of its own."""
import io
import json
import struct
import sys


class Reader:
    def __init__(self, data):
        self.b = data
        self.p = 0

    def raw(self, n):
        if n < 0 or self.p + n > len(self.b):
            raise EOFError("short file")
        v = self.b[self.p:self.p + n]
        self.p += n
        return v

    def tag(self):
        return self.raw(1)[0]

    def unpack(self, fmt, n):
        return struct.unpack(fmt, self.raw(n))[0]

    def integer(self, wide=False, t=None):
        t = self.tag() if t is None else t
        if t == 2:
            return self.unpack('<b', 1)
        if t == 3:
            return self.unpack('<h', 2)
        if t == 4:
            return self.unpack('<i', 4)
        if t == 19 and wide:
            return self.unpack('<q', 8)
        raise ValueError("integer tag %d" % t)

    def double(self, single=True):
        t = self.tag()
        if t == 21:
            return self.unpack('<d', 8)
        if t == 15 and single:
            return self.unpack('<f', 4)
        return float(self.integer(True, t))

    def single(self):
        t = self.tag()
        if t == 15:
            return self.unpack('<f', 4)
        return float(self.integer(True, t))

    def boolean(self):
        t = self.tag()
        if t in (8, 9):
            return t == 9
        raise ValueError("bool tag %d" % t)

    def text(self):
        t = self.tag()
        if t == 6:
            return self.raw(self.raw(1)[0]).decode('cp1252')
        if t == 12:
            return self.raw(self.unpack('<i', 4)).decode('cp1252')
        if t == 20:
            return self.raw(self.unpack('<i', 4)).decode('utf-8')
        if t == 18:
            return self.raw(2 * self.unpack('<i', 4)).decode('utf-16-le')
        raise ValueError("text tag %d" % t)


def settings(r):
    out = {'doubles': [r.double(False) for _ in range(11)],
           'integers': [r.integer() for _ in range(6)],
           'fontsize': r.single(),
           'flags': [r.boolean() for _ in range(8)],
           'texts': [r.text() for _ in range(4)]}
    out['rest'] = len(r.b) - r.p
    return out


def basket(r):
    from PIL import Image
    graphs = []
    for _ in range(r.integer()):
        g = {'name': r.text()}
        png = r.raw(r.integer(True))
        g['thumbnail'] = list(Image.open(io.BytesIO(png)).size) if png else None
        objects = []
        for _ in range(r.integer()):
            o = {'doubles': [r.double() for _ in range(16)]}
            colours = []
            for _ in range(2):
                low = r.integer()
                alpha = r.integer()
                colours.append(alpha * 16777216 + low)
            o['colours'] = colours
            o['style'] = r.integer()
            o['text'] = r.text()
            o['tag'] = r.integer()
            o['kind'] = r.integer()
            r.integer()
            if r.boolean():
                r.raw(r.integer(True))
            o['symbol'] = r.integer()
            o['visible'] = r.boolean()
            o['colormapped'] = r.boolean()
            o['width'] = r.double()
            for key in ('x', 'y'):
                n = r.integer() + 1
                o[key] = [r.double() for _ in range(n)]
            if r.boolean():
                rows = r.integer() + 1
                cols = r.integer() + 1
                o['matrix'] = [rows, cols, [r.double() for _ in range(rows * cols)]]
            objects.append(o)
        g['objects'] = objects
        g['doubles'] = [r.double() for _ in range(14)]
        g['integers'] = [r.integer() for _ in range(6)]
        g['fontsize'] = r.single()
        g['flags'] = [r.boolean() for _ in range(19)]
        g['texts'] = [r.text() for _ in range(7)]
        graphs.append(g)
    return {'graphs': graphs, 'rest': len(r.b) - r.p}


if __name__ == '__main__':
    kind, path = sys.argv[1], sys.argv[2]
    with open(path, 'rb') as f:
        reader = Reader(f.read())
    print(json.dumps(settings(reader) if kind == 'prf' else basket(reader)))
