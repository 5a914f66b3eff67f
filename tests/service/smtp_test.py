#!/usr/bin/env python3
"""An order's mail handed to a real SMTP server (aiosmtpd) on loopback by
framecalc_order_mail_tool send, as the service's outbox sends it.

Usage: smtp_test.py ORDER_MAIL_TOOL GROUP
  send    the server gets the message as made, from the sender to the
          shop's mailbox alone, dots at a line's start and all
  down    no server: a failure, at once, not a hang
  silent  a server that takes the connection and says nothing: a failure
          within the transfer's time limit
  stalled a server that takes the message and never answers it: the same
  login   a login with the password from its file; a wrong password is a
          failure with the server's code; a file others may read is
          refused, naming it; the password is never in the output
"""
import email.parser
import email.policy
import json
import logging
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult

TOOL = sys.argv[1]
GROUP = sys.argv[2]
MAIL_FROM = "framecalc@shop.example"
MAILBOX = "zakaz@shop.example"
USER = "framecalc"
PASSWORD = "Tr0ub4dor&3-horse"
# Far more than any answer takes here; far less than a hang.
BOUND = 30

failures = []
# The test server logs in on purpose without TLS, on loopback alone.
warnings.filterwarnings("ignore", message="Requiring AUTH while not requiring TLS")
logging.getLogger("mail.log").setLevel(logging.CRITICAL)


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Keeper:
    """Keeps each message the server is given, with its envelope."""

    def __init__(self):
        self.got = []

    async def handle_DATA(self, server, session, envelope):
        self.got.append((envelope.mail_from, list(envelope.rcpt_tos), envelope.original_content))
        return "250 OK"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = auth_data.login == USER.encode() and auth_data.password == PASSWORD.encode()
    return AuthResult(success=ok, handled=False)


def start_server(**kwargs):
    keeper = Keeper()
    controller = Controller(keeper, hostname="127.0.0.1", port=free_port(), **kwargs)
    controller.start()
    return controller, keeper


def send(url, message_file, *login, timeout_ms=None):
    args = [TOOL, "send", url, MAIL_FROM, MAILBOX, message_file]
    if login:
        args += ["--login", *login]
    if timeout_ms is not None:
        args += ["--timeout-ms", str(timeout_ms)]
    started = time.monotonic()
    run = subprocess.run(args, capture_output=True, timeout=BOUND + 30)
    return run, time.monotonic() - started


def order_message(work):
    """A whole order's message, as the service makes it."""
    pdf = os.path.join(work, "offer.pdf")
    html = os.path.join(work, "offer.html")
    with open(pdf, "wb") as f:
        f.write(b"%PDF-1.4\n" + bytes(range(256)) * 64)
    with open(html, "w", encoding="utf-8") as f:
        f.write("<p>Коммерческое предложение</p>")
    order = {"MailFrom": MAIL_FROM, "Mailbox": MAILBOX, "Number": "20270104-7K3MQX",
             "Date": 1799099565, "Lines": [{"Summary": "Рамка", "Quantity": 2,
                                             "UnitPrice": "100,00 руб.", "LineTotal": "200,00 руб."}],
             "Total": "200,00 руб.", "Weight": "1,00 кг", "Vat": "Без НДС",
             "Customer": {"Name": "Иван", "Email": "ivan@example.org"},
             "PdfFile": pdf, "HtmlFile": html}
    run = subprocess.run([TOOL, "message"], input=json.dumps(order).encode(),
                         capture_output=True, check=True)
    path = os.path.join(work, "order.eml")
    with open(path, "wb") as f:
        f.write(run.stdout)
    return path, run.stdout


def send_group(work):
    controller, keeper = start_server()
    try:
        path, message = order_message(work)
        url = f"smtp://127.0.0.1:{controller.port}"
        run, _ = send(url, path)
        check(run.stdout.decode().strip() == "sent", f"send: {run.stdout!r} {run.stderr!r}")
        check(len(keeper.got) == 1, f"{len(keeper.got)} messages got")
        if keeper.got:
            sender, recipients, content = keeper.got[0]
            check(sender == MAIL_FROM, f"MAIL FROM {sender}")
            check(recipients == [MAILBOX], f"RCPT TO {recipients}")
            check(content.rstrip(b"\r\n") == message.rstrip(b"\r\n"), "the message changed on the way")
            parsed = email.parser.BytesParser(policy=email.policy.default).parsebytes(content)
            check(parsed["To"] == MAILBOX and len(list(parsed.iter_attachments())) == 2,
                  "the message as read by the server")

        # Lines that SMTP's data would end or alter unless the sender
        # doubles their dot.
        raw = os.path.join(work, "dots.eml")
        dots = b"Subject: dots\r\n\r\nfirst\r\n.\r\n..two\r\n.hidden\r\nlast\r\n"
        with open(raw, "wb") as f:
            f.write(dots)
        run, _ = send(url, raw)
        check(run.stdout.decode().strip() == "sent", f"dots: {run.stdout!r}")
        check(len(keeper.got) == 2 and keeper.got[-1][2].rstrip(b"\r\n") == dots.rstrip(b"\r\n"),
              f"dots: the server got {keeper.got[-1][2] if len(keeper.got) == 2 else None!r}")

        # Only smtp:// and smtps://: curl's other schemes would read or
        # write elsewhere.
        for bad in ["file:///etc/passwd", f"http://127.0.0.1:{controller.port}/",
                    f"smtp://user:secret@127.0.0.1:{controller.port}"]:
            run, _ = send(bad, path)
            check(run.returncode == 1 and run.stdout.startswith(b"failed"), f"{bad}: {run.stdout!r}")
            check(b"secret" not in run.stdout + run.stderr, f"{bad}: a password in the output")
        check(len(keeper.got) == 2, "a refused address sent mail")
    finally:
        controller.stop()


