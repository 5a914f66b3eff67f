#!/usr/bin/env python3
"""An order's e-mail as the shop's mail program reads it: the message that
framecalc_order_mail_tool makes, parsed with Python's email package.

Usage: order_mail_test.py ORDER_MAIL_TOOL GROUP
  message    the headers decode to the exact texts, the body holds every
             line, both attachments decode to the bytes given
  injection  what a customer types cannot add a header, a recipient or a
             part
"""
import datetime
import email.parser
import email.policy
import base64
import json
import os
import re
import subprocess
import sys

from service_checks import check, run_group

TOOL = sys.argv[1]
GROUP = sys.argv[2]
NBSP = "\u00a0"
NUMBER = "20270104-7K3MQX"
MAILBOX = "zakaz@shop.example"
MAIL_FROM = "framecalc@shop.example"
DATE = 1799099565  # Mon, 04 Jan 2027 21:52:45 +0000

def make(work, customer, pdf=b"%PDF-1.4\n", html="<p>offer</p>", lines=None, name="order"):
    pdf_file = os.path.join(work, name + ".pdf")
    html_file = os.path.join(work, name + ".html")
    with open(pdf_file, "wb") as f:
        f.write(pdf)
    with open(html_file, "wb") as f:
        f.write(html.encode("utf-8"))
    order = {
        "MailFrom": MAIL_FROM,
        "Mailbox": MAILBOX,
        "Number": NUMBER,
        "Date": DATE,
        "Lines": lines
        if lines is not None
        else [
            {"Summary": "Рамка из алюминиевого профиля, 300 × 400 мм", "Quantity": 3,
             "UnitPrice": f"1{NBSP}234,00 руб.", "LineTotal": f"3{NBSP}702,00 руб."},
            {"Summary": "Карман из акрила А4", "Quantity": 10,
             "UnitPrice": "864,30 руб.", "LineTotal": f"8{NBSP}643,00 руб."},
        ],
        "Total": f"12{NBSP}345,00 руб.",
        "Weight": "4,20 кг",
        "Vat": "Без НДС",
        "Customer": customer,
        "PdfFile": pdf_file,
        "HtmlFile": html_file,
    }
    run = subprocess.run([TOOL, "message"], input=json.dumps(order).encode(),
                         capture_output=True, timeout=60)
    if run.returncode != 0:
        raise SystemExit(f"the tool failed: {run.stderr.decode()}")
    return run.stdout


def parse(raw):
    return email.parser.BytesParser(policy=email.policy.default).parsebytes(raw)


def check_form(raw, what):
    """CRLF line ends, no line over 998 bytes, headers folded under 78."""
    check(raw.count(b"\n") == raw.count(b"\r\n") and raw.count(b"\r") == raw.count(b"\r\n"),
          f"{what}: a line does not end in CRLF")
    lines = raw.split(b"\r\n")
    check(max(len(line) for line in lines) <= 998, f"{what}: a line over 998 bytes")
    head = raw.split(b"\r\n\r\n", 1)[0].split(b"\r\n")
    check(max(len(line) for line in head) < 78, f"{what}: a header line of 78 bytes or more")
    check(all(line.isascii() for line in lines), f"{what}: a byte that is not ASCII")
    check(b"." not in lines, f"{what}: a line of one dot, which would end SMTP's data")
    # Each encoded-word whole characters by itself (RFC 2047), however a
    # reader joins them.
    for word in re.findall(rb"=\?UTF-8\?B\?([A-Za-z0-9+/=]*)\?=", raw.split(b"\r\n\r\n", 1)[0]):
        try:
            base64.b64decode(word, validate=True).decode("utf-8")
        except ValueError:
            check(False, f"{what}: an encoded-word splits a character: {word!r}")


def attachments(message):
    return {part.get_filename(): part for part in message.iter_attachments()}


