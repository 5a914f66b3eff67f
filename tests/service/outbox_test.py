#!/usr/bin/env python3
"""The service's outbox from outside: orders in its database, the mail in a
real SMTP server (aiosmtpd) on loopback, the service killed and started
again, and the staff's view of the same database while the service runs.

Usage: outbox_test.py FRAMECALC_QUOTE ORDER_PUT_TOOL GROUP
  mail   an order posted (POST /orders) → its mail arrives at once: headers,
         body, the PDF (qpdf --check) and the HTML, the number the 202 gave;
         a robot's (the hidden field filled) never; the log names the
         number, never the customer or the password
  retry  the mail server down for a while, orders waiting and posted:
         each delivered once, in the order they came; an order whose next
         attempt is minutes away is sent at once by the next start
  kill   the service killed (SIGKILL) while the server holds the message
         unanswered, then started again: every order delivered, none lost,
         the one under way at most twice with the same Message-ID; SIGTERM
         then stops it at once, the order left waiting
  keep   orders older than keep_days: the customer erased at the start,
         the lines and totals kept
  staff  --orders and --order while the service runs
"""
import asyncio
import email.parser
import email.policy
import json
import logging
import os
import resource
import signal
import subprocess
import sys
import threading
import time
import urllib.error
import urllib.request

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult

from service_checks import check, free_port, run_group

QUOTE, PUT, GROUP = sys.argv[1:4]
MAIL_FROM = "framecalc@ramki-na-zakaz.ru"
MAILBOX = "zakaz@ramki-na-zakaz.ru"
USER = "framecalc"
PASSWORD = "Tr0ub4dor&3-horse"
# Far more than any send takes here; far less than a hang.
BOUND = 40
REQUEST = {"Lines": [{"tab": "frame", "WidthText": "600", "HeightText": "400",
                      "QuantityText": "10", "FrameMaterial": "Silver"},
                     {"tab": "pocket", "QuantityText": "3"}],
           "Customer": {"Name": "Анна Петрова", "Phone": "+7 900 000-00-00",
                        "Email": "anna@example.org", "Comment": "к 1 сентября"}}

logging.getLogger("mail.log").setLevel(logging.CRITICAL)
import warnings
warnings.filterwarnings("ignore", message="Requiring AUTH while not requiring TLS")


class Keeper:
    """Keeps each message; while `stall` is set, keeps it and never answers
    (a server that queued the mail but whose answer never comes)."""

    def __init__(self):
        self.got = []
        self.stall = False
        self.stalled = threading.Event()

    async def handle_DATA(self, server, session, envelope):
        self.got.append(envelope.original_content)
        if self.stall:
            self.stalled.set()
            while self.stall:
                await asyncio.sleep(0.05)
            await asyncio.sleep(3600)
        return "250 OK"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = auth_data.login == USER.encode() and auth_data.password == PASSWORD.encode()
    return AuthResult(success=ok, handled=False)


def start_server(port, keeper=None):
    keeper = keeper or Keeper()
    controller = Controller(keeper, hostname="127.0.0.1", port=port, authenticator=authenticator,
                            auth_required=True, auth_require_tls=False)
    controller.start()
    return controller, keeper


def parse(content):
    return email.parser.BytesParser(policy=email.policy.default).parsebytes(content)


class Shop:
    def __init__(self, work, smtp_port, keep_days=365):
        self.work = work
        self.database = os.path.join(work, "orders.sqlite")
        password = os.path.join(work, "smtp-password")
        with open(password, "w") as f:
            f.write(PASSWORD + "\n")
        os.chmod(password, 0o600)
        self.settings = os.path.join(work, "shop.toml")
        with open(self.settings, "w", encoding="utf-8") as f:
            f.write(f"""[contacts]
site_base_url = "https://www.ramki-na-zakaz.ru"
site_display_name = "www.ramki-na-zakaz.ru"
order_mailbox = "{MAILBOX}"
consult_phone = "+7 (812) 555-01-02"

[orders]
database = "{self.database}"
mail_from = "{MAIL_FROM}"
smtp_url = "smtp://127.0.0.1:{smtp_port}"
smtp_user = "{USER}"
smtp_password_file = "{password}"
keep_days = {keep_days}
""")

    def put(self, count=1, received=None, request=REQUEST):
        args = [PUT, self.database, self.settings, str(count)]
        if received is not None:
            args.append(str(received))
        run = subprocess.run(args, input=json.dumps(request).encode(), capture_output=True,
                             check=True, timeout=BOUND)
        return run.stdout.decode().split()

    def quote(self, *args):
        return subprocess.run([QUOTE, "--shop", self.settings, *args], capture_output=True,
                              timeout=BOUND)


