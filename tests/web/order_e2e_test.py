#!/usr/bin/env python3
"""A customer's order from the widget in Chromium to the shop's mailbox:
framecalc-quote --serve --web serves the widget and takes its POST /orders,
its outbox mails the order to a real SMTP server (aiosmtpd, on loopback,
keeping each message in a maildir), and the staff's --orders lists it.

The message is read as a mail program reads it (Python's email): its
headers, its body with every line, the totals and the customer's contact,
the offer attached as PDF (qpdf --check) and as HTML, the very document
the customer's page offered; the number the customer is shown is the one
in the mail and in --orders. Then the same from the shop's own site, another
origin (the widget's folder on a web server of its own, with the service's
settings.json): the post goes cross-origin, through the preflight, to the
allowed_origin's service.

Usage: order_e2e_test.py FRAMECALC_QUOTE WEB_DIR NODE
Prints "skip: ..." (and exits 0) where the program lacks a part the order
goes through, naming it.
"""
import email.parser
import email.policy
import functools
import http.server
import json
import mailbox
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

from aiosmtpd.controller import Controller
from aiosmtpd.handlers import Mailbox

EXE, WEB, NODE = sys.argv[1:4]
HERE = os.path.dirname(os.path.abspath(__file__))
REPOSITORY = os.path.dirname(os.path.dirname(HERE))
MAIL_FROM = "framecalc@frames-shop.test"
NBSP = "\u00a0"
CUSTOMER = {"Name": "Анна Петрова", "Organisation": "Школа № 5 «Радуга»", "Phone": "+7 (900) 123-45-67",
            "Email": "anna@school5.example", "Comment": "Доставка до 15:00, вход со двора"}
# Far more than an order takes to reach the mailbox here; far less than a hang.
BOUND = 60

failures = []


def check(condition, what, detail=""):
    print(("ok: " if condition else "FAIL: ") + what)
    if not condition:
        failures.append(what)
        if detail:
            print("    " + str(detail).replace("\n", "\n    "))


def skip(why):
    print(f"skip: {why}")
    sys.exit(0)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def roubles(value):
    """An amount of whole roubles as the mail writes it: "12 345,00 руб." (no-break spaces)."""
    return re.sub(r"\B(?=(\d{3})+(?!\d))", NBSP, str(value)) + ",00" + NBSP + "руб."


def main():
    helped = subprocess.run([EXE, "--help"], capture_output=True, text=True).stdout
    if "--web" not in helped:
        skip("framecalc-quote has no --web: the service does not serve the widget's files")

    work = tempfile.mkdtemp(prefix="framecalc-e2e-")
    maildir = os.path.join(work, "mail")
    smtp = Controller(Mailbox(maildir), hostname="127.0.0.1", port=free_port())
    smtp.start()
    # The page posts to the service's own address, which the settings
    # name before it starts: a free port, taken again at once.
    port = free_port()
    # The shop's site, where the widget's folder is published as it is.
    site = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(SiteFiles, directory=os.path.join(
        work, "site")))
    site_origin = f"http://127.0.0.1:{site.server_address[1]}"
    threading.Thread(target=site.serve_forever, daemon=True).start()
    shop = os.path.join(work, "shop.toml")
    with open(os.path.join(REPOSITORY, "tests", "data", "shop.toml"), encoding="utf-8") as base, \
            open(shop, "w", encoding="utf-8") as out:
        out.write(base.read())
        out.write(f"""
[orders]
url = "http://127.0.0.1:{port}/orders"
database = "{os.path.join(work, 'orders.sqlite')}"
mail_from = "{MAIL_FROM}"
smtp_url = "smtp://127.0.0.1:{smtp.port}"
allowed_origin = "{site_origin}"
""")
    settings = json.loads(subprocess.run([EXE, "--shop", shop, "--settings"], capture_output=True, text=True,
                                         check=True).stdout)
    service = subprocess.Popen([EXE, "--serve", f"127.0.0.1:{port}", "--web", WEB, "--shop", shop, "--log"],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    log = []
    first = service.stderr.readline().decode(errors="replace")
    log.append(first)
    threading.Thread(target=lambda: log.extend(line.decode(errors="replace") for line in service.stderr),
                     daemon=True).start()
    try:
        if f"http://127.0.0.1:{port}/" not in first:
            service.wait(timeout=BOUND)
            check(False, "the service starts with [orders], --web and the test's mail server", "".join(log))
            return
        run_order(port, maildir, shop, settings, log, outbox="--orders" in helped, work=work,
                  site_origin=site_origin)
    finally:
        site.shutdown()
        service.terminate()
        try:
            service.wait(timeout=BOUND)
        except subprocess.TimeoutExpired:
            service.kill()
        smtp.stop()


class SiteFiles(http.server.SimpleHTTPRequestHandler):
    """The shop's own web server: the widget's files with their types."""
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".mjs": "text/javascript",
                      ".js": "text/javascript", ".wasm": "application/wasm", ".json": "application/json"}

    def log_message(self, *args):
        pass