def message_group(work):
    pdf = bytes(range(256)) * 40 + b"\r\n.\r\n--=_framecalc_" + NUMBER.encode() + b"--\r\n"
    html = "<!doctype html><title>Заказ</title><p>Коммерческое предложение №" + NUMBER
    customer = {"Name": "Иван Петров", "Organisation": "ООО «Ромашка»",
                "Phone": "+7 900 111-22-33", "Email": "ivan.petrov@example.org",
                "Comment": "Позвоните после обеда.\nДоставка до склада."}
    raw = make(work, customer, pdf=pdf, html=html)
    check_form(raw, "the message")
    message = parse(raw)
    check(not message.defects, f"defects: {message.defects}")
    check(message["From"] == MAIL_FROM, f"From: {message['From']}")
    check(message["To"] == MAILBOX, f"To: {message['To']}")
    check(message["Reply-To"] == "ivan.petrov@example.org", f"Reply-To: {message['Reply-To']}")
    subject = f"Заказ №{NUMBER}: Иван Петров, 12{NBSP}345,00 руб."
    check(message["Subject"] == subject, f"Subject: {message['Subject']!r}")
    check(message["Date"].datetime == datetime.datetime(2027, 1, 4, 21, 52, 45,
                                                        tzinfo=datetime.timezone.utc),
          f"Date: {message['Date']}")
    check(message["Message-ID"] == f"<{NUMBER}@shop.example>", f"Message-ID: {message['Message-ID']}")
    check(message["MIME-Version"] == "1.0", "MIME-Version")
    check(message.get_content_type() == "multipart/mixed", message.get_content_type())

    body = message.get_body(preferencelist=("plain",))
    check(body is not None and body.get_content_charset() == "utf-8", "a text/plain utf-8 body")
    text = body.get_content().replace("\r\n", "\n")
    for line in [f"Заказ №{NUMBER}",
                 "1. Рамка из алюминиевого профиля, 300 × 400 мм",
                 f"   Количество: 3 шт., цена за единицу: 1{NBSP}234,00 руб., сумма: 3{NBSP}702,00 руб.",
                 "2. Карман из акрила А4",
                 f"   Количество: 10 шт., цена за единицу: 864,30 руб., сумма: 8{NBSP}643,00 руб.",
                 f"Итого: 12{NBSP}345,00 руб.", "Вес: 4,20 кг", "Без НДС",
                 "Заказчик: Иван Петров", "Организация: ООО «Ромашка»",
                 "Телефон: +7 900 111-22-33", "E-mail: ivan.petrov@example.org",
                 "Комментарий:", "Позвоните после обеда.", "Доставка до склада."]:
        check(line in text.split("\n"), f"the body has no line {line!r}")

    files = attachments(message)
    check(sorted(files) == sorted([f"Заказ-{NUMBER}.pdf", f"Заказ-{NUMBER}.html"]),
          f"attachments: {sorted(files)}")
    if f"Заказ-{NUMBER}.pdf" in files:
        part = files[f"Заказ-{NUMBER}.pdf"]
        check(part.get_content_type() == "application/pdf", part.get_content_type())
        check(part.get_content() == pdf, "the PDF's bytes differ")
    if f"Заказ-{NUMBER}.html" in files:
        part = files[f"Заказ-{NUMBER}.html"]
        check(part.get_content_type() == "text/html", part.get_content_type())
        check(part.get_content() == html, "the HTML's text differs")

    # A long name: the subject folds into several encoded-words, each of
    # whole characters, and still reads back exactly.
    long_name = "Константинопольский-Ёжиков 👍 " * 8
    raw = make(work, {"Name": long_name, "Phone": "1"}, name="long")
    check_form(raw, "a long name")
    message = parse(raw)
    check(message["Subject"] == f"Заказ №{NUMBER}: {long_name}, 12{NBSP}345,00 руб.",
          f"a long subject: {message['Subject']!r}")
    check(message["Reply-To"] is None, "a Reply-To without a customer's e-mail")
    check("E-mail:" not in message.get_body().get_content(), "an e-mail line without one")

    # A hundred lines and a long summary: the body's lines stay bounded.
    many = [{"Summary": "Ш" * 2000, "Quantity": i, "UnitPrice": "1,00 руб.",
             "LineTotal": f"{i},00 руб."} for i in range(1, 101)]
    raw = make(work, {"Name": "Оптовик", "Phone": "2"}, lines=many, name="many")
    check_form(raw, "a hundred lines")
    text = parse(raw).get_body().get_content()
    check(text.count("Ш" * 2000) == 100 and "   Количество: 100 шт." in text, "a hundred lines")


