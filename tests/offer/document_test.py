#!/usr/bin/env python3
"""The offer's documents read back as their readers read them: the HTML
through html.parser (the text a browser shows, the elements it builds), the
PDF through qpdf, pdfinfo, pdffonts, pdftotext and pdftoppm.

Usage: document_test.py FRAMECALC_OFFER_DOCUMENT GROUP
       document_test.py FRAMECALC_OFFER_DOCUMENT refresh-picture|refresh-html

GROUP is one of:
  html_text    every line's cells (summary, quantity, prices, weight) in its
               table row, the totals, tax line, validity, note and every
               detail of the shop and the customer in the text; elements
               closed in order, the charset, viewport and language declared,
               a drawing per line, nothing fetched from anywhere
  html_escape  hostile texts of the customer and of the shop's settings stay
               text: the same elements as a harmless offer's, no event
               handler, no script, the text shown exactly as given, no link
               but a web address
  html_bytes   the HTML of the offer of tests/data/offer_golden.json (every
               kind of drawing in its variants, odd sizes, a colour word of
               markup) byte for byte as tests/data/offer_golden.html: a
               number written otherwise in a drawing, a space or an
               attribute moved, fails
  pdf_check    qpdf --check passes; the fonts embedded as subsets; A4; the
               title, creator and creation date in the metadata; the same
               offer gives the same bytes; odd texts (control characters,
               emoji, right-to-left, a 4 KB comment) still make a valid file
  pdf_text     pdftotext -layout holds the number, the totals, the tax line
               and the validity; the text in reading order holds every
               line's summary followed by its quantity, prices and weight;
               the mark of a shop with placeholder contacts where it has them
  pdf_pages    a 200-line offer: many pages, each with the table's head and
               "стр. N из M", every line on exactly one page and in order,
               the totals after the last line
  pdf_picture  page one at 50 dpi against tests/data/offer_page1.png

refresh-picture writes tests/data/offer_page1.png anew from the build's
documents (after a change of the layout meant to be seen; look at it first),
refresh-html tests/data/offer_golden.html (after a change of the HTML or of
the drawings meant to be seen, or of the built-in prices; read its diff).

The picture's tolerance: the pages are compared in tiles of 12x12 pixels
(about 6 mm square at 50 dpi); a tile fails when its mean difference of grey
exceeds 16 of 255. Glyph edges that another FreeType or poppler smooths a
little differently move a tile's mean by a few levels; a missing or moved
block of text, a drawing or rule not painted, a shifted table fails whole
tiles by far more. Pages of other sizes fail outright.

Prints one "ok:"/"FAIL:" line per check and exits 1 on any failure.
"""
import html.parser
import json
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
REFERENCE = os.path.join(HERE, "..", "data", "offer_page1.png")
GOLDEN_OFFER = os.path.join(HERE, "..", "data", "offer_golden.json")
GOLDEN_HTML = os.path.join(HERE, "..", "data", "offer_golden.html")
NBSP = "\u00a0"

failures = 0


def check(condition, what):
    global failures
    if condition:
        print("ok:", what)
    else:
        failures += 1
        print("FAIL:", what)
    return condition


# ------------------------------------------------------------------ offers

SHOP = {
    "ShopName": "Тальвеста",
    "SiteBaseUrl": "https://talvesta.example.ru/",
    "SiteDisplayName": "talvesta.example.ru",
    "OrderMailbox": "order@talvesta.example.ru",
    "ConsultPhone": "+7 (495) 123-45-67",
    "LegalName": "ООО «Тальвеста»",
    "Inn": "7701234567",
    "Kpp": "770101001",
    "Address": "125009, г. Москва, ул. Тверская, д. 1, офис 12",
    "Note": "Срок изготовления — 5 рабочих дней после оплаты. Доставка по Москве бесплатно.",
}

CUSTOMER = {
    "Name": "Иванова Мария Петровна",
    "Organisation": "МБОУ «Школа № 5»",
    "Phone": "+7 900 123-45-67",
    "Email": "school5@example.ru",
    "Comment": "Нужно к 1 сентября.\nДоставка в школу, 2 этаж.",
}