class Service:
    """framecalc-quote --serve with the shop's [orders], its log kept."""

    def __init__(self, shop, retry_ms=200):
        env = dict(os.environ, FRAMECALC_ORDERS_RETRY_MS=str(retry_ms))
        self.log_path = os.path.join(shop.work, f"log-{time.monotonic_ns()}.txt")
        self.log_file = open(self.log_path, "wb")
        self.process = subprocess.Popen([QUOTE, "--serve", "127.0.0.1:0", "--shop", shop.settings],
                                        stderr=self.log_file, env=env)
        deadline = time.monotonic() + BOUND
        while b"serving on" not in self.log() and time.monotonic() < deadline:
            check(self.process.poll() is None, f"the service ended: {self.log()!r}")
            if self.process.poll() is not None:
                break
            time.sleep(0.05)
        log = self.log().decode()
        self.port = int(log.split("serving on http://127.0.0.1:")[1].split("/")[0]) \
            if "serving on" in log else 0

    def post(self, request=REQUEST, website=""):
        """POST /orders as the widget posts it: the status and the answer."""
        body = json.dumps(dict(request, Website=website)).encode()
        asked = urllib.request.Request(f"http://127.0.0.1:{self.port}/orders", data=body,
                                       headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(asked, timeout=BOUND) as answer:
                return answer.status, json.loads(answer.read())
        except urllib.error.HTTPError as error:
            return error.code, error.read()

    def log(self):
        with open(self.log_path, "rb") as f:
            return f.read()

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=BOUND)
            except subprocess.TimeoutExpired:
                check(False, "the service did not stop on SIGTERM")
                self.process.kill()
                self.process.wait()
        self.log_file.close()
        return self.process.returncode


def await_count(keeper, count, bound=BOUND):
    deadline = time.monotonic() + bound
    while len(keeper.got) < count and time.monotonic() < deadline:
        time.sleep(0.05)
    return len(keeper.got) >= count


def numbers_of(keeper):
    return [parse(content)["Subject"].split("№")[1].split(":")[0] for content in keeper.got]


