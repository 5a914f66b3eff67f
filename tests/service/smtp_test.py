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
  tls     STARTTLS where offered, the certificate checked; smtps://; no
          login in the clear to a server that is not this machine's
"""
import email.parser
import email.policy
import json
import logging
import os
import socket
import ssl
import subprocess
import sys
import threading
import time
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult

from service_checks import check, free_port, run_group

TOOL = sys.argv[1]
GROUP = sys.argv[2]
MAIL_FROM = "framecalc@shop.example"
MAILBOX = "zakaz@shop.example"
USER = "framecalc"
PASSWORD = "Tr0ub4dor&3-horse"
# Far more than any answer takes here; far less than a hang.
BOUND = 30

# The test server logs in on purpose without TLS, on loopback alone.
warnings.filterwarnings("ignore", message="Requiring AUTH while not requiring TLS")
logging.getLogger("mail.log").setLevel(logging.CRITICAL)


def over_tls(server):
    """Whether the server's connection is TLS, from the start or since STARTTLS."""
    return server.transport.get_extra_info("ssl_object") is not None


class Keeper:
    """Keeps each message the server is given, with its envelope."""

    def __init__(self):
        self.got = []
        self.tls = []

    async def handle_DATA(self, server, session, envelope):
        self.got.append((envelope.mail_from, list(envelope.rcpt_tos), envelope.original_content))
        self.tls.append(over_tls(server))
        return "250 OK"




logins = []


def authenticator(server, session, envelope, mechanism, auth_data):
    logins.append(over_tls(server))
    ok = auth_data.login == USER.encode() and auth_data.password == PASSWORD.encode()
    return AuthResult(success=ok, handled=False)


def start_server(**kwargs):
    keeper = Keeper()
    controller = Controller(keeper, hostname="127.0.0.1", port=free_port(), **kwargs)
    controller.start()
    return controller, keeper


def send(url, message_file, *options, timeout_ms=None):
    """options: USER PASSWORD_FILE for a login, then any of the tool's."""
    args = [TOOL, "send", url, MAIL_FROM, MAILBOX, message_file]
    if options and not options[0].startswith("--"):
        args += ["--login", *options[:2]]
        options = options[2:]
    args += list(options)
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


def certificate(work):
    """A self-signed certificate for this machine's loopback names."""
    key = os.path.join(work, "server.key")
    cert = os.path.join(work, "server.crt")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                    "-out", cert, "-days", "2", "-subj", "/CN=localhost",
                    "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"],
                   check=True, capture_output=True)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    return cert, context


def password_file(work):
    path = os.path.join(work, "password")
    with open(path, "w") as f:
        f.write(PASSWORD + "\n")
    os.chmod(path, 0o600)
    return path


def tls_group(work):
    path, _ = order_message(work)
    cert, context = certificate(work)
    password = password_file(work)

    # STARTTLS where the server offers it: the login and the message go
    # over TLS, the server's certificate checked.
    controller, keeper = start_server(tls_context=context, require_starttls=True,
                                      authenticator=authenticator, auth_required=True)
    try:
        url = f"smtp://127.0.0.1:{controller.port}"
        run, _ = send(url, path, USER, password, "--ca-file", cert)
        check(run.stdout.decode().strip() == "sent", f"starttls: {run.stdout!r}")
        check(keeper.tls == [True] and logins == [True], f"starttls: tls {keeper.tls} {logins}")
        # A certificate no one vouches for: nothing sent, no password given.
        run, _ = send(url, path, USER, password)
        check(run.returncode == 1 and run.stdout.startswith(b"failed"),
              f"untrusted certificate: {run.stdout!r}")
        check(len(keeper.got) == 1 and logins == [True], "sent past an untrusted certificate")
    finally:
        controller.stop()

    # smtps://: TLS from the first byte.
    keeper = Keeper()
    controller = Controller(keeper, hostname="127.0.0.1", port=free_port(), ssl_context=context)
    controller.start()
    try:
        run, _ = send(f"smtps://127.0.0.1:{controller.port}", path, "--ca-file", cert)
        check(run.stdout.decode().strip() == "sent", f"smtps: {run.stdout!r}")
        check(keeper.tls == [True], f"smtps: tls {keeper.tls}")
    finally:
        controller.stop()

    # A login to a server named otherwise than as loopback that offers no
    # STARTTLS: refused before the password leaves. This machine's own
    # name stands for another host where it resolves to 127.0.0.1.
    name = socket.gethostname()
    try:
        address = socket.gethostbyname(name)
    except OSError:
        address = None
    if address != "127.0.0.1":
        print(f"skip: the case of a host of another name ({name} is {address}, not 127.0.0.1)")
        return
    del logins[:]
    controller, keeper = start_server(authenticator=authenticator, auth_required=True,
                                      auth_require_tls=False)
    try:
        run, _ = send(f"smtp://{name}:{controller.port}", path, USER, password)
        out = run.stdout.decode()
        check(run.returncode == 1 and out.startswith("failed"), f"plain login to {name}: {out!r}")
        check(logins == [] and keeper.got == [], f"plain login to {name}: the password was sent")
        # Without a login the same server takes the mail as it is.
        controller2, keeper2 = start_server()
        try:
            run, _ = send(f"smtp://{name}:{controller2.port}", path)
            check(run.stdout.decode().strip() == "sent", f"no login to {name}: {run.stdout!r}")
        finally:
            controller2.stop()
    finally:
        controller.stop()


if __name__ == "__main__":
    sys.exit(run_group({"send": send_group, "down": down_group, "silent": silent_group,
                        "stalled": stalled_group, "login": login_group, "tls": tls_group}, GROUP))