# One of each kind a shop sells, the moulding, pocket and flip system in
# their variants.
BASIC_LINES = [
    {"tab": "frame", "WidthText": "300", "HeightText": "200", "QuantityText": "10"},
    {"tab": "frame", "WidthText": "600", "HeightText": "900", "QuantityText": "3",
     "FrameMaterial": "Gold", "FrameBase": "Plastic4", "Steklo": True},
    {"tab": "pocket", "WidthText": "210", "HeightText": "297", "QuantityText": "20"},
    {"tab": "pocket", "WidthText": "297", "HeightText": "420", "QuantityText": "5",
     "PocketKind": "Deep"},
    {"tab": "pocket", "WidthText": "420", "HeightText": "297", "QuantityText": "4",
     "PocketMounting": "Holders"},
    {"tab": "torn", "FramesText": "10", "QuantityText": "2", "ColourWord": "красная"},
]


def offer(lines=BASIC_LINES, customer=CUSTOMER, shop=SHOP, vat="В том числе НДС 22 %: 3 606,56 руб."):
    return {"Number": "20270104-7K3MQX", "Date": "2027-01-04", "ValidUntil": "2027-02-03",
            "VatText": vat, "Lines": lines, "Customer": customer, "Shop": shop}


def random_lines(count, seed):
    rng = random.Random(seed)
    lines = []
    while len(lines) < count:
        kind = rng.choice(["frame", "pocket", "torn"])
        quantity = str(rng.choice([1, 2, 5, 10, 25, 50, 100]))
        if kind == "frame":
            lines.append({"tab": "frame", "WidthText": str(rng.randint(100, 1500)),
                          "HeightText": str(rng.randint(100, 1500)), "QuantityText": quantity,
                          "FrameMaterial": rng.choice(["Plastic", "Silver", "Gold"]),
                          "FrameBase": rng.choice(["None", "Orgalit", "Plastic4"]),
                          "Steklo": rng.random() < 0.5})
        elif kind == "pocket":
            lines.append({"tab": "pocket", "WidthText": str(rng.randint(50, 900)),
                          "HeightText": str(rng.randint(50, 900)), "QuantityText": quantity,
                          "PocketKind": rng.choice(["Flat", "Deep"])})
        else:
            lines.append({"tab": "torn", "FramesText": str(rng.randint(1, 50)),
                          "QuantityText": quantity,
                          "TornFormat": rng.choice(["A4", "A3", "A2"]),
                          "TornOrientation": rng.choice(["Portrait", "Landscape"]),
                          "ColourWord": rng.choice(["синяя", "красная", "зелёная"])})
        # Each line another item, to be found in the documents as itself.
        if lines[-1] in lines[:-1]:
            lines.pop()
    return lines


def run(tool, fmt, fixture):
    result = subprocess.run([tool, fmt], input=json.dumps(fixture, ensure_ascii=False).encode(),
                            capture_output=True, timeout=120)
    if result.returncode != 0:
        raise SystemExit("FAIL: %s %s: exit %d: %s" % (tool, fmt, result.returncode,
                                                        result.stderr.decode(errors="replace")))
    return result.stdout


def facts(tool, fixture):
    return json.loads(run(tool, "facts", fixture))


# What the documents must say, written here as Russian documents write it.
def grouped(number):
    digits = str(number)
    groups = []
    while len(digits) > 3:
        groups.insert(0, digits[-3:])
        digits = digits[:-3]
    groups.insert(0, digits)
    return NBSP.join(groups)


def roubles(amount):
    return "%s,00 руб." % grouped(amount)