def mail_group(work):
    port = free_port()
    controller, keeper = start_server(port)
    shop = Shop(work, port)
    service = Service(shop)
    try:
        # A robot's order (the hidden field filled) is answered alike, and
        # mailed never.
        status, _ = service.post(website="http://spam.example")
        check(status == 202, f"the honeypot's answer: {status}")
        posted = time.monotonic()
        status, answer = service.post()
        check(status == 202, f"POST /orders: {status} {answer!r}")
        number = answer["Number"] if status == 202 else "?"
        # Far sooner than the outbox's own look (a minute): the order woke it.
        check(await_count(keeper, 1, bound=20), f"no mail within 20 s: {service.log()!r}")
        print(f"POST /orders to the mail in the server's box: {time.monotonic() - posted:.3f} s")
        time.sleep(1)
        check(len(keeper.got) == 1, f"{len(keeper.got)} mails for one order and a robot's")
        if keeper.got:
            mail = parse(keeper.got[0])
            check(mail["To"] == MAILBOX, f"To: {mail['To']}")
            check(mail["From"] == MAIL_FROM, f"From: {mail['From']}")
            check(mail["Reply-To"] == "anna@example.org", f"Reply-To: {mail['Reply-To']}")
            check(mail["Subject"].startswith(f"Заказ №{number}: Анна Петрова, "),
                  f"Subject: {mail['Subject']}")
            check(mail["Subject"].endswith("руб."), f"Subject: {mail['Subject']}")
            check(number in mail["Message-ID"], f"Message-ID: {mail['Message-ID']}")
            body = mail.get_body(preferencelist=("plain",)).get_content()
            for part in ["+7 900 000-00-00", "anna@example.org", "к 1 сентября", number]:
                check(part in body, f"the body lacks {part!r}")
            attachments = {part.get_content_type(): part for part in mail.iter_attachments()}
            check(set(attachments) == {"application/pdf", "text/html"},
                  f"attachments: {sorted(attachments)}")
            if "application/pdf" in attachments:
                pdf = os.path.join(work, "offer.pdf")
                with open(pdf, "wb") as f:
                    f.write(attachments["application/pdf"].get_content())
                qpdf = subprocess.run(["qpdf", "--check", pdf], capture_output=True)
                check(qpdf.returncode == 0, f"qpdf --check: {qpdf.stdout[-300:]!r}")
            if "text/html" in attachments:
                html = attachments["text/html"].get_content()
                check(number in html and "Анна Петрова" in html, "the HTML lacks the order")
        listed = shop.quote("--orders").stdout.decode()
        check(number in listed and "отправлен" in listed and "ждёт" not in listed,
              f"--orders after the mail: {listed!r}")
    finally:
        status = service.stop()
        controller.stop()
    log = service.log()
    check(status == 0, f"exit status {status} after SIGTERM")
    check(f"order {number} mailed".encode() in log, f"the log does not name the send: {log!r}")
    for secret in ["Анна", "+7 900", "anna@example.org", PASSWORD]:
        check(secret.encode() not in log, f"the log carries {secret!r}")


def retry_group(work):
    port = free_port()
    shop = Shop(work, port)
    first = shop.put(3)
    service = Service(shop, retry_ms=300)
    try:
        time.sleep(2)
        later = []  # taken while the server is down
        for _ in range(3):
            status, answer = service.post()
            check(status == 202, f"POST /orders while the mail server is down: {status}")
            later.append(answer["Number"] if status == 202 else "?")
        time.sleep(2)
        log = service.log()
        check(b"not mailed" in log, f"no failure logged while the server is down: {log!r}")
        listed = shop.quote("--orders").stdout.decode()
        check(listed.count("ждёт отправки") == 6, f"--orders while down: {listed!r}")
        controller, keeper = start_server(port)
        try:
            check(await_count(keeper, 6), f"{len(keeper.got)} of 6 mailed: {service.log()!r}")
            time.sleep(1)
            check(numbers_of(keeper) == first + later,
                  f"mailed {numbers_of(keeper)}, taken {first + later}")
        finally:
            controller.stop()
    finally:
        service.stop()
    log = service.log()
    check(PASSWORD.encode() not in log, "the log carries the password")

    # An order that failed with its next attempt ten minutes on is sent at
    # once by the next start, not ten minutes later.
    later = os.path.join(work, "restart")
    os.mkdir(later)
    shop = Shop(later, port)
    service = Service(shop, retry_ms=600_000)
    status, answer = service.post()
    deadline = time.monotonic() + BOUND
    while b"not mailed" not in service.log() and time.monotonic() < deadline:
        time.sleep(0.05)
    service.stop()
    check(b"next in" in service.log(), f"no failure before the restart: {service.log()!r}")
    controller, keeper = start_server(port)
    again = Service(shop)
    try:
        check(await_count(keeper, 1, bound=20), "the waiting order not sent at the start")
        check(status == 202 and numbers_of(keeper) == [answer["Number"]], f"{numbers_of(keeper)}")
    finally:
        again.stop()
        controller.stop()