def down_group(work):
    path, _ = order_message(work)
    port = free_port()  # nothing listens there
    run, elapsed = send(f"smtp://127.0.0.1:{port}", path, timeout_ms=5000)
    out = run.stdout.decode()
    check(run.returncode == 1 and out.startswith("failed 0:"), f"down: {out!r}")
    check("connect" in out.lower(), f"down: {out!r} does not say it could not connect")
    check(elapsed < BOUND, f"down: {elapsed:.1f} s")


def silent_group(work):
    path, _ = order_message(work)
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    held = []

    def accept():
        try:
            while True:
                held.append(listener.accept()[0])
        except OSError:
            pass

    threading.Thread(target=accept, daemon=True).start()
    try:
        run, elapsed = send(f"smtp://127.0.0.1:{listener.getsockname()[1]}", path, timeout_ms=2000)
        out = run.stdout.decode()
        check(run.returncode == 1 and out.startswith("failed"), f"silent: {out!r}")
        check("timeout" in out.lower() or "timed out" in out.lower(), f"silent: {out!r}")
        check(held, "silent: the sender never connected")
        # Bounded by the limit given, not by a default or the server.
        check(1.5 < elapsed < 8, f"silent: {elapsed:.1f} s against a limit of 2 s")
    finally:
        listener.close()
        for s in held:
            s.close()


def stalled_server(listener, served):
    """Answers up to DATA and takes the message, then says nothing."""
    try:
        connection = listener.accept()[0]
    except OSError:
        return
    served.append(connection)
    connection.sendall(b"220 stalls after data\r\n")
    reader = connection.makefile("rb")
    for line in reader:
        verb = line[:4].upper()
        if verb in (b"EHLO", b"HELO", b"MAIL", b"RCPT"):
            connection.sendall(b"250 ok\r\n")
        elif verb == b"DATA":
            connection.sendall(b"354 go on\r\n")
        elif line == b".\r\n":
            pass  # the message's end, never answered


def stalled_group(work):
    path, _ = order_message(work)
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    served = []
    threading.Thread(target=stalled_server, args=(listener, served), daemon=True).start()
    try:
        try:
            run, elapsed = send(f"smtp://127.0.0.1:{listener.getsockname()[1]}", path,
                                timeout_ms=2000)
        except subprocess.TimeoutExpired:
            check(False, "stalled: the sender hung")
            return
        out = run.stdout.decode()
        check(run.returncode == 1 and out.startswith("failed 354:"), f"stalled: {out!r}")
        check(served, "stalled: the sender never connected")
        check(1.5 < elapsed < 8, f"stalled: {elapsed:.1f} s against a limit of 2 s")
    finally:
        listener.close()
        for s in served:
            s.close()


def login_group(work):
    controller, keeper = start_server(authenticator=authenticator, auth_required=True,
                                      auth_require_tls=False)
    try:
        path, _ = order_message(work)
        url = f"smtp://127.0.0.1:{controller.port}"
        good = os.path.join(work, "password")
        with open(good, "w") as f:
            f.write(PASSWORD + "\n")
        os.chmod(good, 0o600)
        wrong = os.path.join(work, "wrong")
        with open(wrong, "w") as f:
            f.write(PASSWORD[::-1] + "\n")
        os.chmod(wrong, 0o600)
        shared = os.path.join(work, "shared")
        with open(shared, "w") as f:
            f.write(PASSWORD + "\n")
        os.chmod(shared, 0o644)

        outputs = []
        run, _ = send(url, path, USER, good)
        outputs.append(run)
        check(run.stdout.decode().strip() == "sent", f"login: {run.stdout!r}")
        check(len(keeper.got) == 1, "login: the message did not arrive")

        run, _ = send(url, path, USER, wrong)
        outputs.append(run)
        out = run.stdout.decode()
        check(run.returncode == 1 and out.startswith("failed 535:"), f"wrong password: {out!r}")

        # No login at a server that wants one: its refusal, with its code.
        run, _ = send(url, path)
        outputs.append(run)
        check(run.returncode == 1 and run.stdout.startswith(b"failed 530"),
              f"no login: {run.stdout!r}")

        run, _ = send(url, path, USER, shared)
        outputs.append(run)
        out = run.stdout.decode()
        check(run.returncode == 1 and out.startswith("refused:") and shared in out,
              f"a shared password file: {out!r}")
        check(len(keeper.got) == 1, "mail sent without the right login")

        for run in outputs:
            text = run.stdout + run.stderr
            check(PASSWORD.encode() not in text and PASSWORD[::-1].encode() not in text,
                  f"a password in the output: {text!r}")
    finally:
        controller.stop()


def main():
    with tempfile.TemporaryDirectory() as work:
        {"send": send_group, "down": down_group, "silent": silent_group,
         "stalled": stalled_group, "login": login_group}[GROUP](work)
    if failures:
        print(f"{len(failures)} failed")
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