def kilograms(hundredths):
    return "%s,%02d" % (grouped(hundredths // 100), hundredths % 100)


def russian(iso):
    year, month, day = iso.split("-")
    return "%s.%s.%s" % (day, month, year)


def title(fixture):
    return "Коммерческое предложение № %s от %s" % (fixture["Number"], russian(fixture["Date"]))


def row_cells(index, line):
    return [str(index), "", line["SummaryLine"], "%d шт." % line["Quantity"],
            roubles(line["UnitPrice"]), roubles(line["LineTotal"]),
            kilograms(line["LineWeightHundredths"]) + " кг"]


def closing_texts(fixture, known):
    texts = ["Итого: " + roubles(known["Total"]),
             "Общий вес: %s кг" % kilograms(known["TotalWeightHundredths"]),
             fixture["VatText"],
             "Предложение действительно до " + russian(fixture["ValidUntil"])]
    if fixture["Shop"].get("Note"):
        texts.append(fixture["Shop"]["Note"])
    return texts


# -------------------------------------------------------------------- HTML

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source",
        "track", "wbr"}
# Not shown as text: what the <head> says, the drawings' own titles.
UNSHOWN = {"head", "style", "script", "title", "svg"}


class Document(html.parser.HTMLParser):
    """The elements in order, the shown text, the table's rows, and what is
    wrong with the nesting."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []
        self.faults = []
        self.tags = []  # (tag, sorted attribute names), in order
        self.attributes = []  # (tag, name, value)
        self.text = []
        self.rows = []
        self.cell = None
        self.svg_depth = 0
        self.doctype = None
        self.first_in_head = None

    def handle_decl(self, decl):
        self.doctype = decl

    def handle_starttag(self, tag, attrs):
        self.tags.append((tag, tuple(sorted(name for name, _ in attrs))))
        for name, value in attrs:
            self.attributes.append((tag, name, value))
        if self.stack and self.stack[-1] == "head" and self.first_in_head is None:
            self.first_in_head = (tag, dict(attrs))
        if tag == "svg":
            self.svg_depth += 1
        if tag == "tr":
            self.rows.append([])
        if tag in ("td", "th"):
            self.cell = []
        if tag == "p" and self.cell is None:
            self.text.append("\n")
        if tag not in VOID:
            self.stack.append(tag)

    def handle_startendtag(self, tag, attrs):
        self.tags.append((tag, tuple(sorted(name for name, _ in attrs))))
        for name, value in attrs:
            self.attributes.append((tag, name, value))

    def handle_endtag(self, tag):
        if tag in VOID:
            return
        if not self.stack or self.stack[-1] != tag:
            self.faults.append("</%s> closes <%s>" % (tag, self.stack[-1] if self.stack else ""))
            return
        self.stack.pop()
        if tag == "svg":
            self.svg_depth -= 1
        if tag in ("td", "th") and self.cell is not None:
            self.rows[-1].append(" ".join("".join(self.cell).split()))
            self.cell = None

    def handle_data(self, data):
        if any(tag in UNSHOWN for tag in self.stack):
            return
        if self.cell is not None:
            self.cell.append(data)
        self.text.append(data)

    def shown(self):
        return "".join(self.text)


def parse(page):
    document = Document()
    document.feed(page.decode("utf-8"))
    document.close()
    return document


def lines_of(text):
    return [" ".join(line.split()) for line in text.splitlines() if line.strip()]


def html_text(tool):
    for name, fixture in [("six lines, every detail", offer()),
                          ("no customer, no shop details",
                           offer(customer={}, shop={key: SHOP[key] for key in
                                                    ("ShopName", "SiteBaseUrl", "SiteDisplayName",
                                                     "OrderMailbox", "ConsultPhone")},
                                 vat="Без НДС")),
                          ("forty lines", offer(lines=random_lines(40, 29)))]:
        page = run(tool, "html", fixture)
        known = facts(tool, fixture)
        document = parse(page)
        check(not document.faults and not document.stack,
              "%s: every element closed in order %s" % (name, document.faults[:3] + document.stack))
        check(document.doctype == "DOCTYPE html", "%s: <!DOCTYPE html>" % name)
        check(("html", "lang", "ru") in document.attributes, "%s: <html lang=ru>" % name)
        check(document.first_in_head == ("meta", {"charset": "utf-8"}),
              "%s: the charset first in <head>" % name)
        check(any(tag == "meta" and key == "name" and value == "viewport"
                  for tag, key, value in document.attributes), "%s: a viewport" % name)
        # Nothing fetched: no script, stylesheet, image or frame from
        # anywhere, no url() or @import in the styles.
        fetching = [(tag, key, value) for tag, key, value in document.attributes
                    if key in ("src", "srcset", "data", "poster", "xlink:href")
                    or (key == "href" and tag != "a")]
        check(not fetching and not any(tag in ("script", "link", "iframe", "img", "object",
                                               "embed") for tag, _ in document.tags),
              "%s: nothing fetched %s" % (name, fetching[:3]))
        check(b"url(" not in page and b"@import" not in page, "%s: no url() in the styles" % name)
        check(sum(1 for tag, _ in document.tags if tag == "svg") == len(known["Lines"]),
              "%s: a drawing per line" % name)
        titles = document.rows[0] if document.rows else []
        check(titles == ["№", "Эскиз", "Наименование", "Кол-во", "Цена за шт.", "Сумма", "Вес"],
              "%s: the table's head %s" % (name, titles))
        body = document.rows[1:]
        expected = [row_cells(i + 1, line) for i, line in enumerate(known["Lines"])]
        expected = [[" ".join(cell.split()) for cell in row] for row in expected]
        # The drawing's cell shows no text (its title is for screen readers).
        check(body == expected, "%s: every line's row, cell by cell" % name)
        if body != expected:
            for got, want in zip(body, expected):
                if got != want:
                    print("   got ", got, "\n   want", want)
                    break
        shown = lines_of(document.shown())
        wanted = [title(fixture)] + closing_texts(fixture, known)
        wanted += [fixture["Shop"][key] for key in ("ShopName", "LegalName")
                   if fixture["Shop"].get(key)]
        if fixture["Shop"].get("Address"):
            wanted.append("Адрес: " + fixture["Shop"]["Address"])
        for label, key in (("Сайт", "SiteDisplayName"), ("Телефон", "ConsultPhone"),
                           ("E-mail", "OrderMailbox")):
            wanted.append("%s: %s" % (label, fixture["Shop"][key]))
        if fixture["Shop"].get("Inn"):
            wanted.append("ИНН %s, КПП %s" % (fixture["Shop"]["Inn"], fixture["Shop"]["Kpp"]))
        for label, key in (("Организация", "Organisation"), ("Контактное лицо", "Name"),
                           ("Телефон", "Phone"), ("E-mail", "Email")):
            if fixture["Customer"].get(key):
                wanted.append("%s: %s" % (label, fixture["Customer"][key]))
        missing = [text for text in wanted if " ".join(text.split()) not in shown]
        check(not missing, "%s: the head and the totals shown as lines %s" % (name, missing[:3]))
        if fixture["Customer"].get("Comment"):
            check(" ".join(fixture["Customer"]["Comment"].split()) in " ".join(shown),
                  "%s: the customer's comment" % name)
        else:
            check("Заказчик" not in shown, "%s: no customer part without a customer" % name)


HOSTILE = [
    # (field of the customer or the shop, text)
    ("Customer.Name", "<script>alert(1)</script>"),
    ("Customer.Organisation", "</title></style></table><script>alert(1)</script>"),
    ("Customer.Email", "\"><img src=x onerror=alert(1)>"),
    ("Customer.Phone", "' onmouseover='alert(1)' x='"),
    ("Customer.Comment", "<!-- всё остальное скрыто"),
    ("Shop.ShopName", "<b>Тальвеста</b>"),
    ("Shop.LegalName", "ООО &laquo;Р&amp;К&raquo; &#60;script&#62;"),
    ("Shop.Address", "<svg onload=alert(1)>"),
    ("Shop.Note", "</p></main></body></html><script>alert(1)</script>"),
    ("Shop.SiteDisplayName", "<a href=\"https://evil.example/\">сайт</a>"),
]
# The shop's site address: shown as a link only when it is a web address,
# the address as given.
HOSTILE_LINKS = [
    ("https://talvesta.example.ru/?a=1&b=\"><script>alert(1)</script>", True),
    ("javascript:alert(1)", False),
    ("JaVaScRiPt:alert(1)", False),
    ("data:text/html,<script>alert(1)</script>", False),
]


def with_field(fixture, field, text):
    part, key = field.split(".")
    fixture = json.loads(json.dumps(fixture))
    fixture[part][key] = text
    return fixture


def html_escape(tool):
    harmless = offer(lines=BASIC_LINES[:2])
    for field, text in HOSTILE:
        plain = parse(run(tool, "html", with_field(harmless, field, "x")))
        hostile = parse(run(tool, "html", with_field(harmless, field, text)))
        check(hostile.tags == plain.tags and not hostile.faults,
              "%s %r: the same elements as a harmless text's" % (field, text))
        handlers = [name for _, name, _ in hostile.attributes if name.startswith("on")]
        check(not handlers, "%s %r: no event handler" % (field, text))
        check(" ".join(text.split()) in " ".join(lines_of(hostile.shown())),
              "%s %r: shown as the text it is" % (field, text))
    for url, linked in HOSTILE_LINKS:
        document = parse(run(tool, "html", with_field(harmless, "Shop.SiteBaseUrl", url)))
        links = [value for tag, name, value in document.attributes if tag == "a" and name == "href"]
        check(links == ([url] if linked else []), "site %r: links %s" % (url, links))
        check(not any(tag == "script" for tag, _ in document.tags), "site %r: no script" % url)


def golden_offer():
    with open(GOLDEN_OFFER, encoding="utf-8") as source:
        return json.load(source)


def html_bytes(tool):
    made = run(tool, "html", golden_offer())
    with open(GOLDEN_HTML, "rb") as source:
        golden = source.read()
    at = next((i for i, (a, b) in enumerate(zip(made, golden)) if a != b), min(len(made), len(golden)))
    excerpt = lambda data: data[max(at - 60, 0):at + 60].decode(errors="replace")
    check(made == golden, "the golden offer's HTML as %s (%d bytes)%s"
          % (os.path.basename(GOLDEN_HTML), len(golden),
             "" if made == golden else "; %d bytes made, the first difference at byte %d:\n"
             "  made:   %r\n  golden: %r" % (len(made), at, excerpt(made), excerpt(golden))))


def refresh_html(tool):
    with open(GOLDEN_HTML, "wb") as out:
        out.write(run(tool, "html", golden_offer()))
    print("wrote", os.path.normpath(GOLDEN_HTML))


# --------------------------------------------------------------------- PDF

def tool_output(*command, data=None):
    result = subprocess.run(command, input=data, capture_output=True, timeout=120)
    return result.returncode, result.stdout.decode("utf-8", errors="replace"), \
        result.stderr.decode("utf-8", errors="replace")


def with_pdf(pdf, action):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "offer.pdf")
        with open(path, "wb") as out:
            out.write(pdf)
        return action(path, folder)


def pdf_text_of(pdf, *options):
    return with_pdf(pdf, lambda path, _: tool_output("pdftotext", *options, path, "-")[1])


def pdf_info(path):
    info = {}
    for line in tool_output("pdfinfo", "-isodates", path)[1].splitlines():
        key, _, value = line.partition(":")
        info[key.strip()] = value.strip()
    return info


def pdf_check(tool):
    fixture = offer()
    pdf = run(tool, "pdf", fixture)

    def inspect(path, _):
        status, out, err = tool_output("qpdf", "--check", path)
        check(status == 0 and "No syntax or stream encoding errors" in out,
              "qpdf --check: %s" % (out + err).strip().splitlines()[-1:])
        info = pdf_info(path)
        check(info.get("Title") == title(fixture), "the title in the metadata: %r" % info.get("Title"))
        check(info.get("Creator") == "framecalc", "creator framecalc: %r" % info.get("Creator"))
        check(info.get("CreationDate", "").startswith("2027-01-04T00:00:00"),
              "created on the offer's day: %r" % info.get("CreationDate"))
        check(info.get("Page size", "").startswith("595.28 x 841.89 pts"),
              "A4: %r" % info.get("Page size"))
        fonts = tool_output("pdffonts", path)[1].splitlines()[2:]
        rows = [line.split() for line in fonts]
        check(rows and all(re.match(r"^[A-Z]{6}\+DejaVuSans", row[0]) for row in rows),
              "DejaVu Sans, as subsets: %s" % [row[0] for row in rows])
        # emb, sub and uni are the three words before the object's number.
        check(rows and all(row[-5:-2] == ["yes", "yes", "yes"] for row in rows),
              "every font embedded, as a subset, with its Unicode map")

    with_pdf(pdf, inspect)
    check(run(tool, "pdf", fixture) == pdf, "the same offer, the same bytes")
    later = dict(fixture, Date="2027-01-05")
    check(run(tool, "pdf", later) != pdf, "another day, another file")

    empty = run(tool, "pdf", offer(lines=[]))
    with_pdf(empty, lambda path, _: check(tool_output("qpdf", "--check", path)[0] == 0,
                                         "an offer of no lines: still a valid file"))

    odd = {
        "Name": "Ivan\u0000\u0007\u001b[31m Иванов <b>Пётр</b> &amp; <span size='99'>",
        "Organisation": "שלום עליכם ООО «Ромашка» مرحبا",
        "Phone": "☎ +7 900 000-00-00 😀",
        "Email": "a\u0301b\u0308c@example.ru",
        "Comment": "длинный комментарий " * 200,
    }
    weird = run(tool, "pdf", offer(customer=odd))
    with_pdf(weird, lambda path, _: check(
        tool_output("qpdf", "--check", path)[0] == 0,
        "control characters, emoji, right-to-left, 4 KB: still a valid file"))
    raw = " ".join(pdf_text_of(weird, "-raw").split())
    check("Иванов" in raw and "Ромашка" in raw and "длинный комментарий" in raw,
          "their texts are in it")
    check("<b>Пётр</b> &amp; <span size='99'>" in raw, "markup in a name shown as the text it is")


DEMONSTRATION = "Демонстрационная версия: контакты магазина не заданы"


def demonstration(tool):
    """The mark of placeholder contacts, on both documents, and only then."""
    for name, shop in [("the shop's own contacts", SHOP),
                       ("the build's contacts", {"ShopName": "Тальвеста"})]:
        fixture = offer(shop=shop)
        marked = facts(tool, fixture)["Demonstration"]
        page = " ".join(lines_of(parse(run(tool, "html", fixture)).shown()))
        pdf = " ".join(pdf_text_of(run(tool, "pdf", fixture), "-raw").split())
        check((DEMONSTRATION in page) == marked and (DEMONSTRATION in pdf) == marked,
              "%s: %s" % (name, "marked as a demonstration" if marked else "no demonstration mark"))


def pdf_text(tool):
    for name, fixture in [("six lines", offer()), ("forty lines", offer(lines=random_lines(40, 7)))]:
        known = facts(tool, fixture)
        pdf = run(tool, "pdf", fixture)
        layout = lines_of(pdf_text_of(pdf, "-layout").replace(NBSP, " "))
        joined = "\n".join(layout)
        # Single lines, in the layout as printed.
        wanted = [title(fixture)] + closing_texts(fixture, known)[:4]
        missing = [text for text in wanted if " ".join(text.replace(NBSP, " ").split()) not in joined]
        check(not missing, "%s: -layout holds the title, totals, tax line, validity %s"
              % (name, missing))
        check(any(fixture["Number"] in line for line in layout), "%s: the number" % name)
        # The cells in reading order: the summary (wrapped in its cell),
        # then the quantity, the prices and the weight.
        raw = " ".join(pdf_text_of(pdf, "-raw").replace(NBSP, " ").split())
        absent = []
        for index, line in enumerate(known["Lines"]):
            cells = row_cells(index + 1, line)[2:]
            text = " ".join(" ".join(cells).replace(NBSP, " ").split())
            if text not in raw:
                absent.append((index + 1, text))
        check(not absent, "%s: every line's summary, quantity, prices and weight %s"
              % (name, absent[:2]))
        note = " ".join(fixture["Shop"]["Note"].split())
        check(note in raw, "%s: the shop's note" % name)

    # The drawings' sizes as words of their own: the width lying, the
    # height standing (turned a quarter), as a reader turns the page to read.
    fixture = offer()
    words = with_pdf(run(tool, "pdf", fixture), lambda path, _: bbox_words(path))
    lying = {text for text, _, width, height in words if width > height}
    standing = {text for text, _, width, height in words if height > width}
    for line in fixture["Lines"]:
        if "WidthText" in line:
            check(line["WidthText"] in lying and line["HeightText"] in standing,
                  "the drawing of %sx%s: its width lying, its height standing"
                  % (line["WidthText"], line["HeightText"]))
    demonstration(tool)


def pdf_pages(tool):
    fixture = offer(lines=random_lines(200, 200))
    known = facts(tool, fixture)
    pdf = run(tool, "pdf", fixture)
    pages = int(with_pdf(pdf, lambda path, _: pdf_info(path)).get("Pages", "0"))
    check(pages >= 5, "200 lines on %d pages" % pages)
    with_pdf(pdf, lambda path, _: check(tool_output("qpdf", "--check", path)[0] == 0,
                                       "200 lines: qpdf --check"))
    rows = [" ".join(" ".join(row_cells(i + 1, line)[2:]).replace(NBSP, " ").split())
            for i, line in enumerate(known["Lines"])]
    seen = []
    for page in range(1, pages + 1):
        text = pdf_text_of(pdf, "-layout", "-f", str(page), "-l", str(page)).replace(NBSP, " ")
        raw = " ".join(pdf_text_of(pdf, "-raw", "-f", str(page), "-l", str(page))
                       .replace(NBSP, " ").split())
        check(re.search(r"стр\. %d из %d\s*$" % (page, pages), text.rstrip(), re.M) is not None,
              "page %d: стр. %d из %d" % (page, page, pages))
        on_page = [i for i, row in enumerate(rows) if row in raw]
        if on_page:
            head = raw.find("№ Эскиз Наименование Кол-во Цена за шт. Сумма Вес")
            check(0 <= head < raw.find(rows[on_page[0]]), "page %d: the table's head first" % page)
        seen += on_page
        if page < pages:
            check("Итого:" not in text, "page %d: no totals before the last line" % page)
        else:
            check("Итого: " + roubles(known["Total"]).replace(NBSP, " ") in
                  " ".join(text.split()), "the last page: the total")
    check(seen == list(range(200)), "every line whole on exactly one page, in order (%d seen)"
          % len(seen))
    with_pdf(pdf, lambda path, _: inside_margins(path, "200 lines"))

    # Texts of any length run on over pages: the customer's five fields
    # at their longest (4 KB) and a shop's long note.
    longest = {key: ("очень длинный текст заказчика " * 150)[:2048]
               for key in ("Name", "Organisation", "Phone", "Email", "Comment")}
    fixture = offer(customer=longest, shop=dict(SHOP, Note="Примечание магазина. " * 600))
    pdf = run(tool, "pdf", fixture)
    with_pdf(pdf, lambda path, _: inside_margins(path, "long texts"))
    # The body of every page, in reading order, without the footers.
    raw = " ".join(pdf_text_of(pdf, "-raw", "-x", "0", "-y", "0", "-W", "596",
                               "-H", str(int(BODY_BOTTOM + 2))).split())
    check(" ".join(fixture["Shop"]["Note"].split()) in raw and
          " ".join(longest["Comment"].split()) in raw, "long texts: all of them in the file")


# The footer's rule and texts, 8 mm above the page's edge, and the body
# above 20 mm: nothing between them, nothing off the page.
BODY_BOTTOM = 841.89 - 56.69
FOOTER_TOP = BODY_BOTTOM + 14


def bbox_words(path):
    """(text, page, width, height) of every word pdftotext finds."""
    box = tool_output("pdftotext", "-bbox", path, "-")[1]
    words = []
    for number, page in enumerate(box.split("<page ")[1:], 1):
        for match in re.finditer(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" '
                                 r'yMax="([\d.]+)">([^<]*)</word>', page):
            left, top, right, bottom = (float(match.group(i)) for i in range(1, 5))
            words.append((match.group(5), number, right - left, bottom - top))
    return words


def inside_margins(path, name):
    box = tool_output("pdftotext", "-bbox", path, "-")[1]
    pages = box.split("<page ")[1:]
    astray = []
    for number, page in enumerate(pages, 1):
        for match in re.finditer(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" '
                                 r'yMax="([\d.]+)">([^<]*)</word>', page):
            left, top, right, bottom = (float(match.group(i)) for i in range(1, 5))
            inside = left >= 40 and right <= 595.28 - 40 and (
                bottom <= BODY_BOTTOM + 1 or top >= FOOTER_TOP)
            if not inside:
                astray.append((number, match.group(5), round(top), round(bottom)))
    check(pages and not astray, "%s: %d pages, every word inside the margins %s"
          % (name, len(pages), astray[:4]))
    return True


# ----------------------------------------------------------------- picture

def read_png(path):
    """(width, height, grey rows) of an 8-bit greyscale, RGB or RGBA PNG."""
    with open(path, "rb") as source:
        data = source.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG: " + path)
    position = 8
    idat = b""
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or interlace or colour not in (0, 2, 6):
                raise ValueError("an unexpected PNG kind in " + path)
        elif kind == b"IDAT":
            idat += body
        position += 12 + length
    channels = {0: 1, 2: 3, 6: 4}[colour]
    raw = zlib.decompress(idat)
    stride = width * channels
    rows = []
    previous = bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        line = bytearray(raw[start + 1:start + 1 + stride])
        for x in range(stride):
            left = line[x - channels] if x >= channels else 0
            up = previous[x]
            corner = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xff
            elif kind == 2:
                line[x] = (line[x] + up) & 0xff
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xff
            elif kind == 4:
                guess = left + up - corner
                pa, pb, pc = abs(guess - left), abs(guess - up), abs(guess - corner)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc
                                      else corner)) & 0xff
        rows.append([sum(line[x * channels:x * channels + min(channels, 3)]) // min(channels, 3)
                     for x in range(width)])
        previous = line
    return width, height, rows


def page_one_png(tool, folder):
    pdf = run(tool, "pdf", offer())
    path = os.path.join(folder, "offer.pdf")
    with open(path, "wb") as out:
        out.write(pdf)
    subprocess.run(["pdftoppm", "-r", "50", "-png", "-f", "1", "-l", "1", "-singlefile", path,
                    os.path.join(folder, "page")], check=True, timeout=120)
    return os.path.join(folder, "page.png")


TILE = 12
TOLERANCE = 16


def pdf_picture(tool):
    with tempfile.TemporaryDirectory() as folder:
        made = read_png(page_one_png(tool, folder))
    reference = read_png(REFERENCE)
    if not check(made[:2] == reference[:2], "page one is %dx%d px, as the reference %dx%d"
                 % (made[0], made[1], reference[0], reference[1])):
        return
    width, height = made[:2]
    worst = 0
    failed = []
    for top in range(0, height, TILE):
        for left in range(0, width, TILE):
            total = count = 0
            for y in range(top, min(top + TILE, height)):
                a, b = made[2][y], reference[2][y]
                for x in range(left, min(left + TILE, width)):
                    total += abs(a[x] - b[x])
                    count += 1
            mean = total / count
            worst = max(worst, mean)
            if mean > TOLERANCE:
                failed.append((left, top, round(mean)))
    check(not failed, "page one as the reference within %d of 255 per %dpx tile (worst %.1f)%s"
          % (TOLERANCE, TILE, worst, "; differing tiles at %s" % failed[:8] if failed else ""))


def refresh_picture(tool):
    with tempfile.TemporaryDirectory() as folder:
        shutil.copyfile(page_one_png(tool, folder), REFERENCE)
    print("wrote", os.path.normpath(REFERENCE))


GROUPS = {"html_text": html_text, "html_escape": html_escape, "html_bytes": html_bytes,
          "pdf_check": pdf_check, "pdf_text": pdf_text, "pdf_pages": pdf_pages,
          "pdf_picture": pdf_picture, "refresh-picture": refresh_picture,
          "refresh-html": refresh_html}


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in GROUPS:
        raise SystemExit(__doc__)
    GROUPS[sys.argv[2]](sys.argv[1])
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