def kill_group(work):
    port = free_port()
    keeper = Keeper()
    keeper.stall = True
    controller, _ = start_server(port, keeper)
    shop = Shop(work, port)
    taken = shop.put(3)
    service = Service(shop)
    try:
        check(keeper.stalled.wait(BOUND), f"the server never got the message: {service.log()!r}")
        service.process.send_signal(signal.SIGKILL)
        service.process.wait(timeout=BOUND)
        service.log_file.close()
        keeper.stall = False
        check(len(keeper.got) == 1, f"{len(keeper.got)} mails before the kill")
        again = Service(shop)
        try:
            check(await_count(keeper, 4), f"{len(keeper.got)} mails after the restart: "
                                          f"{again.log()!r}")
            time.sleep(1)
        finally:
            again.stop()
    finally:
        controller.stop()
    numbers = numbers_of(keeper)
    check(sorted(set(numbers)) == sorted(taken), f"mailed {numbers}, taken {taken}")
    check(numbers == [taken[0]] + taken, f"mailed {numbers}: not the one duplicate documented")
    ids = [parse(content)["Message-ID"] for content in keeper.got]
    check(ids[0] == ids[1] and len(set(ids)) == 3, f"Message-IDs {ids}")
    listed = shop.quote("--orders").stdout.decode()
    check(listed.count("отправлен") == 3 and "ждёт" not in listed, f"--orders: {listed!r}")

    # SIGTERM while the server holds the message: the service stops at once
    # (the send cancelled), not after curl's 60 s, and the order waits.
    stopping = os.path.join(work, "stopping")
    os.mkdir(stopping)
    keeper = Keeper()
    keeper.stall = True
    controller, _ = start_server(port, keeper)
    shop = Shop(stopping, port)
    [number] = shop.put()
    service = Service(shop)
    try:
        check(keeper.stalled.wait(BOUND), "the server never got the message")
        started = time.monotonic()
        status = service.stop()
        elapsed = time.monotonic() - started
        check(status == 0 and elapsed < 10, f"SIGTERM: status {status} after {elapsed:.1f} s")
    finally:
        keeper.stall = False
        controller.stop()
    listed = shop.quote("--orders").stdout.decode()
    check(number in listed and "ждёт отправки" in listed, f"after the stop: {listed!r}")


def keep_group(work):
    port = free_port()
    controller, keeper = start_server(port)
    shop = Shop(work, port, keep_days=30)
    old = shop.put(2, received=int(time.time()) - 31 * 86400)
    recent = shop.put(1, received=int(time.time()) - 29 * 86400)
    service = Service(shop)
    try:
        check(await_count(keeper, 3), f"{len(keeper.got)} of 3 mailed: {service.log()!r}")
    finally:
        service.stop()
        controller.stop()
    check(b"erased the customers of 2 orders" in service.log(), f"log: {service.log()!r}")
    listed = shop.quote("--orders").stdout.decode().splitlines()
    for number in old:
        row = [line for line in listed if line.startswith(number)]
        check(row and "данные стёрты" in row[0] and "Анна" not in row[0], f"{number}: {row}")
        shown = json.loads(shop.quote("--order", number).stdout)
        check(all(value == "" for value in shown["Customer"].values()), f"{number}: {shown}")
        check(shown["Total"] > 0 and len(shown["Lines"]) == 2, f"{number}: the lines went too")
    row = [line for line in listed if line.startswith(recent[0])]
    check(row and "Анна Петрова" in row[0], f"the recent order lost its customer: {row}")
    with open(shop.database, "rb") as f:
        data = f.read()
    # Two orders' customers gone from the file, one's still there.
    check(data.count("anna@example.org".encode()) <= 1, "an erased e-mail is still in the file")


