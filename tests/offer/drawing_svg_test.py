"""The drawings' SVG as a browser or a PDF program reads it: every file
written by framecalc_drawing_svgs parses as XML (expat, through
xml.etree), is one <svg> with its size in millimetres, its viewBox and a
title first, and a colour word full of markup comes back from the parser
as it was written, not as markup."""
import pathlib
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
NUMBER = re.compile(r"-?\d+(\.\d{1,2})?$")  # short, with a full stop


def main(tool, folder):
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
            if path.stem == "torn_hostile":
                title = children[0].text
                assert "<b>&amp;\"'</svg>" in title, title
                assert "\x01" not in title and "\ufffd" in title, title
        except (AssertionError, ET.ParseError, AttributeError) as fault:
            failures.append(f"{path.name}: {fault!r}")
    for failure in failures:
        print(failure)
    print(f"{len(files) - len(failures)} of {len(files)} drawings well-formed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