def customer_order(page_url):
    """What the customer's browser showed and was answered, or {} where it failed."""
    page = subprocess.run([NODE, os.path.join(HERE, "order_e2e_page.mjs"), page_url,
                           json.dumps(CUSTOMER, ensure_ascii=False)],
                          capture_output=True, text=True, timeout=BOUND * 3)
    check(page.returncode == 0, f"the customer's browser ran, at {page_url}", page.stderr[-3000:])
    return json.loads(page.stdout.strip().splitlines()[-1]) if page.returncode == 0 else {}


def messages_in(maildir, count):
    """The folder's messages once it holds `count`, within BOUND."""
    deadline = time.monotonic() + BOUND
    messages = []
    while time.monotonic() < deadline:
        if os.path.isdir(maildir):
            messages = [message.as_bytes() for message in mailbox.Maildir(maildir, create=False)]
            if len(messages) >= count:
                break
        time.sleep(0.02)
    return messages


def probe_orders(port):
    """The status POST /orders answers an empty order with."""
    import http.client
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=BOUND)
    connection.request("POST", "/orders", body=b"{}", headers={"Content-Type": "application/json"})
    status = connection.getresponse().status
    connection.close()
    return status


def run_order(port, maildir, shop, settings, log, outbox, work, site_origin):
    if probe_orders(port) == 404:
        skip("the service answers POST /orders with 404: it takes no orders yet")
    shown = customer_order(f"http://127.0.0.1:{port}/")
    check(shown.get("linesBefore") == 3, "three items put in the order", shown.get("linesBefore"))
    check(shown.get("answerStatus") == 202, "the service took the order: 202", shown.get("answerStatus"))
    number = shown.get("number")
    check(number is not None and re.fullmatch(r"\d{8}-[0-9A-Z]{6}", number) is not None,
          "the customer is shown the order's number", shown.get("status"))
    answer = shown.get("answer") or {}
    check(number == answer.get("Number"), "the number shown is the service's", answer.get("Number"))
    check(shown.get("linesAfter") == 0, "the basket is emptied once the order is taken", shown.get("linesAfter"))
    check(shown.get("mailtos") == [], "no letter opened on the customer's side", shown.get("mailtos"))
    check(shown.get("errors") == [], "no script errors on the page", shown.get("errors"))
    check(all(request.startswith("GET ") or request == "POST /orders" for request in shown.get("requests", [])),
          "the page fetched its files and posted to /orders, nothing else", shown.get("requests"))
    offer = answer.get("Offer") or {}
    if not outbox:
        # The outbox and the staff's view come together.
        if not failures:
            skip("framecalc-quote has no --orders: no outbox mails the orders and no staff's view lists them "
                 "(the page's part passed)")
        return

    # The mail, once the outbox has sent it.
    messages = messages_in(maildir, 1)
    if messages and shown.get("answeredAt"):
        # A figure, not a check: the outbox is woken by the order itself.
        # The message file's time is when the server wrote it.
        written = max(os.path.getmtime(os.path.join(maildir, "new", name))
                      for name in os.listdir(os.path.join(maildir, "new")))
        print(f"figure: the 202 to the mail in the server's folder: {written - shown['answeredAt']:.3f} s")
    check(len(messages) == 1, f"one message in the mail server's folder within {BOUND} s", "".join(log)[-3000:])
    if not messages or not offer:
        return
    # Mailbox adds the envelope's headers at the top; the message is the rest.
    message = email.parser.BytesParser(policy=email.policy.default).parsebytes(messages[0])
    check(not message.defects, "the message has no defects", message.defects)
    check(message["From"] == MAIL_FROM, "From: the service's mail_from", message["From"])
    check(message["To"] == settings["OrderMailbox"], "To: the shop's order mailbox alone", message["To"])
    check(message["Reply-To"] == CUSTOMER["Email"], "Reply-To: the customer's e-mail", message["Reply-To"])
    check(message.get_all("Cc") is None and message.get_all("Bcc") is None, "no other recipient")
    check(message["X-RcptTo"] == settings["OrderMailbox"], "the envelope's recipient: the shop's mailbox",
          message["X-RcptTo"])
    subject = f"Заказ №{number}: {CUSTOMER['Name']}, {roubles(offer['Total'])}"
    check(message["Subject"] == subject, "the subject: number, name and total", repr(message["Subject"]))

    body = message.get_body(preferencelist=("plain",))
    text = body.get_content().replace("\r\n", "\n") if body is not None else ""
    lines = text.split("\n")
    weight = f"{offer['TotalWeight']:.2f}".replace(".", ",")
    wanted = [f"Заказ №{number}", f"Итого: {roubles(offer['Total'])}", offer["VatText"],
              f"Заказчик: {CUSTOMER['Name']}", f"Организация: {CUSTOMER['Organisation']}",
              f"Телефон: {CUSTOMER['Phone']}", f"E-mail: {CUSTOMER['Email']}"]
    for i, line in enumerate(offer["Lines"]):
        wanted.append(f"{i + 1}. {line['SummaryLine']}")
    for line in wanted:
        check(line in lines, f"the body has the line {line!r}")
    for i, line in enumerate(offer["Lines"]):
        check(any(row.strip().startswith(f"Количество: {line['Quantity']} шт.") and
                  f"сумма: {roubles(line['LineTotal'])}" in row for row in lines),
              f"the body gives line {i + 1}'s quantity and total")
    check(any(row.startswith(f"Вес: {weight}") for row in lines), "the body gives the order's weight")
    check(CUSTOMER["Comment"] in text, "the body has the customer's comment")

    files = {part.get_filename(): part for part in message.iter_attachments()}
    names = [f"Заказ-{number}.pdf", f"Заказ-{number}.html"]
    check(sorted(files) == sorted(names), "both documents attached, named by the number", sorted(files))
    if names[0] in files:
        part = files[names[0]]
        check(part.get_content_type() == "application/pdf", "the PDF as application/pdf", part.get_content_type())
        pdf = os.path.join(os.path.dirname(maildir), "offer.pdf")
        with open(pdf, "wb") as out:
            out.write(part.get_content())
        checked = subprocess.run(["qpdf", "--check", pdf], capture_output=True, text=True)
        check(checked.returncode == 0, "the PDF passes qpdf --check", checked.stdout[-2000:] + checked.stderr[-2000:])
        pdftext = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True)
        if pdftext.returncode == 0:
            check(number in pdftext.stdout, "the PDF carries the number")
    if names[1] in files:
        part = files[names[1]]
        check(part.get_content_type() == "text/html", "the HTML as text/html", part.get_content_type())
        check(part.get_content() == shown.get("document"),
              "the HTML attached is the document the customer's page offered, byte for byte")

    # The staff's view, from the same database while the service runs.
    listed = subprocess.run([EXE, "--orders", "--shop", shop], capture_output=True, text=True, timeout=BOUND)
    check(listed.returncode == 0, "--orders lists the orders", listed.stderr)
    check(number in listed.stdout, "--orders lists the number the customer was shown", listed.stdout[-2000:])
    check(len(re.findall(r"\d{8}-[0-9A-Z]{6}", listed.stdout)) == 1, "--orders lists one order", listed.stdout)
    check(CUSTOMER["Name"] in listed.stdout, "--orders names the customer", listed.stdout)

    # From the shop's own site: the widget's folder with the service's
    # settings.json, posting across origins.
    import urllib.request
    shutil.copytree(WEB, os.path.join(work, "site"))
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/settings.json", timeout=BOUND) as answer:
        served = answer.read()
    with open(os.path.join(work, "site", "settings.json"), "wb") as out:
        out.write(served)
    check(json.loads(served).get("OrdersUrl") == f"http://127.0.0.1:{port}/orders",
          "the service's settings.json names its orders address", served[:300])
    other = customer_order(f"{site_origin}/index.html")
    check(other.get("answerStatus") == 202, "from the shop's site: the service took the order: 202",
          other.get("answerStatus"))
    check(other.get("number") is not None and other.get("number") == (other.get("answer") or {}).get("Number")
          and other.get("number") != number, "from the shop's site: the customer is shown a new number",
          other.get("status"))
    # Browsers report no preflight to the page; the service's log has it.
    check(any("OPTIONS" in line and "/orders" in line and " 204" in line for line in log),
          "from the shop's site: the post went after a preflight, answered 204", "".join(log)[-2000:])
    messages = messages_in(maildir, 2)
    subjects = [email.parser.BytesParser(policy=email.policy.default).parsebytes(raw)["Subject"]
                for raw in messages]
    check(len(messages) == 2 and any(f"Заказ №{other.get('number')}:" in subject for subject in subjects),
          "from the shop's site: its order mailed with its number", subjects)


if __name__ == "__main__":
    main()
    print(f"{len(failures)} check(s) failed" if failures else "all checks passed")
    sys.exit(1 if failures else 0)
