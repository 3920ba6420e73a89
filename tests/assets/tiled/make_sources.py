#!/usr/bin/env python3
"""Writes the sources of the Tiled test files: the sample map as a .tmx in each layer format.

Tiled keeps the layer format of the map it reads, so exporting each source with Tiled's own
command line (make.sh) gives a file as the editor writes it in that format. The map is the
sample map with three cells changed: column 3, row 4 empty; column 10, row 2 grass flipped
horizontally; column 11, row 2 water flipped vertically and diagonally.

  make_sources.py MAP1.MAP OUTDIR
"""
import base64
import gzip
import struct
import sys
import zlib

FLIP_H, FLIP_V, FLIP_D = 0x80000000, 0x40000000, 0x20000000


def png(path, width, height, rows):
    """An 8-bit RGB PNG of `rows`, each a bytes object of width * 3."""
    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b''.join(b'\0' + row for row in rows)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
                + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


def main():
    src, out = sys.argv[1], sys.argv[2]
    columns = [line.split(b',') for line in open(src, 'rb').read().split(b'\r\n') if line]
    gids = [int(columns[c][r]) for r in range(50) for c in range(50)]  # row by row
    gids[4 * 50 + 3] = 0
    gids[2 * 50 + 10] |= FLIP_H
    gids[2 * 50 + 11] |= FLIP_V | FLIP_D
    raw = b''.join(g.to_bytes(4, 'little') for g in gids)
    # The tileset: a plain green tile and a plain blue one.
    png(f'{out}/tiles.png', 32, 16, [bytes([0, 170, 0] * 16 + [0, 0, 170] * 16)] * 16)

    def write(name, data_element):
        with open(f'{out}/{name}.tmx', 'w') as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                    '<map version="1.8" orientation="orthogonal" renderorder="right-down" '
                    'width="50" height="50" tilewidth="16" tileheight="16" infinite="0" '
                    'nextlayerid="2" nextobjectid="1">\n'
                    ' <tileset firstgid="1" name="tiles" tilewidth="16" tileheight="16" '
                    'tilecount="2" columns="2">\n'
                    '  <image source="tiles.png" width="32" height="16"/>\n'
                    ' </tileset>\n'
                    ' <layer id="1" name="ground" width="50" height="50">\n'
                    f'  {data_element}\n'
                    ' </layer>\n'
                    '</map>\n')

    rows = ',\n'.join(','.join(str(g) for g in gids[r * 50:(r + 1) * 50]) for r in range(50))
    write('csv', f'<data encoding="csv">\n{rows}\n</data>')
    tiles = ''.join(f'<tile gid="{g}"/>' if g else '<tile/>' for g in gids)
    write('xml', f'<data>{tiles}</data>')
    write('base64', f'<data encoding="base64">{base64.b64encode(raw).decode()}</data>')
    write('zlib', '<data encoding="base64" compression="zlib">'
          f'{base64.b64encode(zlib.compress(raw)).decode()}</data>')
    write('gzip', '<data encoding="base64" compression="gzip">'
          f'{base64.b64encode(gzip.compress(raw, mtime=0)).decode()}</data>')


if __name__ == '__main__':
    main()