# What a customer types, and what must not come of it.
INJECTIONS = [
    ("Email", "a@example.org\r\nBcc: victim@example.net", None),
    ("Email", "a@example.org\nBcc: victim@example.net", None),
    ("Email", "victim@example.net, other@example.net", None),
    ("Email", "Evil <victim@example.net>", None),
    ("Email", "victim@example.net>, <other@example.net", None),
    ("Email", "\"a,b\"@example.org", None),
    ("Email", "a@example.org;b@example.org", None),
    ("Email", "a@exam ple.org", None),
    ("Email", "=?UTF-8?B?dmljdGltQGV4YW1wbGUubmV0?=", None),
    ("Email", "ok.customer+tag@example.org", "ok.customer+tag@example.org"),
    ("Name", "Иван\r\nBcc: victim@example.net", None),
    ("Name", "Иван\r\n\r\n--=_framecalc_" + NUMBER + "\r\nContent-Type: text/html\r\n\r\n<b>", None),
    ("Name", "=?UTF-8?B?dmljdGlt?= \r\nTo: victim@example.net", None),
    ("Phone", "+7\r\nTo: victim@example.net", None),
    ("Organisation", "ООО\rCc: victim@example.net", None),
    ("Comment", "Hi\r\n.\r\nMAIL FROM:<x@example.net>\r\nRCPT TO:<victim@example.net>\r\n", None),
    ("Comment", "\r\n--=_framecalc_" + NUMBER + "--\r\nBcc: victim@example.net\r\n", None),
]


def injection_group(work):
    for index, (field, value, reply_to) in enumerate(INJECTIONS):
        what = f"{field}={value!r}"
        customer = {"Name": "Клиент", "Phone": "+7 900", "Email": "", field: value}
        raw = make(work, customer, name=f"case{index}")
        check_form(raw, what)
        message = parse(raw)
        check(not message.defects, f"{what}: defects {message.defects}")
        names = sorted(name.lower() for name in message.keys())
        expected = ["content-type", "date", "from", "message-id", "mime-version", "subject",
                    "to"] + (["reply-to"] if reply_to else [])
        check(names == sorted(expected), f"{what}: headers {names}")
        check(message["To"] == MAILBOX, f"{what}: To {message['To']}")
        check(message["Reply-To"] == reply_to, f"{what}: Reply-To {message['Reply-To']}")
        check("victim" not in "".join(str(v) for v in message.values() if v != message["Subject"]),
              f"{what}: the victim's address in a header")
        subject = message["Subject"]
        check("\r" not in subject and "\n" not in subject, f"{what}: a line break in the subject")
        parts = list(message.iter_parts())
        check([p.get_content_type() for p in parts] ==
              ["text/plain", "application/pdf", "text/html"],
              f"{what}: parts {[p.get_content_type() for p in parts]}")
        # What was typed is in the body for the shop to read, as text.
        if field in ("Name", "Comment", "Phone", "Organisation"):
            words = [w for w in value.replace("\r", "\n").split("\n") if w.strip()]
            text = parts[0].get_content()
            check(all(w.strip() in text for w in words), f"{what}: not in the body")


if __name__ == "__main__":
    sys.exit(run_group({"message": message_group, "injection": injection_group}, GROUP))
