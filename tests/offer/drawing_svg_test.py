"""The drawings' SVG as a browser or a PDF program reads it: every file
written by framecalc_drawing_svgs parses as XML (expat, through
xml.etree), is one <svg> with its size in millimetres, its viewBox and a
title first, and a colour word full of markup comes back from the parser
as it was written, not as markup. Where rsvg-convert is given, each is
also painted by it, with the fonts the machine has: nothing reaches the
margin of the box (a text wider than thought would be cut off there)."""
import pathlib
import re
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET
import zlib

SVG = "{http://www.w3.org/2000/svg}"
NUMBER = re.compile(r"-?\d+(\.\d{1,2})?$")  # short, with a full stop


def png_rows(data):
    """The rows of an 8-bit RGBA PNG, non-interlaced, as rsvg-convert writes it."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert (depth, colour, interlace) == (8, 6, 0), (depth, colour, interlace)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw, stride, rows, previous = zlib.decompress(idat), width * 4, [], bytearray(width * 4)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - 4] if x >= 4 else 0
            up, corner = previous[x], previous[x - 4] if x >= 4 else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(line)
        previous = line
    return width, height, rows


def check_painted(rsvg, path):
    """Painted at 300 dpi: something drawn, and the outer 0.5 mm of the
    box (of its 1.2 mm margin at 60 mm wide) left empty."""
    png = subprocess.run([rsvg, "-d", "300", "-p", "300", str(path)], check=True,
                         capture_output=True).stdout
    width, height, rows = png_rows(png)
    assert abs(width - 709) <= 1, width  # 60 mm
    band = 6  # px, 0.5 mm
    inked = lambda row, x: row[4 * x + 3] > 0
    for y, row in enumerate(rows):
        xs = range(width) if y < band or y >= height - band else [*range(band), *range(width - band, width)]
        for x in xs:
            assert not inked(row, x), f"painted at the edge, pixel {x},{y} of {width}x{height}"
    assert any(inked(row, x) for row in rows for x in range(0, width, 3)), "nothing painted"


def main(tool, folder, rsvg=None):
    folder = pathlib.Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    for old in folder.glob("*.svg"):
        old.unlink()
    subprocess.run([tool, str(folder)], check=True)
    files = sorted(folder.glob("*.svg"))
    assert len(files) >= 10, files
    failures = []
    for path in files:
        try:
            root = ET.parse(path).getroot()
            assert root.tag == SVG + "svg", root.tag
            width, height = root.get("width"), root.get("height")
            assert width == "60mm", width
            assert height.endswith("mm") and NUMBER.match(height[:-2]), height
            box = root.get("viewBox").split(" ")
            assert len(box) == 4 and box[:2] == ["0", "0"], box
            assert all(NUMBER.match(v) for v in box), box
            # The height on paper in the box's proportion.
            assert abs(float(height[:-2]) - 60 * float(box[3]) / float(box[2])) < 0.02
            assert root.get("role") == "img", root.get("role")
            assert root.get("text-anchor") == "middle"  # texts centred on their point
            children = list(root)
            assert children[0].tag == SVG + "title" and children[0].text, children[:1]
            for element in root.iter():
                if element is root:
                    continue
                for name, value in element.attrib.items():
                    if name in ("x", "y", "width", "height", "cx", "cy", "r", "x1", "y1",
                                "x2", "y2", "font-size", "stroke-width", "rx"):
                        assert NUMBER.match(value), (element.tag, name, value)
            texts = [t.text for t in root.iter(SVG + "text")]
            assert texts and all(texts), texts
            if rsvg:
                check_painted(rsvg, path)
            if path.stem == "torn_hostile":
                title = children[0].text
                assert "<b>&amp;\"'</svg>" in title, title
                assert "\x01" not in title and "\ufffd" in title, title
        except (AssertionError, ET.ParseError, AttributeError, subprocess.CalledProcessError) as fault:
            failures.append(f"{path.name}: {fault!r}")
    for failure in failures:
        print(failure)
    print(f"{len(files) - len(failures)} of {len(files)} drawings well-formed and inside their box")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