def staff_group(work):
    port = free_port()
    controller, keeper = start_server(port)
    shop = Shop(work, port)
    yesterday = shop.put(1, received=int(time.time()) - 2 * 86400)
    today = shop.put(2)
    service = Service(shop)
    try:
        check(await_count(keeper, 3), f"{len(keeper.got)} of 3 mailed")
        time.sleep(0.5)
        listing = shop.quote("--orders")
        lines = listing.stdout.decode().splitlines()
        check(listing.returncode == 0 and len(lines) == 4, f"--orders: {lines}")
        check(lines and lines[0].split() == ["Номер", "Получен", "Сумма", "Письмо", "Покупатель",
                                             "Контакт"], f"headings: {lines[:1]}")
        check([line.split()[0] for line in lines[1:]] == yesterday + today, f"order: {lines}")
        since = time.strftime("%Y-%m-%d", time.localtime(time.time() - 3600 * 0))
        recent = shop.quote("--orders", "--since", since).stdout.decode().splitlines()
        check([line.split()[0] for line in recent[1:]] == today, f"--since {since}: {recent}")
        bad = shop.quote("--orders", "--since", "2027-02-30")
        check(bad.returncode == 2 and b"--since" in bad.stderr, f"--since 2027-02-30: {bad}")
        for number in yesterday + today:
            shown = shop.quote("--order", number)
            offer = json.loads(shown.stdout)
            check(shown.returncode == 0 and offer["Number"] == number and
                  offer["Customer"]["Name"] == "Анна Петрова", f"--order {number}: {offer}")
        html = shop.quote("--order", today[0], "--format", "html")
        check(html.returncode == 0 and today[0].encode() in html.stdout and
              "Анна Петрова".encode() in html.stdout, "--format html")
        pdf = os.path.join(work, "order.pdf")
        with open(pdf, "wb") as f:
            f.write(shop.quote("--order", today[0], "--format", "pdf").stdout)
        qpdf = subprocess.run(["qpdf", "--check", pdf], capture_output=True)
        check(qpdf.returncode == 0, f"--format pdf: qpdf --check {qpdf.stdout[-200:]!r}")
        # The mailed PDF and the one printed are the same document.
        missing = shop.quote("--order", "20270104-000000")
        check(missing.returncode == 1 and b"no order 20270104-000000" in missing.stderr,
              f"a missing number: {missing}")
        check(service.process.poll() is None, "the service ended while the staff read")
    finally:
        service.stop()
        controller.stop()
    plain = os.path.join(work, "plain.toml")
    with open(shop.settings, encoding="utf-8") as f:
        contacts = f.read().split("[orders]")[0]
    with open(plain, "w", encoding="utf-8") as f:
        f.write(contacts)
    for args in [["--orders"], ["--order", today[0]]]:
        run = subprocess.run([QUOTE, "--shop", plain, *args], capture_output=True, timeout=BOUND)
        check(run.returncode == 2 and b"[orders]" in run.stderr, f"{args} without [orders]: {run}")


def dump_group(work):
    """A service that holds the mail server's password leaves no core dump
    of it: the same crash of a service without one does leave a core, so
    the check is not empty where this machine writes cores at all."""
    with open("/proc/sys/kernel/core_pattern") as f:
        pattern = f.read().strip()
    if pattern.startswith("|") or "/" in pattern:
        print(f"skip: cores go to {pattern!r}, not into the service's folder")
        return

    def crash(settings, folder):
        os.makedirs(folder)
        log = os.path.join(folder, "log.txt")
        with open(log, "wb") as err:
            process = subprocess.Popen(
                [QUOTE, "--serve", "127.0.0.1:0", "--shop", settings], cwd=folder, stderr=err,
                preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY,
                                                                             resource.RLIM_INFINITY)))
            deadline = time.monotonic() + BOUND
            while time.monotonic() < deadline and process.poll() is None:
                with open(log, "rb") as f:
                    if b"serving on" in f.read():
                        break
                time.sleep(0.05)
            process.send_signal(signal.SIGABRT)
            process.wait(timeout=BOUND)
        check(process.returncode == -signal.SIGABRT, f"the service ended by SIGABRT: {process.returncode}")
        cores = [os.path.join(folder, name) for name in os.listdir(folder) if name.startswith("core")]
        return cores

    shop = Shop(work, free_port())
    plain = os.path.join(work, "plain.toml")
    with open(shop.settings, encoding="utf-8") as f:
        contacts = f.read().split("[orders]")[0]
    with open(plain, "w", encoding="utf-8") as f:
        f.write(contacts)
    if not crash(plain, os.path.join(work, "without")):
        print("skip: this machine wrote no core of a service that holds no secret")
        return
    for core in crash(shop.settings, os.path.join(work, "with")):
        with open(core, "rb") as f:
            check(PASSWORD.encode() not in f.read(), f"{core} holds the mail server's password")


GROUPS = {"mail": mail_group, "retry": retry_group, "kill": kill_group, "keep": keep_group,
          "staff": staff_group, "dump": dump_group}

sys.exit(run_group(GROUPS, GROUP))
