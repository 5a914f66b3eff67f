#!/usr/bin/env python3
"""framecalc-quote --serve driven over real HTTP, as a web site and its
abusers would drive it.

Usage: serve_test.py FRAMECALC_QUOTE QUOTES.txt GROUP

GROUP is one of:
  answers      the worked quotes, thousands of random requests and malformed
               lines through POST /quote and POST /quotes, byte for byte
               against --jsonl; GET /settings against --settings; the
               decimal separator from the query, the option, never the locale
  malformed    broken HTTP, oversized headers and bodies, endless chunk
               lines and trailers, smuggling, pipelining, 100-continue, HEAD:
               a 4xx or the right answer, the memory the service holds, and
               the service answers correctly afterwards
  slow         a client sending a byte a second is cut off by the read
               timeout while others are served by the one worker; idle and
               non-reading clients are dropped too
  connections  more connections at once than the bound: all answered, the
               bound holds; idle and silent clients at the bound make room
               for a new one; what a kept-alive connection holds, and one
               whose client reads nothing of a long answer
  log          standard error that nobody reads: answers and SIGTERM go on,
               the dropped lines are counted
  shop         the shop's settings file: a bad one stops the start; SIGHUP
               reads it again (replaced by a rename or rewritten in place),
               the answers then are those of the new file byte for byte, and
               a bad one is logged while the answers stay those of the old
  reload       SIGHUP flipping the file between two price lists many times
               while clients send /quote and /quotes: every answer is wholly
               one list's, none is lost
  offer        POST /offer: random baskets as --offer makes them (the number
               aside), the HTML and PDF documents by Accept, refusals as 422
               naming the line on a connection that goes on, too many lines,
               a customer field of 10 MB, bodies over --max-body, 405 and 406
  orders       POST /orders: stored before its 202 (read back with sqlite3),
               the limit per client and the trusted proxy, the honeypot,
               CORS and the preflight, 200 clients at once, a start refused
               naming the file, a reload, a full disk
  web          --web DIR: the widget's files with their types, the coding chosen
               by Accept-Encoding, tags and 304s, HEAD, settings.json from the
               settings in effect, compressed by the same weighing, and after
               SIGHUP in every coding, and every way out of DIR
               a hostile client tries (links out, a FIFO, encoded "..")
  shutdown     SIGTERM or SIGINT during a request, behind pipelined requests,
               with clients in the listen queue, under keep-alive load:
               every request received is answered, the connections end
               cleanly, then the service exits 0

Prints one "ok:"/"FAIL:" line per check and exits 1 on any failure. Every
wait has a generous limit; nothing passes or fails on speed.
"""
import json
import os
import random
import re
import resource
import select
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "package"))
sys.path.insert(0, os.path.join(HERE, "..", "reference"))
import check_quotes  # noqa: E402
import quote_reference  # noqa: E402

WAIT = 60  # seconds: the limit of every wait, far beyond what any should take
JSON = "application/json; charset=utf-8"
JSON_LINES = "application/jsonl; charset=utf-8"
# Under AddressSanitizer the memory a process holds is its allocator's and
# quarantine's, not the service's: the figures of memory given back are
# measured in ordinary builds only (the bounds that hold whatever the
# allocator, like those of endless requests, are checked in every build).
ALLOCATOR_FIGURES = os.environ.get("FRAMECALC_SANITIZED") != "1"
MIB = 1 << 20
HTTP_DATE = r"(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) " \
    r"\d{4} \d\d:\d\d:\d\d GMT"

# Lines that --jsonl refuses, each for its own reason.
MALFORMED_LINES = [
    b"not json",
    b"[1,2,3]",
    b'{"tab":"boat"}',
    b'{"WidthText":"300"}',
    b'{"tab":"frame","WidthText":300}',
    b'{"tab":"frame","Colour":"red"}',
    b'{"tab":"torn","ColourWord":"\xff\xfe"}',
    b'{"tab":"pocket","PocketKind":"Round"}',
    b'{"tab":"frame","QuantityText":"1"',
    b'{"tab":"torn","FramesText":1e999}',
]


class Checks:
    def __init__(self):
        self.failures = 0
        self.count = 0

    def check(self, ok, what, detail=""):
        self.count += 1
        print(("ok: " if ok else "FAIL: ") + what + ("" if ok else "\n  " + str(detail)[:2000]))
        sys.stdout.flush()
        self.failures += 0 if ok else 1
        return ok


class Service:
    """One framecalc-quote --serve on a free loopback port."""

    def __init__(self, exe, *options, env=None, read_log=True, log=True, wrapper=()):
        """`wrapper`: the command that starts the service, before its own."""
        self.process = subprocess.Popen([*wrapper, exe, "--serve", "127.0.0.1:0",
                                         *(["--log"] if log else []), *options],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, env=env)
        first = self.process.stderr.readline().decode(errors="replace")
        found = re.search(r"http://127\.0\.0\.1:(\d+)/", first)
        if not found:
            raise RuntimeError("the service did not start: " + first +
                               self.process.stderr.read().decode(errors="replace"))
        self.port = int(found.group(1))
        self.lines = [first]
        self.changed = threading.Condition()
        self.reader = threading.Thread(target=self._read_log, daemon=True)
        if read_log:
            self.reader.start()

    def read_log(self):
        """Begins reading standard error (left unread until now)."""
        self.reader.start()

    def peak_memory(self, field="VmHWM"):
        """The most memory the service has held so far (VmHWM), or what it
        holds now (VmRSS), in bytes."""
        with open(f"/proc/{self.process.pid}/status") as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1]) * 1024
        raise RuntimeError("no " + field)

    def _read_log(self):
        for raw in self.process.stderr:
            with self.changed:
                self.lines.append(raw.decode(errors="replace"))
                self.changed.notify_all()

    def wait_for_log(self, pattern, count=1):
        """Waits until `count` log lines match; returns whether they did."""
        with self.changed:
            return self.changed.wait_for(
                lambda: sum(1 for line in self.lines if re.search(pattern, line)) >= count, WAIT)

    def page_faults(self):
        """The page faults the service has taken so far: each is a page of
        memory new to it, which the kernel clears first."""
        with open(f"/proc/{self.process.pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return int(fields[7]) + int(fields[9])

    def queued(self):
        """The bytes waiting in the kernel in the service's sockets, not yet
        taken by their clients (/proc/net/tcp: tx_queue of the connections
        from its port)."""
        total = 0
        with open("/proc/net/tcp") as table:
            for row in table.readlines()[1:]:
                fields = row.split()
                if int(fields[1].split(":")[1], 16) == self.port and fields[3] == "01":
                    total += int(fields[4].split(":")[0], 16)
        return total

    def connect(self):
        return Connection(self.port)

    def stop(self, sig=signal.SIGTERM):
        """Sends `sig` (None: none, it has been sent) and returns the exit status."""
        if sig is not None and self.process.poll() is None:
            self.process.send_signal(sig)
        try:
            status = self.process.wait(WAIT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            status = self.process.wait()
        if self.reader.is_alive():
            self.reader.join(WAIT)
        return status


class Connection:
    """A raw HTTP/1.1 client connection, for exact bytes both ways."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=WAIT)
        self.pending = b""

    def send(self, data):
        self.sock.sendall(data)

    def request(self, method, target, body=b"", headers=()):
        head = f"{method} {target} HTTP/1.1\r\nHost: shop\r\n"
        if method == "POST":
            head += f"Content-Length: {len(body)}\r\n"
        head += "".join(f"{name}: {value}\r\n" for name, value in headers)
        self.send(head.encode() + b"\r\n" + body)
        return self.response()

    def _more(self):
        data = self.sock.recv(65536)
        if not data:
            raise EOFError("connection closed")
        self.pending += data

    def response(self, to_head=False):
        """(status, {lower-case header: value}, body) of the next response
        (`to_head`: the answer to HEAD, which has no body)."""
        while b"\r\n\r\n" not in self.pending:
            self._more()
        head, self.pending = self.pending.split(b"\r\n\r\n", 1)
        lines = head.decode("latin-1").split("\r\n")
        status = int(lines[0].split(" ")[1])
        headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            headers[name.strip().lower()] = value.strip()
        length = 0 if to_head else int(headers.get("content-length", "0"))
        while len(self.pending) < length:
            self._more()
        body, self.pending = self.pending[:length], self.pending[length:]
        return status, headers, body

    def closed_by_peer(self):
        """Whether the service closes the connection (EOF or reset) before
        the limit, reading whatever comes first into `rest`."""
        return self.end() != "open"

    def end(self):
        """How the service ends the connection: "eof" (cleanly), "reset" or
        "open" (still, at the limit). What comes before is kept in `rest`."""
        self.rest = b""
        try:
            while True:
                data = self.sock.recv(65536)
                if not data:
                    return "eof"
                self.rest += data
        except ConnectionResetError:
            return "reset"
        except socket.timeout:
            return "open"

    def close(self):
        self.sock.close()


def jsonl_answers(exe, lines, separator, shop=None):
    """The --jsonl answer line of each request line (with the settings file
    `shop`, if given)."""
    run = subprocess.run([exe, "--jsonl", "--decimal-separator", separator,
                          *(["--shop", shop] if shop else [])],
                         input=b"\n".join(lines) + b"\n", capture_output=True, check=False)
    answers = run.stdout.split(b"\n")[:-1]
    if len(answers) != len(lines):
        raise RuntimeError(f"--jsonl gave {len(answers)} lines for {len(lines)}")
    return answers


def encode(request):
    return json.dumps(request, ensure_ascii=False).encode()


def random_lines(count, seed):
    rng = random.Random(seed)
    lines = [encode(quote_reference.random_request(rng)) for _ in range(count)]
    for i in range(0, count, 97):  # malformed lines among them, as a site may send
        lines[i] = MALFORMED_LINES[(i // 97) % len(MALFORMED_LINES)]
    return lines


def expected_status(answer):
    return 400 if answer.startswith(b'{"error":') else 200


def compare_one_by_one(checks, service, lines, answers, what, query=""):
    """POST /quote for every line over one kept-alive connection."""
    conn = service.connect()
    wrong = []
    for line, answer in zip(lines, answers):
        status, headers, body = conn.request("POST", "/quote" + query, line)
        if status != expected_status(answer) or body != answer + b"\n":
            wrong.append(f"{line!r}: {status} {body!r}, --jsonl: {answer!r}")
        elif headers.get("content-type") != JSON:
            wrong.append(f"{line!r}: content type {headers.get('content-type')}")
    conn.close()
    checks.check(not wrong, f"POST /quote{query}: {len(lines)} {what} as --jsonl answers them, "
                 f"{len(wrong)} differ", "\n  ".join(wrong[:5]))


def compare_batches(checks, service, lines, answers, what, query="", batch=250):
    conn = service.connect()
    wrong = 0
    detail = ""
    for start in range(0, len(lines), batch):
        part = lines[start:start + batch]
        status, headers, body = conn.request("POST", "/quotes" + query, b"\n".join(part) + b"\n")
        want = b"".join(a + b"\n" for a in answers[start:start + batch])
        if status != 200 or body != want or headers.get("content-type") != JSON_LINES:
            wrong += 1
            detail = detail or f"batch at {start}: {status} {headers}\n  {body[:300]!r}"
    conn.close()
    checks.check(wrong == 0, f"POST /quotes{query}: {len(lines)} {what} in batches of {batch} "
                 f"as --jsonl answers them", detail)


def still_answers(checks, service, exe, what):
    """The service answers correctly after `what`."""
    lines = random_lines(50, 7)
    answers = jsonl_answers(exe, lines, ",")
    compare_one_by_one(checks, service, lines, answers, "requests after " + what)


def group_answers(checks, exe, quotes):
    env = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8")  # a full stop, if it were read
    service = Service(exe, env=env)
    try:
        cases = check_quotes.read_cases(quotes)
        status, _, body = service.connect().request("GET", "/settings")
        settings = subprocess.run([exe, "--settings"], capture_output=True, check=False).stdout
        checks.check(status == 200 and body == served_settings(settings) and b'"File"' not in body,
                     "GET /settings gives the bytes of --settings but where the file is", body)
        shop = {k: v for k, v in json.loads(body).items() if isinstance(v, str)}
        status, _, body = service.connect().request("GET", "/health")
        checks.check(status == 200 and json.loads(body) == {"status": "ok"}, "GET /health", body)

        for sep in sorted({c.get("sep", ",") for c in cases}):
            group = [c for c in cases if c.get("sep", ",") == sep]
            lines = [encode(check_quotes.request(c)) for c in group]
            answers = jsonl_answers(exe, lines, sep)
            query = "?decimal-separator=" + "".join(f"%{b:02X}" for b in sep.encode())
            compare_one_by_one(checks, service, lines, answers, "worked quotes", query)
            compare_batches(checks, service, lines, answers, "worked quotes", query, batch=7)
            # The worked answers themselves, not only agreement with --jsonl.
            conn = service.connect()
            bad = []
            for case, line in zip(group, lines):
                got = json.loads(conn.request("POST", "/quote" + query, line)[2])
                for key, value in check_quotes.expected(case, shop).items():
                    if key == "ProductDescription":
                        if not got.get("DescriptionText", "").endswith("\r\n\r\n" + value):
                            bad.append(f"{case['name']}: {key}")
                    elif got.get(key) != value:
                        bad.append(f"{case['name']}: {key} {got.get(key)!r}, want {value!r}")
            checks.check(not bad, f"{len(group)} worked quotes (separator {sep!r}) give their "
                         f"worked answers", "\n  ".join(bad[:5]))

        lines = random_lines(3000, 20261217)
        answers = jsonl_answers(exe, lines, ",")
        compare_one_by_one(checks, service, lines, answers, "random requests")
        compare_batches(checks, service, lines, answers, "random requests")
        full_stop = jsonl_answers(exe, lines[:300], ".")
        compare_one_by_one(checks, service, lines[:300], full_stop, "random requests",
                           "?decimal-separator=.")
        compare_batches(checks, service, lines[:300], full_stop, "random requests",
                        "?decimal-separator=.")

        # A body of empty lines, CR LF and no last line break, as --jsonl takes them.
        body = b"\r\n" + lines[1] + b"\r\n\r\n" + lines[2]
        want = b"".join(a + b"\n" for a in answers[1:3])
        status, _, got = service.connect().request("POST", "/quotes", body)
        checks.check(status == 200 and got == want,
                     "POST /quotes skips empty lines, takes CR LF and a last line without a break",
                     got[:300])
        status, _, got = service.connect().request("POST", "/quotes", b"")
        checks.check(status == 200 and got == b"", "POST /quotes with no lines answers none", got)

        bad_queries = ["?decimal-separator=", "?decimal-separator=ab", "?decimal-separator=%2",
                       "?decimal-separator=%ZZ", "?decimal_separator=,", "?sep=.",
                       "?decimal-separator=.&decimal-separator=,",
                       "?decimal-separator=,&decimal-separator=,"]
        # Characters that would make the weight read as another number or
        # as none: control, format and combining characters, digits, letters,
        # signs, dashes and spaces.
        bad_queries += ["?decimal-separator=" + text for text in [
            "%00", "%0A", "%7F", "%C2%85", "%E2%80%AE", "%EF%BB%BF", "%E2%80%8B", "%CC%81",
            "0", "%D9%A3", "e", "%D1%8F", "-", "%2B", "%E2%88%92", "%E2%80%90", "+", "%C2%A0"]]
        conn = service.connect()
        wrong = []
        for query in bad_queries:
            status, _, got = conn.request("POST", "/quote" + query, lines[1])
            if status != 400 or "error" not in json.loads(got):
                wrong.append(f"{query}: {status} {got!r}")
        checks.check(not wrong, "a query it cannot take gets 400 with an error", wrong)

        routes = [("GET", "/quote", 405), ("PUT", "/quotes", 405), ("POST", "/settings", 405),
                  ("DELETE", "/health", 405), ("GET", "/", 404), ("GET", "/quote/", 404),
                  ("POST", "/../etc/passwd", 404), ("GET", "*", 404)]
        wrong = []
        for method, target, want_status in routes:
            status, headers, got = conn.request(method, target)
            if status != want_status or "error" not in json.loads(got):
                wrong.append(f"{method} {target}: {status} {got!r}")
        checks.check(not wrong, "other methods and paths get 405 or 404 with an error", wrong)
        conn.close()
    finally:
        checks.check(service.stop() == 0, "the service exits 0 on SIGTERM")

    # The option sets the default; the query still wins.
    service = Service(exe, "--decimal-separator", ".", env=env)
    try:
        lines = random_lines(200, 3)
        compare_one_by_one(checks, service, lines, jsonl_answers(exe, lines, "."),
                           "random requests, --decimal-separator .")
        compare_one_by_one(checks, service, lines, jsonl_answers(exe, lines, ","),
                           "random requests, --decimal-separator .", "?decimal-separator=%2C")
    finally:
        service.stop()


def group_malformed(checks, exe, quotes):
    limit = 65536
    service = Service(exe, "--threads", "1", "--max-body", str(limit))
    line = encode({"tab": "frame", "WidthText": "600"})
    answer = jsonl_answers(exe, [line], ",")[0] + b"\n"
    big_header = b"X-Padding: " + b"a" * 9000 + b"\r\n"
    chunked = b"POST /quote HTTP/1.1\r\nHost: shop\r\nTransfer-Encoding: chunked\r\n\r\n"
    # A second request inside the body: answered, it would have been smuggled.
    smuggled = b"0\r\n\r\nGET /settings HTTP/1.1\r\nHost: shop\r\n\r\n"
    # What the service must not hold on to, however much of it comes.
    endless = [
        ("a chunk extension", chunked + b"1;a=" + b"b" * MIB),
        ("a trailer field", chunked + b"0\r\nX-Trailer: " + b"b" * MIB),
        ("small trailer fields", chunked + b"0\r\n" + b"X-T: b\r\n" * (MIB // 8)),
        ("a chunk size of zeros", chunked + b"0" * MIB),
    ]
    cases = [
        ("not HTTP at all", b"HELLO\r\n\r\n", 400),
        ("a TLS hello", bytes.fromhex("16030100a5010000a10303") + os.urandom(64), 400),
        ("NUL bytes in the request line", b"GET /he\0alth HTTP/1.1\r\n\r\n", 400),
        ("a header line without a colon", b"GET /health HTTP/1.1\r\nHost shop\r\n\r\n", 400),
        ("a bad HTTP version", b"GET /health HTTP/1.x\r\n\r\n", 400),
        ("two different lengths",
         b"POST /quote HTTP/1.1\r\nHost: shop\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n12345", 400),
        ("a negative length", b"POST /quote HTTP/1.1\r\nHost: shop\r\nContent-Length: -1\r\n\r\n", 400),
        ("a broken chunk", b"POST /quote HTTP/1.1\r\nHost: shop\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400),
        ("a header over 8 KiB", b"GET /health HTTP/1.1\r\nHost: shop\r\n" + big_header + b"\r\n", 431),
        ("many small headers over 8 KiB",
         b"GET /health HTTP/1.1\r\nHost: shop\r\n" + b"".join(b"X-%d: 1\r\n" % i for i in range(1500)) + b"\r\n",
         431),
        ("a request line over 8 KiB", b"GET /" + b"a" * 9000 + b" HTTP/1.1\r\n\r\n", 414),
        ("a request line and a field over 8 KiB together",
         b"GET /" + b"a" * 5000 + b" HTTP/1.1\r\nHost: shop\r\nX-Padding: " + b"a" * 5000 +
         b"\r\n\r\n", 431),
        *[(f"endless {what}", data, 413) for what, data in endless],
        *[(f"Transfer-Encoding: {coding.decode()} and a request in the body",
           b"POST /quote HTTP/1.1\r\nHost: shop\r\nTransfer-Encoding: %s\r\n\r\n" % coding +
           smuggled, 400)
          for coding in [b"gzip", b"identity", b"chunked, identity", b'"chunked"']],
        ("Transfer-Encoding twice and a request in the body",
         b"POST /quote HTTP/1.1\r\nHost: shop\r\nTransfer-Encoding: chunked\r\n"
         b"Transfer-Encoding: chunked\r\n\r\n" + smuggled, 400),
        # An HTTP/1.0 hop cannot have framed it by chunks: faulty framing,
        # refused, and the request behind it is not taken.
        *[(f"HTTP/1.0 with Transfer-Encoding: chunked{also} and a request behind it",
           b"POST /quote HTTP/1.0\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n" +
           extra + b"\r\n" + b"%x\r\n" % len(line) + line + b"\r\n" + smuggled, 400)
          for also, extra in [("", b""), (" and Content-Length",
                                          b"Content-Length: %d\r\n" % (len(line) + 7))]],
        ("HTTP/1.1 without Host", b"GET /health HTTP/1.1\r\n\r\n", 400),
        ("HTTP/1.1 with two Host fields",
         b"GET /health HTTP/1.1\r\nHost: shop\r\nHost: other\r\n\r\n", 400),
        ("HTTP/1.0 with two Host fields",
         b"GET /health HTTP/1.0\r\nHost: shop\r\nHost: other\r\n\r\n", 400),
        # Refused from the header: no 100 Continue first, and the body is not awaited.
        *[(f"Expect: 100-continue to {method.decode()} {target.decode()}",
           b"%s %s HTTP/1.1\r\nHost: shop\r\nExpect: 100-continue\r\nContent-Length: 10\r\n\r\n"
           % (method, target), want)
          for method, target, want in [(b"POST", b"/nowhere", 404), (b"PUT", b"/quote", 405),
                                       (b"POST", b"/quote?sep=.", 400)]],
        ("a declared body over the limit",
         b"POST /quotes HTTP/1.1\r\nHost: shop\r\nContent-Length: %d\r\n\r\n" % (limit + 1) + b"x" * (limit + 1),
         413),
        ("a chunked body over the limit",
         b"POST /quotes HTTP/1.1\r\nHost: shop\r\nTransfer-Encoding: chunked\r\n\r\n" +
         b"".join(b"1000\r\n" + b"\n" * 4096 + b"\r\n" for _ in range(20)) + b"0\r\n\r\n", 413),
        ("a huge declared body", b"POST /quote HTTP/1.1\r\nHost: shop\r\nContent-Length: 99999999999\r\n\r\n",
         413),
        ("an HTTP/2 preface", b"PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", None),
        ("an unknown method", b"BREW /quote HTTP/1.1\r\nHost: shop\r\n\r\n", 405),
    ]
    try:
        for what, data, want in cases:
            conn = service.connect()
            try:
                conn.send(data)
                status, headers, body = conn.response()
                ok = (400 <= status < 500 if want is None else status == want) and \
                    "error" in json.loads(body)
                if status >= 400 and (want != 405 or b"Expect" in data):
                    # Closed cleanly, and nothing after the refusal: no
                    # second answer to a request smuggled in the body.
                    ok = ok and headers.get("connection", "").lower() == "close" and \
                        conn.end() == "eof" and conn.pending + conn.rest == b""
                ok = ok and re.fullmatch(HTTP_DATE, headers.get("date", "")) is not None and \
                    headers.get("content-type") == JSON
                checks.check(ok, f"{what}: {status} with an error",
                             (status, headers, body[:200], conn.pending[:200]))
            except (OSError, EOFError, ValueError) as error:
                checks.check(False, f"{what}: a 4xx answer", repr(error))
            conn.close()

        # Cut short, or nothing at all: the service just closes.
        for what, data in [("nothing", b""), ("half a request line", b"POST /quo"),
                           ("a header, half its body",
                            b"POST /quote HTTP/1.1\r\nContent-Length: 100\r\n\r\n{\"tab\"")]:
            conn = service.connect()
            conn.send(data)
            conn.sock.shutdown(socket.SHUT_WR)
            checks.check(conn.closed_by_peer(), f"a client that sends {what} and goes is let go")
            conn.close()

        # Three requests in one send: three answers in order.
        conn = service.connect()
        one = b"POST /quote HTTP/1.1\r\nHost: shop\r\nContent-Length: %d\r\n\r\n" % len(line) + line
        conn.send(one + b"GET /health HTTP/1.1\r\nHost: shop\r\n\r\n" + one)
        got = [conn.response() for _ in range(3)]
        checks.check([g[0] for g in got] == [200, 200, 200] and got[0][2] == answer and
                     got[2][2] == answer, "pipelined requests are answered in order",
                     [g[:2] for g in got])
        conn.close()

        # A byte-order mark before the request, as /quotes and --jsonl take it.
        status, _, body = service.connect().request("POST", "/quote", b"\xef\xbb\xbf" + line)
        checks.check(status == 200 and body == answer, "POST /quote skips a byte-order mark",
                     (status, body[:200]))

        # HEAD: the headers of GET, no body; the next answer on the same
        # connection starts where it should.
        conn = service.connect()
        wrong = []
        try:
            for target, want_status, allow in [("/health", 200, None), ("/settings", 200, None),
                                               ("/quote", 405, "POST"), ("/nowhere", 404, None)]:
                conn.send(f"HEAD {target} HTTP/1.1\r\nHost: shop\r\n\r\n".encode())
                status, headers, _ = conn.response(to_head=True)
                get = conn.request("GET", target)
                if status != want_status or headers.get("allow") != allow or \
                        headers.get("content-length") != str(len(get[2])) or \
                        headers.get("content-type") != get[1].get("content-type"):
                    wrong.append((target, status, headers, get[:2]))
            for target in ["/health", "/settings"]:
                status, headers, _ = conn.request("DELETE", target)
                if status != 405 or headers.get("allow") != "GET, HEAD":
                    wrong.append((target, status, headers))
        except (OSError, EOFError, ValueError, IndexError) as error:
            wrong.append(repr(error))  # a stray body read as the next answer
        checks.check(not wrong, "HEAD gets the headers of GET without the body; Allow names it",
                     wrong)
        conn.close()

        # However much of an endless chunk line or trailer comes, the
        # service holds at most a few pages of it.
        for what, data in endless:
            head, _, tail = data.partition(b"\r\n\r\n")
            before = service.peak_memory()
            conn = service.connect()
            got = []
            reader = threading.Thread(target=lambda c=conn: got.append(c.end()), daemon=True)
            reader.start()
            try:
                conn.send(head + b"\r\n\r\n" + tail[:4])
                for _ in range(64):
                    conn.send(tail[4:4 + MIB])
            except OSError:
                pass  # refused and closed, as it should be
            reader.join(WAIT)
            grew = service.peak_memory() - before
            checks.check(grew < 16 * MIB and conn.rest.startswith(b"HTTP/1.1 413"),
                         f"up to 64 MiB of endless {what}: 413, the peak memory grew "
                         f"{grew / MIB:.1f} MiB", conn.rest[:100])
            conn.close()

        # A client that waits for 100 Continue before it sends the body.
        conn = service.connect()
        conn.send(b"POST /quote HTTP/1.1\r\nHost: shop\r\nExpect: 100-continue\r\n"
                  b"Content-Length: %d\r\n\r\n" % len(line))
        interim = conn.response()
        conn.send(line)
        final = conn.response()
        checks.check(interim[0] == 100 and final[0] == 200 and final[2] == answer,
                     "Expect: 100-continue gets 100, then the answer", (interim, final))
        conn.close()

        # A body at the limit is taken; the JSON Lines answers as ever.
        filler = b"\n" * (limit - len(line) - 1)
        status, _, body = service.connect().request("POST", "/quotes", filler + line + b"\n")
        checks.check(status == 200 and body == answer, "a body of exactly the limit is answered",
                     (status, body[:200]))
        # Short requests make long answers: a batch has a bound of lines.
        conn = service.connect()
        for count, want_status in [(1000, 200), (1001, 413)]:
            status, _, body = conn.request("POST", "/quotes", b'{"tab":"torn"}\n' * count)
            ok = status == want_status and (body.count(b"\n") == count if status == 200
                                            else "error" in json.loads(body))
            checks.check(ok, f"POST /quotes with {count} lines: {status}", body[:200])
        conn.close()
        # A kept-alive connection also answers HTTP/1.0 and says Connection: close to it.
        conn = service.connect()
        conn.send(b"GET /health HTTP/1.0\r\n\r\n")
        status, headers, body = conn.response()
        checks.check(status == 200 and conn.closed_by_peer(), "HTTP/1.0 gets its answer and the end",
                     headers)
        conn.close()

        still_answers(checks, service, exe, "all the malformed HTTP")
    finally:
        checks.check(service.stop() == 0, "the service exits 0 on SIGTERM")


def group_slow(checks, exe, quotes):
    # One worker thread: a client that held it would hold every other.
    service = Service(exe, "--threads", "1", "--read-timeout", "3", "--idle-timeout", "3")
    lines = random_lines(40, 11)
    answers = jsonl_answers(exe, lines, ",")
    try:
        request = (b"POST /quote HTTP/1.1\r\nHost: shop\r\nContent-Length: %d\r\n\r\n"
                   % len(lines[1]) + lines[1])
        slow = service.connect()
        sent = 0
        cut = threading.Event()

        def dribble():
            nonlocal sent
            for byte in request:
                try:
                    slow.send(bytes([byte]))
                except OSError:
                    break
                sent += 1
                if cut.wait(1.0):
                    break

        sender = threading.Thread(target=dribble, daemon=True)
        sender.start()
        compare_one_by_one(checks, service, lines, answers, "requests while a client dribbles")
        checks.check(service.wait_for_log("timed out while reading"),
                     "the read timeout cuts the dribbling client off")
        closed = slow.closed_by_peer()
        cut.set()
        sender.join(WAIT)
        checks.check(closed and sent < len(request),
                     f"its connection is closed after {sent} of its {len(request)} bytes")
        slow.close()

        # A connection that never sends is dropped by the idle timeout.
        idle = service.connect()
        checks.check(idle.closed_by_peer(), "a connection that never sends is dropped")
        idle.close()

        # A client that sends requests and never reads the answers: the
        # write times out, the connection is closed, the others go on.
        batch = b"\n".join(lines[2:40]) + b"\n"
        greedy = service.connect()
        greedy.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        one = b"POST /quotes HTTP/1.1\r\nHost: shop\r\nContent-Length: %d\r\n\r\n" % len(batch) + batch
        greedy.sock.settimeout(1)
        try:
            for _ in range(2000):
                greedy.send(one)
        except OSError:
            pass  # its own send buffer is full, or the service has already closed
        greedy.sock.settimeout(WAIT)
        checks.check(service.wait_for_log(r'"POST /quotes" 200 \d+ not delivered'),
                     "a client that does not read its answers is cut off by the write timeout")
        checks.check(greedy.closed_by_peer(), "and its connection is closed")
        greedy.close()
        # A kept-alive answer says how long the connection may wait, a
        # second under the 3 s of --idle-timeout: a client or proxy that
        # goes by it closes first. Sent just before then, a request is
        # answered; an answer that ends the connection says nothing of it.
        conn = service.connect()
        said = []
        try:
            for version, asked in [("1.1", None), ("1.0", "keep-alive"), ("1.1", "close")]:
                conn.send(f"GET /health HTTP/{version}\r\nHost: shop\r\n".encode() +
                          (f"Connection: {asked}\r\n".encode() if asked else b"") + b"\r\n")
                status, headers, _ = conn.response()
                said.append((status, headers.get("keep-alive")))
                if asked != "close":
                    time.sleep(2 - 0.3)
        except (OSError, EOFError) as error:
            said.append(repr(error))
        checks.check(said == [(200, "timeout=2"), (200, "timeout=2"), (200, None)],
                     "kept-alive answers say Keep-Alive: timeout=2 under --idle-timeout 3, and a "
                     "request sent just before then is answered; Connection: close says none",
                     said)
        conn.close()
        still_answers(checks, service, exe, "slow clients")
    finally:
        checks.check(service.stop() == 0, "the service exits 0 on SIGTERM")
    # Under --idle-timeout 1 there is no second to give: a kept-alive
    # answer says nothing of a timeout ("timeout=0" would tell the client
    # not to reuse the connection), and the connection is kept.
    service = Service(exe, "--threads", "1", "--idle-timeout", "1")
    try:
        conn = service.connect()
        said = []
        for _ in range(2):
            status, headers, _ = conn.request("GET", "/health")
            said.append((status, headers.get("keep-alive"), headers.get("connection")))
        checks.check(said == [(200, None, None)] * 2,
                     "under --idle-timeout 1 kept-alive answers say no Keep-Alive, and the "
                     "connection takes a second request", said)
        conn.close()
    finally:
        checks.check(service.stop() == 0, "the service exits 0 on SIGTERM")


def group_connections(checks, exe, quotes):
    bound = 4
    service = Service(exe, "--threads", "1", "--max-connections", str(bound))
    lines = random_lines(400, 5)
    answers = jsonl_answers(exe, lines, ",")
    try:
        # The bound holds: with every place taken by a request under way, a
        # further connection is not answered until a place frees.
        head = b"POST /quote HTTP/1.1\r\nHost: shop\r\nContent-Length: %d\r\n\r\n" % len(lines[0])
        holders = [service.connect() for _ in range(bound)]
        for holder in holders:
            holder.send(head)
        waiting = service.connect()
        waiting.send(b"GET /health HTTP/1.1\r\nHost: shop\r\n\r\n")
        waiting.sock.settimeout(1)
        try:
            early = waiting.sock.recv(100)
        except socket.timeout:
            early = b""
        checks.check(early == b"", f"with {bound} requests under way a further connection waits",
                     early)
        waiting.sock.settimeout(WAIT)
        holders[0].send(lines[0])
        first = holders[0].response()
        holders.pop(0).close()
        status, _, _ = waiting.response()
        checks.check(status == 200 and first[2] == answers[0] + b"\n",
                     "and is answered once one of them ends")
        waiting.close()
        for holder in holders:
            holder.close()

        # With every place taken by an idle connection, a new client takes
        # the place of the one idle longest, which ends cleanly.
        holders = [service.connect() for _ in range(bound)]
        for holder in holders:
            holder.request("GET", "/health")
            time.sleep(0.05)  # each idle since its own time
        started = time.monotonic()
        status, _, _ = service.connect().request("GET", "/health")
        waited = time.monotonic() - started
        ends = [holder.end() if i == 0 else "open" for i, holder in enumerate(holders)]
        for holder in holders[1:]:
            holder.sock.settimeout(0.2)
            ends[holders.index(holder)] = holder.end()
        checks.check(status == 200 and ends == ["eof"] + ["open"] * (bound - 1),
                     f"with {bound} idle connections a new client is answered in {waited:.3f} s; "
                     f"the longest idle one is closed cleanly, the others kept", ends)
        for holder in holders:
            holder.close()

        # Many more at once than the bound, each with its own request:
        # every one answered, none lost.
        results = [None] * len(lines)

        def client(i):
            try:
                conn = service.connect()
                status, _, body = conn.request("POST", "/quote", lines[i], [("Connection", "close")])
                results[i] = (status, body)
                conn.close()
            except (OSError, EOFError) as error:
                results[i] = ("failed", repr(error))

        clients = [threading.Thread(target=client, args=(i,)) for i in range(len(lines))]
        for thread in clients:
            thread.start()
        for thread in clients:
            thread.join(WAIT * 2)
        wrong = [(i, r) for i, r in enumerate(results)
                 if r != (expected_status(answers[i]), answers[i] + b"\n")]
        checks.check(not wrong, f"{len(lines)} connections at once, {bound} served at a time: "
                     f"{len(wrong)} not answered as --jsonl answers", wrong[:3])
        still_answers(checks, service, exe, "the crowd")
    finally:
        checks.check(service.stop() == 0, "the service exits 0 on SIGTERM")

    # Clients that send a header and one byte of the body it declares, and
    # then nothing: the service commits memory as the body arrives, not
    # what the header says is coming. Sent later, every body is answered.
    line = encode({"tab": "frame", "WidthText": "600"})
    answer = jsonl_answers(exe, [line], ",")[0] + b"\n"
    for clients, declared, options in [(200, MIB, ()), (4, 64 * MIB, ("--max-body", str(64 * MIB)))]:
        body = b"\n" * (declared - len(line) - 1) + line + b"\n"
        service = Service(exe, "--threads", "2", "--max-connections", str(clients + 1),
                          "--read-timeout", "120", *options)
        try:
            before = service.peak_memory("VmRSS")
            conns = [service.connect() for _ in range(clients)]
            for conn in conns:
                conn.send(b"POST /quotes HTTP/1.1\r\nHost: shop\r\nContent-Length: %d\r\n\r\n"
                          % declared + body[:1])
            time.sleep(1)  # every header taken
            grew = service.peak_memory("VmRSS") - before
            wrong = 0
            for conn in conns:
                try:
                    conn.send(body[1:])
                    status, _, got = conn.response()
                    wrong += status != 200 or got != answer
                except (OSError, EOFError):
                    wrong += 1
                conn.close()
            checks.check(wrong == 0 and (grew < 32 * MIB or not ALLOCATOR_FIGURES),
                         f"{clients} headers of {declared / MIB:.0f} MiB bodies with one byte sent: "
                         f"the service holds {grew / MIB:.1f} MiB more (declared "
                         f"{clients * declared / MIB:.0f} MiB); sent then, every body is answered",
                         f"{wrong} wrong")
        finally:
            checks.check(service.stop() == 0, "the service exits 0 on SIGTERM")

    # Clients that send a large POST /quotes whose answer is several times
    # its size, and read nothing: each makes the service hold at most its
    # request and a part of the answer, not the whole answer; read later,
    # every answer is whole and --jsonl's.
    clients = 64
    line = encode({"tab": "torn", "ColourWord": "ж" * 500})
    body = b"\n".join([line] * 980) + b"\n"
    answer = (jsonl_answers(exe, [line], ",")[0] + b"\n") * 980
    # A connection's bound: its request and at most 256 KiB and a line of
    # its answer, with room for what the allocator keeps; and what the
    # kernel buffers for the client, which counts in the service's memory.
    held = 2 * MIB
    buffered = MIB
    service = Service(exe, "--threads", "2", "--max-connections", str(clients + 1),
                      "--read-timeout", "120")
    try:
        before = service.peak_memory()
        conns = [service.connect() for _ in range(clients)]
        for conn in conns:
            conn.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 64 << 10)
            conn.send(b"POST /quotes HTTP/1.1\r\nHost: shop\r\nContent-Length: %d\r\n\r\n"
                      % len(body) + body)
        # Every answer begun, and the service done with what the sockets take.
        waiting = list(conns)
        deadline = time.monotonic() + WAIT
        while waiting and time.monotonic() < deadline:
            time.sleep(0.05)
            waiting = [c for c in waiting if not select.select([c.sock], [], [], 0)[0]]
        time.sleep(1)
        grew = service.peak_memory() - before
        queued = service.queued()
        results = [conn.response() for conn in conns]
        wrong = sum(r[0] != 200 or r[2] != answer for r in results)
        checks.check(not waiting and wrong == 0 and queued < clients * buffered and
                     (grew < clients * held or not ALLOCATOR_FIGURES),
                     f"{clients} clients that read nothing of {len(answer) / MIB:.1f} MiB answers "
                     f"to 1 MiB requests: the peak memory grew {grew / MIB:.0f} MiB (bound "
                     f"{clients * held / MIB:.0f}), the kernel holds {queued / MIB:.0f} MiB of "
                     f"them (bound {clients * buffered / MIB:.0f}); read then, {clients - wrong} "
                     "answers whole", f"{len(waiting)} not begun, {wrong} wrong")
        for conn in conns:
            conn.close()
    finally:
        checks.check(service.stop() == 0, "the service exits 0 on SIGTERM")


def group_shutdown(checks, exe, quotes):
    line = encode({"tab": "pocket", "WidthText": "210", "HeightText": "297"})
    answer = jsonl_answers(exe, [line], ",")[0] + b"\n"
    for sig in (signal.SIGTERM, signal.SIGINT):
        name = signal.Signals(sig).name
        service = Service(exe, "--threads", "2")
        idle = service.connect()
        idle.request("GET", "/health")  # kept alive, idle
        busy = service.connect()
        head = b"POST /quote HTTP/1.1\r\nHost: shop\r\nContent-Length: %d\r\n\r\n" % len(line)
        busy.send(head + line[:10])
        time.sleep(0.5)  # only to let the bytes arrive; both orders must pass
        service.process.send_signal(sig)
        checks.check(service.wait_for_log("stopping"), f"{name}: the service says it stops")
        try:
            socket.create_connection(("127.0.0.1", service.port), timeout=WAIT).close()
            refused = False
        except ConnectionRefusedError:
            refused = True
        checks.check(refused, f"{name}: new connections are refused")
        busy.send(line[10:])
        try:
            status, headers, body = busy.response()
        except (OSError, EOFError) as error:
            status, headers, body = repr(error), {}, b""
        checks.check(status == 200 and body == answer and headers.get("connection") == "close",
                     f"{name}: the request under way is answered, with Connection: close",
                     (status, headers, body[:200]))
        checks.check(idle.closed_by_peer(), f"{name}: the idle connection is closed")
        checks.check(busy.closed_by_peer(), f"{name}: the answered one is closed")
        status = service.stop(None)
        checks.check(status == 0, f"{name}: the service exits 0 (status {status})")
        idle.close()
        busy.close()

    # Requests pipelined before the stop: every one answered in order, the
    # last with Connection: close, then an orderly end (never a reset). With
    # the stop while they are still being sent, the service may close after
    # those it has received, still with Connection: close and no reset.
    health = b"GET /health HTTP/1.1\r\nHost: shop\r\n\r\n"
    for connections, requests, delay in [(20, 300, 0.0), (20, 3000, 0.05)]:
        service = Service(exe, "--threads", "2")
        conns = [service.connect() for _ in range(connections)]
        senders = [threading.Thread(target=conn.send, args=(health * requests,), daemon=True)
                   for conn in conns]
        for sender in senders:
            sender.start()
        if delay == 0:  # every request sent in full before the stop
            for sender in senders:
                sender.join(WAIT)
        time.sleep(delay)
        service.process.send_signal(signal.SIGTERM)
        outcomes = []
        for conn in conns:
            answered, last = 0, {}
            try:
                while answered < requests and last.get("connection") != "close":
                    status, last, body = conn.response()
                    if status != 200 or body != b'{"status":"ok"}\n':
                        break
                    answered += 1
                end = conn.end()
            except (OSError, EOFError) as error:
                end = repr(error)
            outcomes.append((answered, last.get("connection"), end))
            conn.close()
        # A connection may have had every answer before the stop, as a
        # kept-alive one, and then closes: always so when sent in full first,
        # and on a fast machine also within the 50 ms.
        every_answer = (requests, None, "eof")
        if delay == 0:
            wrong = [o for o in outcomes if o not in [(requests, "close", "eof"), every_answer]]
        else:
            wrong = [o for o in outcomes
                     if o != every_answer and (o[0] == 0 or o[1:] != ("close", "eof"))]
        checks.check(not wrong, f"SIGTERM {delay * 1000:.0f} ms after {connections} connections "
                     f"pipelined {requests} requests each: {sum(o[0] for o in outcomes)} answered, "
                     f"the last with Connection: close, an orderly end; {len(wrong)} otherwise",
                     wrong[:5])
        checks.check(service.stop(None) == 0, "the service exits 0")

    # Clients waiting in the listen queue with whole requests are answered.
    service = Service(exe, "--threads", "1", "--max-connections", "1")
    busy = service.connect()
    head = b"POST /quote HTTP/1.1\r\nHost: shop\r\nContent-Length: %d\r\n\r\n" % len(line)
    busy.send(head)
    queued = [service.connect() for _ in range(8)]
    for conn in queued:
        conn.send(health)
    time.sleep(0.5)  # only to let the bytes arrive
    service.process.send_signal(signal.SIGTERM)
    checks.check(service.wait_for_log("stopping"), "the service says it stops")
    busy.send(line)
    outcomes = []
    for conn in [busy] + queued:
        try:
            status, headers, _ = conn.response()
            outcomes.append((status, headers.get("connection"), conn.end()))
        except (OSError, EOFError) as error:
            outcomes.append(repr(error))
        conn.close()
    checks.check(outcomes == [(200, "close", "eof")] * 9,
                 "SIGTERM with 8 clients in the listen queue: each answered, then an orderly end",
                 outcomes)
    checks.check(service.stop(None) == 0, "the service exits 0")

    # Keep-alive load: a request sent in full is answered, whenever the stop
    # comes; a connection ends only after an answer saying so, cleanly.
    service = Service(exe, "--threads", "2")
    clients = 100
    lost = []
    answered = [0] * clients
    stop = threading.Event()

    def client(i):
        try:
            conn = service.connect()
        except OSError as error:
            lost.append((i, "connect", repr(error)))
            return
        try:
            while True:
                conn.send(health)
                status, headers, _ = conn.response()
                answered[i] += 1
                if headers.get("connection") == "close":
                    end = conn.end()
                    if end != "eof":
                        lost.append((i, "after close", end))
                    return
        except (OSError, EOFError) as error:
            lost.append((i, answered[i], repr(error)))
        finally:
            conn.close()

    threads = [threading.Thread(target=client, args=(i,), daemon=True) for i in range(clients)]
    for thread in threads:
        thread.start()
    time.sleep(1)
    service.process.send_signal(signal.SIGTERM)
    for thread in threads:
        thread.join(WAIT)
    checks.check(not lost and min(answered) > 0,
                 f"SIGTERM under keep-alive load ({clients} clients, {sum(answered)} answers): "
                 f"{len(lost)} requests sent in full got no answer", lost[:5])
    checks.check(service.stop(None) == 0, "the service exits 0")

    signals_at_start_and_stop(checks, exe)

    # An address already taken: a message and exit status 1, at once.
    service = Service(exe)
    try:
        run = subprocess.run([exe, "--serve", f"127.0.0.1:{service.port}"], capture_output=True,
                             timeout=WAIT, check=False)
        checks.check(run.returncode == 1 and b"cannot listen" in run.stderr,
                     f"a port in use: exit status {run.returncode}", run.stderr)
    finally:
        service.stop()


def main_began(process):
    """Waits until the program runs its main, whose first acts include
    ignoring SIGPIPE, as /proc shows; returns whether it got there."""
    deadline = time.monotonic() + WAIT
    pipe = 1 << (signal.SIGPIPE - 1)
    while time.monotonic() < deadline and process.poll() is None:
        try:
            with open(f"/proc/{process.pid}/status") as status:
                for line in status:
                    if line.startswith("SigIgn:") and int(line.split()[1], 16) & pipe:
                        return True
        except OSError:
            return False
    return False


def signals_at_start_and_stop(checks, exe):
    """A signal in the first milliseconds of main, or SIGHUPs during a stop:
    SIGHUP never ends the service, and a stop asked for ends as it does."""
    def start():
        return subprocess.Popen([exe, "--serve", "127.0.0.1:0", "--threads", "2"],
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)

    runs = 21
    for sig, then in [(signal.SIGHUP, "answers"), (signal.SIGTERM, "exits 0"),
                      (signal.SIGINT, "exits 0")]:
        wrong = []
        for run in range(runs if sig == signal.SIGHUP else 6):
            delay = run % 3 / 1000
            process = start()
            began = main_began(process)
            time.sleep(delay)
            process.send_signal(sig)
            first = process.stderr.readline().decode(errors="replace")
            found = re.search(r"http://127\.0\.0\.1:(\d+)/", first)
            outcome = "no start line"
            if sig == signal.SIGHUP and found:
                try:
                    outcome = Connection(int(found.group(1))).request("GET", "/health")[0]
                except (OSError, EOFError) as error:
                    outcome = repr(error)
                if outcome == 200:
                    process.send_signal(signal.SIGTERM)
            elif found:
                outcome = "still running"
            try:
                status = process.wait(WAIT)
            except subprocess.TimeoutExpired:
                process.kill()
                status = process.wait()
            if not began or status != 0 or (sig == signal.SIGHUP) != (outcome == 200):
                wrong.append((delay * 1000, began, outcome, status))
            process.stderr.close()
        name = signal.Signals(sig).name
        checks.check(not wrong, f"{name} 0, 1 or 2 ms after main began: the service {then} "
                     f"({len(wrong)} of {runs if sig == signal.SIGHUP else 6} runs otherwise)",
                     wrong[:5])

    # SIGHUPs one after another from SIGTERM to the exit: the exit status
    # is the stop's, never that of death by a signal.
    statuses = []
    for _ in range(20):
        process = start()
        process.stderr.readline()
        process.send_signal(signal.SIGTERM)
        while process.poll() is None:
            os.kill(process.pid, signal.SIGHUP)  # not reaped yet: still ours
            time.sleep(0.0002)
        statuses.append(process.wait())
        process.stderr.close()
    checks.check(statuses == [0] * len(statuses),
                 f"SIGHUPs throughout {len(statuses)} stops: exit statuses {sorted(set(statuses))}",
                 statuses)


def group_idlers(checks, exe, quotes):
    """The connection bound held by idle clients."""
    # Idle clients that come back before the idle timeout, as an hour-long
    # timeout stands for; and clients that send nothing at all.
    for what, request in [("kept-alive connections", True), ("connections that send nothing", False)]:
        bound = 256
        service = Service(exe, "--threads", "1", "--max-connections", str(bound),
                          "--idle-timeout", "3600")
        try:
            idlers = [service.connect() for _ in range(bound)]
            if request:
                for idler in idlers:
                    idler.request("GET", "/health")
            else:
                time.sleep(0.5)  # all accepted
            newcomer = service.connect()
            newcomer.sock.settimeout(10)
            started = time.monotonic()
            try:
                status = newcomer.request("GET", "/health")[0]
            except (OSError, EOFError) as error:
                status = repr(error)
            waited = time.monotonic() - started
            checks.check(status == 200, f"{bound} idle {what} hold the bound: a new client is "
                         f"answered in {waited:.3f} s", status)
            for idler in idlers + [newcomer]:
                idler.close()
        finally:
            checks.check(service.stop() == 0, "the service exits 0 on SIGTERM")

    # A descriptor limit below --max-connections: the bound is what the
    # limit leaves room for, said at the start, so that idle clients at it
    # still make room for a new one rather than holding every descriptor.
    files = 64

    def few_files():
        resource.setrlimit(resource.RLIMIT_NOFILE, (files, files))

    process = subprocess.Popen([exe, "--serve", "127.0.0.1:0", "--threads", "1",
                                "--max-connections", "256", "--idle-timeout", "3600"],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, preexec_fn=few_files)
    try:
        first = process.stderr.readline().decode(errors="replace")
        port = int(re.search(r"http://127\.0\.0\.1:(\d+)/", first).group(1))
        said = re.search(r"at most (\d+) connections .*\b%d open files" % files, first)
        checks.check(said is not None and int(said.group(1)) < files,
                     f"under a limit of {files} descriptors the start names the bound it "
                     "leaves room for", first)
        idlers = []
        waits = []
        # Kept-alive idle clients up to the limit, then a new one: each is
        # answered, the longest idle making room once the bound is reached.
        for _ in range(files + 1):
            conn = Connection(port)
            conn.sock.settimeout(10)
            idlers.append(conn)
            started = time.monotonic()
            try:
                status = conn.request("GET", "/health")[0]
            except (OSError, EOFError) as error:
                status = repr(error)
            waits.append(time.monotonic() - started)
            if status != 200:
                break
        checks.check(status == 200 and len(waits) == files + 1 and max(waits) < 2,
                     f"{files} idle kept-alive clients under a limit of {files} descriptors: "
                     f"{len(waits)} answered, the longest wait {max(waits):.3f} s, the new "
                     f"client's {waits[-1]:.3f} s", status)
        for conn in idlers:
            conn.close()
    finally:
        process.terminate()
        checks.check(process.wait(WAIT) == 0, "the service exits 0 on SIGTERM")

    # Kept-alive connections hold no request or answer once it is sent:
    # clients that one after another send 1 MiB and stay connected.
    clients = 48
    service = Service(exe, "--threads", "1", "--max-connections", str(clients + 1))
    try:
        line = encode({"tab": "frame", "WidthText": "600"})
        answer = jsonl_answers(exe, [line], ",")[0] + b"\n"
        body = b"\n" * (MIB - len(line) - 1) + line + b"\n"
        before = service.peak_memory()
        idlers = []
        wrong = 0
        for _ in range(clients):
            conn = service.connect()
            status, _, got = conn.request("POST", "/quotes", body)
            wrong += status != 200 or got != answer
            idlers.append(conn)
        grew = service.peak_memory() - before
        checks.check(wrong == 0 and (grew < 24 * MIB or not ALLOCATOR_FIGURES),
                     f"{clients} idle clients after 1 MiB requests: the peak memory grew "
                     f"{grew / MIB:.1f} MiB", wrong)
        for idler in idlers:
            idler.close()
    finally:
        checks.check(service.stop() == 0, "the service exits 0 on SIGTERM")

    # The same all at once: what the service holds once they idle; and
    # with a larger --max-body, two bodies of 128 MiB, which the service
    # gives back once they are answered rather than keep for the next.
    for clients, size, options in [(clients, MIB, ()), (2, 128 * MIB, ("--max-body", str(256 * MIB)))]:
        body = b"\n" * (size - len(line) - 1) + line + b"\n"
        service = Service(exe, "--threads", "1", "--max-connections", str(clients + 1), *options)
        try:
            before = service.peak_memory("VmRSS")
            results = []

            def client():
                conn = service.connect()
                try:
                    status, _, got = conn.request("POST", "/quotes", body)
                    results.append((status == 200 and got == answer, conn))
                except (OSError, EOFError) as error:
                    results.append((repr(error), conn))

            threads = [threading.Thread(target=client) for _ in range(clients)]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join(WAIT)
            time.sleep(0.5)  # every answer sent
            held = service.peak_memory("VmRSS") - before
            wrong = [r for r, _ in results if r is not True]
            checks.check(not wrong and len(results) == clients and
                         (held < 16 * MIB or not ALLOCATOR_FIGURES),
                         f"{clients} clients idle after {size / MIB:.0f} MiB requests at once: the "
                         f"service holds {held / MIB:.1f} MiB more than before", wrong[:3])
            for _, conn in results:
                conn.close()
        finally:
            checks.check(service.stop() == 0, "the service exits 0 on SIGTERM")

    # Bodies of junk, one after another: each is read into memory the
    # service already has, not into fresh memory that the kernel clears
    # page by page (257 faults a MiB) only to be given back after.
    service = Service(exe, "--threads", "1")
    try:
        junk = bytes(33 + (i * 7919) % 90 for i in range(MIB))
        conn = service.connect()
        statuses = [conn.request("POST", "/quote", junk)[0] for _ in range(3)]
        before = service.page_faults()
        bodies = 100
        statuses += [conn.request("POST", "/quote", junk)[0] for _ in range(bodies)]
        faults = (service.page_faults() - before) / bodies
        checks.check(statuses == [400] * len(statuses) and (faults < 16 or not ALLOCATOR_FIGURES),
                     f"{bodies} bodies of 1 MiB of junk: 400 each, {faults:.1f} page faults "
                     "a body", set(statuses))
        conn.close()
    finally:
        checks.check(service.stop() == 0, "the service exits 0 on SIGTERM")


def group_log(checks, exe, quotes):
    """--log with standard error on a pipe that nobody reads."""
    requests = 8000  # far more log lines than a pipe and the queue hold
    for then in ["SIGTERM", "read"]:
        service = Service(exe, "--threads", "1", read_log=False)
        try:
            conn = service.connect()
            conn.sock.settimeout(10)
            try:
                for _ in range(requests):
                    conn.request("GET", "/health")
                flood = "answered"
            except (OSError, EOFError) as error:
                flood = repr(error)
            conn.close()
            newcomer = service.connect()
            newcomer.sock.settimeout(10)
            try:
                status = newcomer.request("GET", "/health")[0]
            except (OSError, EOFError) as error:
                status = repr(error)
            newcomer.close()
            checks.check(flood == "answered" and status == 200,
                         f"with the log stalled, {requests} requests and then a new client are "
                         f"answered", (flood, status))
            if then == "SIGTERM":
                service.process.send_signal(signal.SIGTERM)
                try:
                    code = service.process.wait(WAIT)
                except subprocess.TimeoutExpired:
                    code = "still running"
                checks.check(code == 0, f"with the log stalled, SIGTERM stops it: {code}")
            else:
                service.read_log()
                checks.check(service.wait_for_log(r"^framecalc-quote: \d+ log lines dropped"),
                             "once the log is read again, it says how many lines it dropped")
        finally:
            if not service.reader.is_alive():
                service.read_log()
            service.stop()


def served_settings(settings):
    """--settings as the service gives them: without the file's place, which
    is for the administrator, not for every client."""
    return re.sub(rb',"File":("(?:[^"\\]|\\.)*"|null)', b"", settings, count=1)


def shop_file_text(markup, mailbox, phone):
    """A settings file whose markup, contacts and name are its own."""
    return (f'[contacts]\nsite_base_url = "https://www.{mailbox}.example"\n'
            f'site_display_name = "www.{mailbox}.example"\n'
            f'order_mailbox = "zakaz@{mailbox}.example"\n'
            f'consult_phone = "{phone}"\n'
            f'shop_name = "Рамки «{mailbox}»"\n'
            f'[prices]\nmarkup = {markup}\n[prices.frame]\nmetalMouldingPerMetre = 123.45\n')


# Two price lists that answer every valid quote differently, and files
# that are refused: (name, text or None for no file, what the fault names).
SHOP_A = shop_file_text("1.15", "shop-a", "+7 (495) 111-11-11")
SHOP_B = shop_file_text("1.3333", "shop-b", "+7 (812) 222-22-22")
FIFO = "a named pipe"  # in place of a file's text: a named pipe where the file was
BAD_SHOPS = [
    ("a negative rate", SHOP_A.replace("markup = 1.15", "markup = -1.15"), ":8: prices.markup: "),
    ("an unknown key", SHOP_A + "glass = 1\n", ":11: prices.frame.glass: "),
    # Deeper than any setting: toml++ and the reader would recurse as deep.
    ("a table header of 25000 levels", SHOP_A + "[prices" + ".a" * 25000 + "]\n",
     ":11: prices.a.a.a: stands deeper than any setting"),
    ("a dotted key of 40000 levels", SHOP_A + ".".join(["a"] * 40000) + " = 1\n",
     ":11: prices.frame.a.a.a: stands deeper than any setting"),
    # toml++ skips a byte order mark: a scan that did not would lose the
    # thread there and let toml++ recurse into the header.
    ("a byte order mark, then a table header of 500000 levels",
     "\ufeff" + SHOP_A + "[prices" + ".a" * 500000 + "]\n",
     ":11: prices.a.a.a: stands deeper than any setting"),
    # Text the scan cannot follow, then a deep header: refused, toml++'s own
    # fault where it comes first, never a crash.
    ("carriage returns alone for line ends, then a deep header",
     SHOP_A.replace("\n", "\r") + "[prices" + ".a" * 25000 + "]\n",
     ":1: prices.a.a.a: stands deeper than any setting"),
    ("a NUL byte, then a deep header",
     SHOP_A.encode() + b"x\0[prices" + b".a" * 25000 + b"]\n", ":11: "),
    ("invalid UTF-8, then a deep header",
     SHOP_A.encode() + b"\xff\xfe[prices" + b".a" * 25000 + b"]\n", ":10: "),
    ("a key with no '=', then a deep header", SHOP_A + "@@@ [prices" + ".a" * 25000 + "]\n",
     ":11: "),
    ("a line of 900000 characters, then a deep header",
     SHOP_A + "# " + "x" * 900000 + "\n[prices" + ".a" * 25000 + "]\n",
     ":12: prices.a.a.a: stands deeper than any setting"),
    ("a named pipe", FIFO, ": cannot be read: it is a named pipe, not a file"),
    ("the file missing", None, ": cannot be read"),
]


def write_file(path, text, how="rename"):
    """Replaces the file as an editor does: a new file renamed over it, or
    the same file truncated and written again; None removes it, FIFO puts a
    named pipe in its place."""
    if text is None or text is FIFO:
        if os.path.lexists(path):
            os.remove(path)
        if text is FIFO:
            os.mkfifo(path)
    else:
        data = text if isinstance(text, bytes) else text.encode()
        if how == "rename":
            with open(path + ".new", "wb") as f:
                f.write(data)
            os.replace(path + ".new", path)
        else:
            with open(path, "r+b" if os.path.exists(path) else "wb") as f:
                f.truncate(0)
                f.write(data)


def settings_with(exe, path):
    """--settings with the file at `path`: (exit status, output, standard error)."""
    try:
        run = subprocess.run([exe, "--settings", "--shop", path], capture_output=True, check=False,
                             timeout=WAIT)
    except subprocess.TimeoutExpired:
        return "still running", b"", ""
    return run.returncode, run.stdout, run.stderr.decode(errors="replace")


def await_settings(service, want):
    """Polls GET /settings until it gives `want`; returns what it gave last."""
    deadline = time.monotonic() + WAIT
    conn = service.connect()
    try:
        while True:
            got = conn.request("GET", "/settings")[2]
            if got == want or time.monotonic() > deadline:
                return got
            time.sleep(0.01)
    finally:
        conn.close()


def group_shop(checks, exe, quotes):
    folder = tempfile.mkdtemp(prefix="framecalc-shop-")
    path = os.path.join(folder, "shop.toml")
    try:
        # A bad file: nothing is served, the reason names file, line and key.
        for what, text, fault in BAD_SHOPS:
            write_file(path, text)
            started = time.monotonic()
            try:
                run = subprocess.run([exe, "--serve", "127.0.0.1:0", "--log", "--shop", path],
                                     stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT,
                                     check=False)
                status, out, err = run.returncode, run.stdout, run.stderr.decode(errors="replace")
            except subprocess.TimeoutExpired as still:
                status, out, err = "still running", still.stdout, str(still.stderr)
            took = time.monotonic() - started
            settings_status, _, refused = settings_with(exe, path)
            checks.check(status == 4 and out == b"" and err == refused and
                         err.startswith("framecalc-quote: shop settings: " + path + fault) and
                         err.count("\n") == 1 and "serving" not in err,
                         f"--serve with {what} (settings file) exits 4 with the file, line "
                         f"and key, and never listens ({took:.3f} s)", (status, err, refused))
            checks.check(settings_status == 4 and refused.startswith(
                "framecalc-quote: shop settings: " + path + fault),
                f"--settings with {what} exits 4 with the file, line and key",
                (settings_status, refused))

        lines = random_lines(300, 11)
        answers = {}
        write_file(path, SHOP_A)
        answers["A"] = jsonl_answers(exe, lines, ",", path)
        status_a, settings_a, _ = settings_with(exe, path)
        write_file(path, SHOP_B)
        answers["B"] = jsonl_answers(exe, lines, ",", path)
        status_b, settings_b, _ = settings_with(exe, path)
        differ = sum(a != b for a, b in zip(answers["A"], answers["B"]))
        checks.check(status_a == status_b == 0 and settings_a != settings_b and differ > 250,
                     f"the two files give other settings and other answers ({differ} of "
                     f"{len(lines)})")
        # Each file's shop by name before its site, in every quote's answer text.
        for name, got in answers.items():
            shop = "shop-" + name.lower()
            site_line = f"\\r\\nРамки «{shop}» - www.{shop}.example\\r\\n".encode()
            quotes = [a for a in got if b'"DescriptionText"' in a]
            checks.check(quotes and all(site_line in a for a in quotes),
                         f"file {name}'s {len(quotes)} answer texts name its shop before its site")

        # Without --log: what a reload did is written all the same.
        settings_a, settings_b = served_settings(settings_a), served_settings(settings_b)
        write_file(path, SHOP_A)
        service = Service(exe, "--shop", path, log=False)
        try:
            got = await_settings(service, settings_a)
            checks.check(got == settings_a, "GET /settings gives the file's settings", got)
            compare_one_by_one(checks, service, lines, answers["A"], "requests, file A")
            reloads = 0
            current = "A"
            for how in ["rename", "in place", "rename", "in place"]:
                current = "B" if current == "A" else "A"
                write_file(path, SHOP_A if current == "A" else SHOP_B, how)
                service.process.send_signal(signal.SIGHUP)
                reloads += 1
                want = settings_a if current == "A" else settings_b
                got = await_settings(service, want)
                checks.check(got == want, f"after the file is rewritten ({how}) and SIGHUP, GET "
                             f"/settings gives file {current}'s settings", got)
                checks.check(service.wait_for_log(
                    r"^framecalc-quote: shop settings reloaded from " + re.escape(path) + "$",
                    reloads), "the reload is logged, without --log")
                compare_one_by_one(checks, service, lines, answers[current],
                                   f"requests after SIGHUP ({how}), file {current}")
                compare_batches(checks, service, lines, answers[current],
                                f"requests after SIGHUP ({how}), file {current}", batch=100)

            # A bad file on SIGHUP: logged, and the settings in effect stay.
            for number, (what, text, fault) in enumerate(BAD_SHOPS, 1):
                write_file(path, text, "in place" if number % 2 else "rename")
                _, _, refused = settings_with(exe, path)
                reason = refused.removeprefix("framecalc-quote: shop settings: ").rstrip("\n")
                service.process.send_signal(signal.SIGHUP)
                logged = service.wait_for_log(r"^framecalc-quote: shop settings: .*not reloaded",
                                              number)
                matching = [line for line in service.lines
                            if line.startswith("framecalc-quote: shop settings: " + path + fault)]
                checks.check(logged and reason.startswith(path + fault) and bool(matching) and
                             matching[-1].startswith("framecalc-quote: shop settings: " + reason +
                                                     " (") and matching[-1].endswith(")\n"),
                             f"SIGHUP with {what} logs one line with the file, line, key and "
                             f"reason", (reason, matching[-1:]))
                got = service.connect().request("GET", "/settings")[2]
                checks.check(got == (settings_a if current == "A" else settings_b),
                             f"after SIGHUP with {what}, GET /settings still gives file "
                             f"{current}'s settings", got)
                compare_one_by_one(checks, service, lines, answers[current],
                                   f"requests after SIGHUP with {what}, still file {current}")
                compare_batches(checks, service, lines, answers[current],
                                f"requests after SIGHUP with {what}, still file {current}",
                                batch=100)
            checks.check(service.process.poll() is None, "the service runs on")

            # A named pipe, then the file again: the next reload takes it.
            current = "B" if current == "A" else "A"
            write_file(path, FIFO)
            service.process.send_signal(signal.SIGHUP)
            time.sleep(0.1)
            write_file(path, SHOP_A if current == "A" else SHOP_B)
            service.process.send_signal(signal.SIGHUP)
            want = settings_a if current == "A" else settings_b
            got = await_settings(service, want)
            checks.check(got == want, f"a named pipe and SIGHUP, then file {current} and SIGHUP: "
                         f"GET /settings gives file {current}'s settings", got)
            compare_one_by_one(checks, service, lines, answers[current],
                               f"requests after the named pipe and file {current}")

            # Rewritten in place while the reload reads it: first a part
            # that reads as a settings file of its own (markup = 1 of
            # 1.3333), SIGHUP, and the rest as soon as a reload that reads at
            # once would have taken the part (it logs so within moments):
            # one that waits for the file to settle sees it change. Were the
            # test itself held up so long that the part stood unchanged for
            # as long as the service waits, taking it would be right: that
            # run checks nothing and says so.
            other = "B" if current == "A" else "A"
            text = SHOP_A if other == "A" else SHOP_B
            cut = text.index("markup = 1") + len("markup = 1")
            reloads = sum(1 for line in service.lines if "shop settings reloaded" in line)
            with open(path, "r+", encoding="utf-8") as f:
                f.truncate(0)
                f.write(text[:cut])
                f.flush()
                signalled = time.monotonic()
                service.process.send_signal(signal.SIGHUP)
                with service.changed:
                    service.changed.wait_for(lambda: sum(
                        1 for line in service.lines if "shop settings reloaded" in line) > reloads,
                        0.05)
                f.write(text[cut:])
                f.flush()
                held = time.monotonic() - signalled
            checks.check(service.wait_for_log(r"^framecalc-quote: shop settings reloaded",
                                              reloads + 1), "the reload of the file rewritten in "
                         "place is logged")
            time.sleep(0.5)  # time for a second reload, which there must not be
            got = service.connect().request("GET", "/settings")[2]
            want = settings_a if other == "A" else settings_b
            if held > 0.15 and got != want:
                print(f"note: the test was held {held:.3f} s before it wrote the rest of the file: "
                      f"the service may take the part, and did; not checked")
                service.process.send_signal(signal.SIGHUP)
                await_settings(service, want)
            else:
                checks.check(got == want, f"a file rewritten in place during the reload: file "
                             f"{other}'s settings whole, never its first part (the rest written "
                             f"{held:.3f} s after SIGHUP)", got)
            compare_one_by_one(checks, service, lines, answers[other],
                               f"requests after file {other} was rewritten in place")
            current = other

            # SIGTERM while a reload waits for a file being written to
            # settle, and while one finds a named pipe: the stop is not held.
            # A file that never stops changing is not taken either.
            stop_writing = threading.Event()
            other = "B" if current == "A" else "A"

            # The writer measures its own gaps: one that was held up longer
            # than the service waits may have let the file settle, and then
            # taking it is right; that run checks nothing and says so.
            longest_gap, last_write = [0.0], [time.monotonic()]

            def keep_writing():
                number = 0
                while not stop_writing.is_set():
                    number += 1
                    with open(path, "w", encoding="utf-8") as f:
                        f.write((SHOP_A if other == "A" else SHOP_B) + "# %d\n" % number)
                    now = time.monotonic()
                    longest_gap[0] = max(longest_gap[0], now - last_write[0])
                    last_write[0] = now
                    time.sleep(0.02)

            writer = threading.Thread(target=keep_writing)
            last_write[0] = time.monotonic()
            writer.start()
            try:
                reloads = sum(1 for line in service.lines if "shop settings reloaded" in line)
                service.process.send_signal(signal.SIGHUP)
                gave_up = r"^framecalc-quote: shop settings: " + re.escape(path) + \
                    r": kept changing for \d+ s \(not reloaded: the settings in effect are kept\)$"
                with service.changed:
                    service.changed.wait_for(lambda: any(
                        re.search(gave_up, line) for line in service.lines) or sum(
                        1 for line in service.lines if "shop settings reloaded" in line) > reloads,
                        WAIT)
                # With the gap the writer may be in now.
                gap = max(longest_gap[0], time.monotonic() - last_write[0])
                got = service.connect().request("GET", "/settings")[2]
                if gap > 0.15 and not any(re.search(gave_up, line) for line in service.lines):
                    print(f"note: the writer was held {gap:.3f} s between two writes: the file "
                          f"may have settled and been taken, and was; not checked")
                else:
                    checks.check(service.wait_for_log(gave_up), "a file written all the time: "
                                 f"the reload gives up and says so (longest gap {gap:.3f} s)")
                    checks.check(got == (settings_a if current == "A" else settings_b),
                                 f"a file written all the time: file {current}'s settings stay",
                                 got)
                service.process.send_signal(signal.SIGHUP)
                time.sleep(0.5)
                started = time.monotonic()
                status = service.stop()
                took = time.monotonic() - started
            finally:
                stop_writing.set()
                writer.join()
            checks.check(status == 0 and took < 10, f"SIGTERM while a reload waits for the file "
                         f"to settle: exit status {status} after {took:.3f} s", status)
            write_file(path, SHOP_A)
            service = Service(exe, "--shop", path, log=False)
            write_file(path, FIFO)
            service.process.send_signal(signal.SIGHUP)
            time.sleep(0.5)
            started = time.monotonic()
            status = service.stop()
            took = time.monotonic() - started
            checks.check(status == 0 and took < 10, f"SIGTERM after SIGHUP with a named pipe for "
                         f"the file: exit status {status} after {took:.3f} s", status)
        finally:
            checks.check(service.stop() == 0, "the service exits 0 on SIGTERM")
        group_default_place(checks, exe, lines)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def default_place(exe):
    """Where framecalc-quote looks for the settings file when none is named."""
    helped = subprocess.run([exe, "--help"], capture_output=True, check=False).stdout.decode()
    found = re.search(r"\(default: (/\S+?)[;,]", helped)
    return found.group(1) if found else None


def in_own_place(place, folder):
    """A command that starts a program with `folder` seen at the directory of
    `place` (and nothing of the machine's there), in a mount namespace of
    its own; None where the machine allows none."""
    directory = os.path.dirname(place)
    parent = os.path.dirname(directory)
    upper, work = os.path.join(folder, "upper"), os.path.join(folder, "work")
    files = os.path.join(folder, "files")
    for made in (upper, work, files):
        os.makedirs(made, exist_ok=True)
    # Over the parent folder, an overlay whose new folder is only here.
    script = ('set -e; d=$1; p=$2; f=$3; u=$4; w=$5; shift 5; '
              'if [ ! -d "$d" ]; then mount -t overlay overlay -o "lowerdir=$p,upperdir=$u,workdir=$w" "$p"; '
              'mkdir -p "$d"; fi; mount --bind "$f" "$d"; exec "$@"')
    command = ["unshare", "--mount", "--propagation", "private"]
    if os.geteuid() != 0:
        command[1:1] = ["--user", "--map-root-user"]
    command += ["sh", "-c", script, "sh", directory, parent, files, upper, work]
    tried = subprocess.run(command + ["test", "-d", directory], capture_output=True, check=False)
    return (command, files) if tried.returncode == 0 else (None, tried.stderr.decode())


def group_default_place(checks, exe, lines):
    """As the packaged service runs: no --shop, the file in its place."""
    place = default_place(exe)
    folder = tempfile.mkdtemp(prefix="framecalc-place-")
    try:
        wrapper, files = in_own_place(place, folder) if place else (None, "no place in --help")
        if wrapper is None:
            print(f"skip: the file in its default place (no mount namespace: {files})")
            return
        own = os.path.join(files, "shop.toml")
        answers = {"A": jsonl_answers(exe, lines, ",", _write(own, SHOP_A)),
                   "B": jsonl_answers(exe, lines, ",", _write(own, SHOP_B))}
        settings = {name: served_settings(settings_with(exe, _write(own, text))[1])
                    for name, text in (("A", SHOP_A), ("B", SHOP_B))}
        os.remove(own)
        builtin = served_settings(subprocess.run([*wrapper, exe, "--settings"], capture_output=True,
                                                 check=False).stdout)
        service = Service(exe, log=False, wrapper=wrapper)
        try:
            got = service.connect().request("GET", "/settings")[2]
            checks.check(b'"ContactsFrom":"default"' in got and got == builtin,
                         "started with no file in its place: the built-in settings", got)
            write_file(own, SHOP_A)
            service.process.send_signal(signal.SIGHUP)
            got = await_settings(service, settings["A"])
            checks.check(got == settings["A"], f"a file put in {place} and SIGHUP: it is taken", got)
            # Renamed away, as an editor or a package upgrade may do for a moment.
            os.rename(own, own + ".away")
            service.process.send_signal(signal.SIGHUP)
            logged = service.wait_for_log(r"^framecalc-quote: shop settings: " + re.escape(place) +
                                          r": cannot be read: No such file or directory \(not "
                                          r"reloaded: the settings in effect are kept\)$")
            checks.check(logged, f"{place} renamed away and SIGHUP: the log says why nothing is "
                         "reloaded", service.lines[-3:])
            checks.check(not any("from the built-in settings" in line for line in service.lines),
                         "the built-in settings are never taken", service.lines[-3:])
            got = service.connect().request("GET", "/settings")[2]
            checks.check(got == settings["A"], "the file's settings stay in effect", got)
            compare_one_by_one(checks, service, lines, answers["A"],
                               f"requests after {place} was renamed away")
            write_file(own, SHOP_B)
            service.process.send_signal(signal.SIGHUP)
            got = await_settings(service, settings["B"])
            checks.check(got == settings["B"], "a file back in its place and SIGHUP: it is taken",
                         got)
            compare_one_by_one(checks, service, lines, answers["B"],
                               f"requests after a file came back to {place}")
        finally:
            checks.check(service.stop() == 0, "the service exits 0 on SIGTERM")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def _write(path, text):
    write_file(path, text)
    return path


def group_reload(checks, exe, quotes):
    """SIGHUP flipping the file between A and B while clients keep asking."""
    folder = tempfile.mkdtemp(prefix="framecalc-reload-")
    path = os.path.join(folder, "shop.toml")
    flips = 200
    try:
        rng = random.Random(5)
        candidates = [encode(quote_reference.random_request(rng)) for _ in range(600)]
        write_file(path, SHOP_A)
        with_a = jsonl_answers(exe, candidates, ",", path)
        write_file(path, SHOP_B)
        with_b = jsonl_answers(exe, candidates, ",", path)
        # Only requests whose answers tell the lists apart, quotes all (200).
        chosen = [i for i, (a, b) in enumerate(zip(with_a, with_b))
                  if a != b and not a.startswith(b'{"error"')]
        lines = [candidates[i] for i in chosen]
        answers = {"A": [with_a[i] for i in chosen], "B": [with_b[i] for i in chosen]}
        checks.check(len(lines) > 400, f"{len(lines)} requests answered differently by A and B")

        write_file(path, SHOP_A)
        service = Service(exe, "--shop", path, "--threads", "2", log=False)
        stop = threading.Event()
        lock = threading.Lock()
        tally = {"answers": 0, "A": 0, "B": 0, "batches": 0, "batch A": 0, "batch B": 0}
        wrong = []

        def classify(body, indices):
            """Which list answered all of `indices` with `body`: "A", "B" or None."""
            for name in ("A", "B"):
                if body == b"".join(answers[name][i] + b"\n" for i in indices):
                    return name
            return None

        def describe(body, indices):
            """Whose answer each line of `body` is."""
            got = body.split(b"\n")[:-1]
            if len(got) != len(indices):
                return f"{len(got)} lines for {len(indices)}: {body[:300]!r}"
            whose = ["A" if line == answers["A"][i] else "B" if line == answers["B"][i] else "?"
                     for line, i in zip(got, indices)]
            return "lines of list " + "".join(whose)

        def client(number, batches):
            crng = random.Random(number)
            conn = service.connect()
            try:
                while not stop.is_set():
                    if batches:
                        start = crng.randrange(len(lines))
                        indices = [(start + k) % len(lines) for k in range(crng.randint(2, 60))]
                        body = b"".join(lines[i] + b"\n" for i in indices)
                        status, _, got = conn.request("POST", "/quotes", body)
                    else:
                        indices = [crng.randrange(len(lines))]
                        status, _, got = conn.request("POST", "/quote", lines[indices[0]])
                    name = classify(got, indices) if status == 200 else None
                    with lock:
                        tally["answers"] += len(indices)
                        if batches:
                            tally["batches"] += 1
                        if name is None:
                            wrong.append(f"{status} for lines {indices[:5]}...: " +
                                         describe(got, indices))
                        else:
                            tally[("batch " if batches else "") + name] += 1
            except (OSError, EOFError) as error:
                with lock:
                    wrong.append(f"client {number} lost its connection: {error!r}")
            finally:
                conn.close()

        threads = [threading.Thread(target=client, args=(n, n % 2 == 1)) for n in range(4)]
        try:
            for thread in threads:
                thread.start()
            current = "A"
            for flip in range(1, flips + 1):
                current = "B" if current == "A" else "A"
                write_file(path, SHOP_A if current == "A" else SHOP_B,
                           "rename" if flip % 3 else "in place")
                service.process.send_signal(signal.SIGHUP)
                if not service.wait_for_log(r"^framecalc-quote: shop settings reloaded", flip):
                    break
                # Let the clients ask the new list something before the next flip.
                with lock:
                    seen = tally["answers"]
                deadline = time.monotonic() + WAIT
                while time.monotonic() < deadline and not wrong:
                    with lock:
                        if tally["answers"] >= seen + 40:
                            break
                    time.sleep(0.001)
            reloaded = sum(1 for line in service.lines if "shop settings reloaded" in line)
        finally:
            stop.set()
            for thread in threads:
                thread.join(WAIT)
            status = service.stop()
        checks.check(reloaded == flips, f"{reloaded} of {flips} reloads under load")
        checks.check(not wrong, f"under {flips} reloads, {tally['answers']} answers checked: each "
                     f"is wholly list A's or B's, none lost ({len(wrong)} wrong)",
                     "\n  ".join(wrong[:5]))
        checks.check(min(tally["A"], tally["B"], tally["batch A"], tally["batch B"]) > 0,
                     f"both lists answered: /quote {tally['A']} A, {tally['B']} B; /quotes "
                     f"{tally['batch A']} A, {tally['batch B']} B batches", tally)
        checks.check(status == 0, "the service exits 0 on SIGTERM after the reloads")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


OFFER_DAY = "2028-02-29"  # a day the machine is not on
HTML = "text/html; charset=utf-8"


def offer_by_command_line(exe, body, shop, document="json"):
    """What --offer makes of `body` on the fixed day."""
    return subprocess.run([exe, "--offer", "--format", document, "--decimal-separator", ",",
                           "--shop", shop], input=body, capture_output=True, timeout=WAIT,
                          env=dict(os.environ, FRAMECALC_TODAY=OFFER_DAY), check=False)


def random_basket(rng):
    """1 to 50 requests the engine takes."""
    basket = []
    while len(basket) < rng.randrange(1, 51):
        request = quote_reference.random_request(rng)
        if int(request.get("QuantityText", "1")) >= 1 and int(request.get("FramesText", "1")) in \
                range(1, 51) and all(int(request.get(key, "100")) >= 50
                                     for key in ("WidthText", "HeightText")):
            basket.append(request)
    return basket


def group_offer(checks, exe, quotes):
    folder = tempfile.mkdtemp(prefix="framecalc-offer-")
    shop = os.path.join(folder, "shop.toml")
    with open(shop, "w", encoding="utf-8") as f:
        f.write(quote_reference.CONTACTS + '\n[offer]\nvalid_days = 14\nvat = 22\n'
                'legal_name = "ООО «Север»"\ninn = "7701234567"\n')
    env = dict(os.environ, FRAMECALC_TODAY=OFFER_DAY)
    service = Service(exe, "--shop", shop, env=env)
    rng = random.Random(29)
    try:
        conn = service.connect()
        wrong, numbers = [], set()
        for i in range(40):
            body = encode({"Lines": random_basket(rng), "Customer": {"Name": "Анна " + str(i)}})
            status, headers, answer = conn.request("POST", "/offer", body)
            run = offer_by_command_line(exe, body, shop)
            if status != 200 or headers.get("content-type") != JSON or run.returncode != 0:
                wrong.append(f"{status} {headers.get('content-type')} {answer[:200]!r}, "
                             f"--offer exit {run.returncode} {run.stderr[:200]!r}")
                continue
            served, made = json.loads(answer), json.loads(run.stdout)
            numbers.add(served.pop("Number"))
            made.pop("Number")
            if served != made or not answer.endswith(b"}\n") or answer.count(b"\n") != 1:
                wrong.append(f"basket {i}: differs from --offer")
        checks.check(not wrong, "POST /offer: 40 random baskets, each the offer --offer makes of "
                     "it, the number aside", "\n  ".join(wrong[:3]))
        checks.check(len(numbers) == 40 and all(re.fullmatch(r"20280229-[0-9A-HJKMNP-TV-Z]{6}", n)
                                                for n in numbers),
                     "every offer its own number, of the fixed day", sorted(numbers)[:5])

        body = encode({"Lines": random_basket(rng)})
        status, headers, page = conn.request("POST", "/offer", body, [("Accept", "text/html")])
        made = offer_by_command_line(exe, body, shop, "html").stdout
        number = re.search(rb"20280229-[0-9A-HJKMNP-TV-Z]{6}", page)
        same = number is not None and re.sub(rb"20280229-[0-9A-HJKMNP-TV-Z]{6}", b"N", page) == \
            re.sub(rb"20280229-[0-9A-HJKMNP-TV-Z]{6}", b"N", made)
        checks.check(status == 200 and headers.get("content-type") == HTML and
                     page.startswith(b"<!DOCTYPE html>") and same,
                     "Accept: text/html gives the HTML document, as --offer --format html makes "
                     "it but for the number", (status, headers, page[:200]))
        browser = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"
        status, headers, _ = conn.request("POST", "/offer", body, [("Accept", browser)])
        checks.check(status == 200 and headers.get("content-type") == HTML,
                     "a browser's Accept gets the HTML document", (status, headers))
        status, headers, pdf = conn.request("POST", "/offer", body, [("Accept", "application/pdf")])
        path = os.path.join(folder, "offer.pdf")
        with open(path, "wb") as f:
            f.write(pdf)
        qpdf = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True,
                              check=False) if shutil.which("qpdf") else None
        checks.check(status == 200 and headers.get("content-type") == "application/pdf" and
                     pdf.startswith(b"%PDF-") and (qpdf is None or qpdf.returncode == 0),
                     "Accept: application/pdf gives a PDF that qpdf --check passes",
                     (status, headers, pdf[:40], qpdf and qpdf.stdout[-300:]))
        status, headers, answer = conn.request("POST", "/offer", body, [("Accept", "image/png")])
        checks.check(status == 406 and headers.get("content-type") == JSON and
                     json.loads(answer).get("error"),
                     "an Accept that takes no document of an offer gets 406", (status, answer))

        # Refusals: 422 naming the line, the same words as --offer's, and the
        # connection goes on.
        refused = [
            ({"Lines": [{"tab": "frame"}, {"tab": "pocket"}, {"tab": "torn", "FramesText": "51"}]}, 3),
            ({"Lines": [{"tab": "frame"}, {"tab": "frame", "Colour": "red"}]}, 2),
            ({"Lines": []}, 0),
            ({"Lines": [{"tab": "frame"}] * 1001}, 0),
            ({"Lines": [{"tab": "frame"}], "Customer": {"Phone": 79000000000}}, 0),
        ]
        bad = []
        for request, line in refused:
            body = encode(request)
            status, headers, answer = conn.request("POST", "/offer", body)
            run = offer_by_command_line(exe, body, shop)
            said = json.loads(answer) if status == 422 else {}
            want = run.stderr.decode().removeprefix("framecalc-quote: ").removesuffix("\n")
            if status != 422 or headers.get("content-type") != JSON or said.get("error") != want \
                    or said.get("Line", 0) != line or run.returncode != 1:
                bad.append(f"{str(request)[:80]}: {status} {answer[:200]!r}; --offer: "
                           f"{run.returncode} {want!r}")
        checks.check(not bad, "refused offers: 422 with the words --offer gives and the line at "
                     "fault, on a connection that goes on", "\n  ".join(bad))
        status, headers, _ = conn.request("GET", "/offer")
        checks.check(status == 405 and headers.get("allow") == "POST", "GET /offer: 405, POST",
                     (status, headers))
        conn.close()

        # A customer field of 10 MB: beyond --max-body, 413; taken in, refused
        # by its length.
        huge = encode({"Lines": [{"tab": "frame"}], "Customer": {"Comment": "x" * (10 * MIB)}})
        conn = service.connect()
        status, headers, answer = conn.request("POST", "/offer", huge)
        checks.check(status == 413 and json.loads(answer).get("error"),
                     "a 10 MB offer over --max-body (1 MiB) gets 413", (status, answer[:200]))
        conn.close()
        lines = random_lines(50, 7)
        compare_one_by_one(checks, service, lines, jsonl_answers(exe, lines, ",", shop),
                           "requests after a 10 MB offer")
    finally:
        service.stop()
    roomy = Service(exe, "--shop", shop, "--max-body", str(16 * MIB), env=env)
    try:
        conn = roomy.connect()
        status, headers, answer = conn.request("POST", "/offer", huge)
        checks.check(status == 422 and json.loads(answer).get("error") ==
                     "поле «Customer.Comment» длиннее 4096 байт" and "Line" not in json.loads(answer),
                     "with --max-body 16 MiB the 10 MB field is refused by its length, 422",
                     (status, answer[:300]))
        body = encode({"Lines": [{"tab": "frame"}]})
        status, _, answer = conn.request("POST", "/offer", body)
        checks.check(status == 200 and json.loads(answer)["Lines"][0]["Quantity"] == 1,
                     "and the next offer on the connection is made", (status, answer[:200]))
        conn.close()
    finally:
        roomy.stop()
        shutil.rmtree(folder, ignore_errors=True)

ORDER_SHOP = quote_reference.CONTACTS + (
    '\n[orders]\nurl = "https://shop.example/orders"\nmail_from = "framecalc@shop.example"\n'
    'database = "{database}"\nper_client = 5\ntrusted_proxy = "127.0.0.1"\n'
    'allowed_origin = "https://shop.example"\n{more}')


def order_body(name="Анна", website="", **customer):
    return encode({"Lines": [{"tab": "frame", "WidthText": "400", "HeightText": "300",
                              "QuantityText": "3"}],
                   "Customer": {"Name": name, "Phone": "+7 900 000-00-00", **customer},
                   "Website": website})


def post_from(port, body, source="127.0.0.1", headers=()):
    """POST /orders over a connection from the loopback address `source`."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.settimeout(WAIT)
    sock.bind((source, 0))
    sock.connect(("127.0.0.1", port))
    conn = Connection.__new__(Connection)
    conn.sock, conn.pending = sock, b""
    try:
        return conn.request("POST", "/orders", body, headers)
    finally:
        conn.close()


def stored_orders(database):
    with sqlite3.connect(f"file:{database}?mode=ro", uri=True) as db:
        return db.execute("SELECT number, client_address, customer_name, total FROM orders "
                          "ORDER BY id").fetchall()


def group_orders(checks, exe, quotes):
    folder = tempfile.mkdtemp(prefix="framecalc-orders-")
    database = os.path.join(folder, "orders.sqlite")
    shop = os.path.join(folder, "shop.toml")
    _write(shop, ORDER_SHOP.format(database=database, more=""))
    service = Service(exe, "--shop", shop)
    try:
        status, headers, answer = post_from(service.port, order_body(), "127.0.0.2")
        said = json.loads(answer) if status == 202 else {}
        rows = stored_orders(database)
        checks.check(status == 202 and headers.get("content-type") == JSON and
                     said.get("Number") == said.get("Offer", {}).get("Number") and
                     said["Offer"]["Customer"]["Name"] == "Анна" and
                     rows == [(said["Number"], "127.0.0.2", "Анна", said["Offer"]["Total"])],
                     "POST /orders: 202 with the number and the offer, the order in the database "
                     "with the peer's address", (status, answer[:300], rows))
        # The peer 127.0.0.2 is no trusted proxy: the hops it writes are its own words.
        answers = [post_from(service.port, order_body(), "127.0.0.2",
                             [("X-Forwarded-For", f"198.51.100.{i}")])[:2] for i in range(5)]
        checks.check([a[0] for a in answers] == [202] * 4 + [429] and
                     0 < int(answers[-1][1].get("retry-after", "0")) <= 600,
                     "the sixth order of a peer in ten minutes is 429 with Retry-After, whatever "
                     "X-Forwarded-For an untrusted peer sends", answers)
        # From the trusted proxy, its last hop is the client.
        answers = [post_from(service.port, order_body(), "127.0.0.1",
                             [("X-Forwarded-For", "10.9.9.9, 203.0.113.1")])[0] for i in range(6)]
        rows = stored_orders(database)
        checks.check(answers == [202] * 5 + [429] and
                     sum(1 for row in rows if row[1] == "203.0.113.1") == 5,
                     "through the trusted proxy the client is the last X-Forwarded-For hop",
                     (answers, rows[-6:]))
        before = len(rows)
        status, _, answer = post_from(service.port, order_body(website="http://spam.example"),
                                      "127.0.0.1", [("X-Forwarded-For", "203.0.113.2")])
        said = json.loads(answer) if status == 202 else {}
        checks.check(status == 202 and re.fullmatch(r"\d{8}-[0-9A-HJKMNP-TV-Z]{6}",
                                                     said.get("Number", "")) and
                     len(stored_orders(database)) == before,
                     "the hidden field filled: 202 with a number, nothing stored", (status, answer))
        cases = [
            ("POST", "https://evil.example", 403, None),
            ("POST", "https://shop.example", 202, "https://shop.example"),
            ("OPTIONS", "https://shop.example", 204, "https://shop.example"),
            ("OPTIONS", "https://evil.example", 403, None),
        ]
        wrong = []
        for i, (method, origin, want, allow) in enumerate(cases):
            conn = service.connect()
            head = [("Origin", origin), ("X-Forwarded-For", f"203.0.113.{10 + i}")]
            if method == "OPTIONS":
                head += [("Access-Control-Request-Method", "POST"),
                         ("Access-Control-Request-Headers", "content-type")]
            status, headers, answer = conn.request(method, "/orders", order_body()
                                                   if method == "POST" else b"", head)
            conn.close()
            if status != want or headers.get("access-control-allow-origin") != allow or (
                    want == 204 and (headers.get("access-control-allow-methods") != "POST" or
                                     "content-type" not in headers.get(
                                         "access-control-allow-headers", "").lower() or
                                     "access-control-max-age" not in headers)):
                wrong.append((method, origin, status, headers))
        checks.check(not wrong and len(stored_orders(database)) == before + 1,
                     "cross-origin posts only from allowed_origin, its preflight answered, "
                     "another's refused", wrong)

        # The service's body limit holds for orders too.
        huge = order_body(Comment="x" * (2 * MIB))
        status, _, answer = post_from(service.port, huge, "127.0.0.1",
                                      [("X-Forwarded-For", "203.0.113.30")])
        checks.check(status == 413 and len(stored_orders(database)) == before + 1,
                     "an order over --max-body gets 413, nothing stored", (status, answer[:200]))

        # 200 clients at once (each its own address through the proxy).
        results = [None] * 200

        def one(i):
            try:
                results[i] = post_from(service.port, order_body(name=f"Клиент {i}"), "127.0.0.1",
                                       [("X-Forwarded-For", f"10.1.{i // 250}.{i % 250}")])
            except OSError as error:
                results[i] = (0, {}, str(error).encode())

        threads = [threading.Thread(target=one, args=(i,)) for i in range(200)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        numbers = {json.loads(r[2])["Number"] for r in results if r[0] == 202}
        rows = [row for row in stored_orders(database) if row[2].startswith("Клиент")]
        checks.check(all(r[0] == 202 for r in results) and len(numbers) == 200 and
                     {row[0] for row in rows} == numbers and len(rows) == 200,
                     "200 clients at once: 200 orders stored, 200 distinct numbers",
                     ([r[:1] for r in results if r[0] != 202][:5], len(numbers), len(rows)))
    finally:
        service.stop()

    # Refused at the start, naming the file: a password file others may
    # read, a database that cannot be made.
    secret = os.path.join(folder, "smtp-password")
    _write(secret, "s3cret-Passw0rd\n")
    os.chmod(secret, 0o644)
    for what, more, named in [
            ("a world-readable password file", f'smtp_password_file = "{secret}"\n', secret),
            ("a database in a folder that is a file", "", shop + "/orders.sqlite")]:
        _write(shop, ORDER_SHOP.format(database=database if more else shop + "/orders.sqlite",
                                       more=more))
        run = subprocess.run([exe, "--serve", "127.0.0.1:0", "--shop", shop],
                             capture_output=True, timeout=WAIT, check=False)
        err = run.stderr.decode(errors="replace")
        checks.check(run.returncode == 4 and named in err and "s3cret" not in err,
                     f"{what}: the service does not start, exit 4 naming it", (run.returncode, err))
    os.chmod(secret, 0o600)
    _write(shop, ORDER_SHOP.format(database=database, more=f'smtp_password_file = "{secret}"\n'))
    run = subprocess.run([exe, "--settings", "--shop", shop], capture_output=True, timeout=WAIT,
                         check=False)
    checks.check(run.returncode == 0 and b"s3cret" not in run.stdout and
                 json.loads(run.stdout)["Orders"]["SmtpPasswordFile"] == secret and
                 json.loads(run.stdout)["OrdersUrl"] == "https://shop.example/orders",
                 "--settings names the password file, never the password, and the page's "
                 "OrdersUrl (a settings.json written from it)", run.stdout[-400:])
    service = Service(exe, "--shop", shop)
    try:
        conn = service.connect()
        status, _, answer = conn.request("GET", "/settings")
        said = json.loads(answer)
        # A reload: per_client follows it at once, another database waits
        # for the next start, and says so.
        _write(shop, ORDER_SHOP.format(database=database + ".other", more="").replace(
            "per_client = 5", "per_client = 1"))
        service.process.send_signal(signal.SIGHUP)
        logged = service.wait_for_log(r"take effect at the next start")
        answers = [post_from(service.port, order_body(), "127.0.0.1",
                             [("X-Forwarded-For", "203.0.113.50")])[0] for _ in range(2)]
        checks.check(logged and answers == [202, 429] and
                     not os.path.exists(database + ".other") and
                     sum(1 for row in stored_orders(database) if row[1] == "203.0.113.50") == 1,
                     "SIGHUP: per_client follows the reload, a new database is logged as taken "
                     "at the next start and the orders stay in the one opened",
                     (logged, answers, service.lines[-3:]))
        checks.check(status == 200 and said.get("OrdersUrl") == "https://shop.example/orders" and
                     "Orders" not in said and b"s3cret" not in answer and
                     b"smtp-password" not in answer,
                     "GET /settings gives the page OrdersUrl alone", answer[-300:])
        conn.close()
    finally:
        service.stop()
    shutil.rmtree(folder, ignore_errors=True)
    orders_on_a_full_disk(checks, exe)


def orders_on_a_full_disk(checks, exe):
    """A small tmpfs of the service's own (a mount namespace: root only)
    as its state folder, filled: 503, the database intact, quotes served."""
    if subprocess.run(["unshare", "--mount", "--propagation", "private", "true"],
                      capture_output=True, check=False).returncode != 0:
        print("skip: no mount namespace here (unshare refused: not root?)")
        return
    folder = tempfile.mkdtemp(prefix="framecalc-orders-disk-")
    state = os.path.join(folder, "state")
    os.mkdir(state)
    database = os.path.join(state, "orders.sqlite")
    shop = os.path.join(folder, "shop.toml")
    _write(shop, ORDER_SHOP.format(database=database, more=""))
    wrapper = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
               f'mount -t tmpfs -o size=256k tmpfs "{state}" && exec "$@"', "sh"]
    service = Service(exe, "--shop", shop, wrapper=wrapper)
    try:
        # The service's own view of the folder, in its mount namespace.
        inside = f"/proc/{service.process.pid}/root{state}"
        first = post_from(service.port, order_body(), "127.0.0.1")
        filler = os.open(os.path.join(inside, "filler"), os.O_WRONLY | os.O_CREAT, 0o600)
        for size in (4096, 512, 1):
            try:
                while True:
                    os.write(filler, b"x" * size)
            except OSError:
                pass
        os.close(filler)
        statuses = [post_from(service.port, order_body(Comment="x" * 3000), "127.0.0.1",
                              [("X-Forwarded-For", f"10.2.0.{i}")]) for i in range(3)]
        conn = service.connect()
        quote = conn.request("POST", "/quote", encode({"tab": "frame"}))
        conn.close()
        # Room again for the reader's own shared memory file.
        os.remove(os.path.join(inside, "filler"))
        # SQLite follows /proc/PID/root to this namespace's own folder: the
        # check runs in the service's.
        probe = subprocess.run(
            ["nsenter", "--mount", "--target", str(service.process.pid), sys.executable, "-c",
             "import sqlite3, sys; db = sqlite3.connect(sys.argv[1]); "
             "print(db.execute('PRAGMA integrity_check').fetchone()[0], "
             "db.execute('SELECT count(*) FROM orders').fetchone()[0])", database],
            capture_output=True, text=True, timeout=WAIT, check=False)
        integrity, _, count = probe.stdout.strip().partition(" ")
        integrity = [(integrity,)]
        count = int(count) if count.isdigit() else probe.stderr
        checks.check(first[0] == 202 and [s[0] for s in statuses] == [503] * 3 and
                     all(json.loads(s[2]).get("error") for s in statuses) and
                     integrity == [("ok",)] and count == 1 and quote[0] == 200 and
                     service.wait_for_log(r"order not stored"),
                     "a full disk: 503 and a log line, the database intact with the order before, "
                     "quotes still answered",
                     (first[:1], [s[:1] for s in statuses], integrity, count, quote[:1]))
    finally:
        service.stop()
        shutil.rmtree(folder, ignore_errors=True)


# The widget's files for --web, with bytes of their own kind where the
# kind matters (the module's magic number), each precompressed as the
# package makes them.
WEB_FILES = {
    "index.html": ("text/html; charset=utf-8", "no-cache",
                   "<!doctype html><title>Расчёт</title>".encode() * 200),
    "widget.js": ("text/javascript; charset=utf-8", "max-age=300", b"export const a = 1;\n" * 500),
    "widget.css": ("text/css; charset=utf-8", "max-age=300", b"body { margin: 0 }\n" * 300),
    "engine.mjs": ("text/javascript; charset=utf-8", "max-age=300", b"export default 1;\n" * 300),
    "framecalc-engine.mjs": ("text/javascript; charset=utf-8", "max-age=300",
                             b"var createFramecalcEngine;\n" * 300),
    "framecalc-engine.wasm": ("application/wasm", "max-age=300",
                              b"\0asm\1\0\0\0" + bytes(range(256)) * 1800),
    "framecalc-quotes.mjs": ("text/javascript; charset=utf-8", "max-age=300",
                             b"var createFramecalcQuotes;\n" * 300),
    "framecalc-quotes.wasm": ("application/wasm", "max-age=300",
                              b"\0asm\1\0\0\0" + bytes(range(255, -1, -1)) * 1300),
    "THIRD-PARTY-NOTICES.txt": ("text/plain; charset=utf-8", "max-age=300",
                                "Лицензии\n".encode() * 1000),
}


def web_folder():
    """A --web folder of WEB_FILES with their .br and .gz, and the traps a
    hostile client would look for: links out, a FIFO, a subfolder."""
    folder = tempfile.mkdtemp(prefix="framecalc-web-")
    for name, (_, _, data) in WEB_FILES.items():
        path = os.path.join(folder, name)
        with open(path, "wb") as out:
            out.write(data)
        subprocess.run(["brotli", "-k", "-q", "11", path], check=True)
        subprocess.run(["gzip", "-9nk", path], check=True)
    os.symlink("/etc/passwd", os.path.join(folder, "passwd.txt"))
    os.symlink("/etc", os.path.join(folder, "etc.js"))
    os.symlink(os.path.join(folder, "widget.js"), os.path.join(folder, "again.js"))
    os.mkfifo(os.path.join(folder, "pipe.js"))
    os.mkdir(os.path.join(folder, "sub"))
    with open(os.path.join(folder, "sub", "index.html"), "wb") as out:
        out.write(b"in a subfolder")
    with open(os.path.join(folder, ".secret.txt"), "wb") as out:
        out.write(b"a dot file")
    with open(os.path.join(folder, "settings.json"), "wb") as out:
        out.write(b'{"not":"the settings in effect"}')
    return folder


def decoded(encoding, body):
    if encoding == "gzip":
        import gzip
        return gzip.decompress(body)
    if encoding == "br":
        return subprocess.run(["brotli", "-d", "-c"], input=body, capture_output=True,
                              check=True).stdout
    return body


# Accept-Encoding of a GET /settings.json, and the coding it gets: the
# files' weighing.
SETTINGS_CODINGS = [
    (None, ""), ("", ""), ("identity", ""), ("gzip", "gzip"), ("x-gzip", "gzip"), ("br", "br"),
    ("BR", "br"), ("gzip, deflate, br", "br"), ("gzip, deflate, br, zstd", "br"), ("*", "br"),
    ("br;q=0.5, gzip", "gzip"), ("br;q=0", ""), ("br;q=0, gzip;q=0", ""), ("*;q=0, identity", ""),
    ("gzip;q=0.5, identity;q=0.9", ""), ("deflate", ""), ("br;q=0.8, *;q=0.9", "gzip"),
]


def settings_json_codings(checks, conn, settings, when):
    """GET and HEAD /settings.json under each of SETTINGS_CODINGS: the
    settings byte for byte once decoded, smaller in a coding, each coding its
    own tag, each revalidated by its own tag alone. The tags by coding."""
    tags = {}
    for accept, want in SETTINGS_CODINGS:
        headers = [] if accept is None else [("Accept-Encoding", accept)]
        status, head, body = conn.request("GET", "/settings.json", headers=headers)
        got = head.get("content-encoding", "")
        try:
            plain = decoded(got, body)
        except (OSError, EOFError, subprocess.CalledProcessError) as error:
            plain = error
        checks.check(status == 200 and got == want and plain == settings and
                     (want == "" or len(body) < len(settings)) and
                     head.get("content-type") == JSON and head.get("cache-control") == "no-cache" and
                     head.get("vary") == "Accept-Encoding" and
                     re.fullmatch(r'"[^"]+"', head.get("etag", "")) is not None and
                     tags.setdefault(want, head.get("etag")) == head.get("etag"),
                     f"GET /settings.json{when} with Accept-Encoding {accept}: coding "
                     f"{want or 'none'}, the settings once decoded ({len(body)} of "
                     f"{len(settings)} bytes)", (status, head, body[:60]))
        conn.send(b"HEAD /settings.json HTTP/1.1\r\nHost: shop\r\n" +
                  b"".join(f"{k}: {v}\r\n".encode() for k, v in headers) + b"\r\n")
        hstatus, hhead, hbody = conn.response(to_head=True)
        checks.check(hstatus == 200 and hbody == b"" and
                     all(hhead.get(k) == head.get(k) for k in
                         ["content-length", "content-encoding", "content-type", "etag", "vary",
                          "cache-control"]),
                     f"HEAD /settings.json{when} ({accept}): the GET's headers, no body",
                     (hstatus, hhead))
    checks.check(len(set(tags.values())) == len(tags) == 3,
                 f"settings.json{when}: each coding its own tag", tags)
    # A tag revalidates its own coding only.
    for accept, coding in [("br", "br"), ("gzip", "gzip"), ("identity", "")]:
        for held, tag in tags.items():
            conn.send(f"GET /settings.json HTTP/1.1\r\nHost: shop\r\nAccept-Encoding: {accept}\r\n"
                      f"If-None-Match: {tag}\r\n\r\n".encode())
            status, head = conn.response(to_head=True)[:2]
            expected = 304 if held == coding else 200
            if status == 200:
                length = int(head.get("content-length", "0"))
                while len(conn.pending) < length:
                    conn._more()
                conn.pending = conn.pending[length:]
            checks.check(status == expected and head.get("vary") == "Accept-Encoding" and
                         head.get("etag") == tags.get(coding) and
                         (status == 200 or "content-length" not in head),
                         f"settings.json{when}: the {held or 'identity'} tag with Accept-Encoding "
                         f"{accept} gets {expected}", (status, head))
    return tags


# Targets sent as they are, byte for byte: every way out of the folder, or
# to what it holds that is no file of the widget's. 404, or 400 where the
# HTTP parser refuses the request line itself (a raw NUL or blank).
HOSTILE_TARGETS = [
    b"/../../../../etc/passwd", b"/..", b"/.", b"/%2e%2e/%2e%2e/etc/passwd",
    b"/%2E%2E%2F%2E%2E%2Fetc%2Fpasswd", b"/%252e%252e%252fetc%252fpasswd", b"/..%2f..%2fetc%2fpasswd",
    b"/%2fetc%2fpasswd", b"//etc/passwd", b"/etc/passwd", b"/./widget.js", b"/widget.js/",
    b"/widget.js/..", b"/widget%2ejs", b"/widget.js%00.html", b"/..\\..\\etc\\passwd",
    b"/sub\\index.html", b"/sub/index.html", b"/sub%2findex.html", b"/sub", b"/sub/",
    b"/passwd.txt", b"/etc.js/passwd", b"/etc.js", b"/again.js", b"/pipe.js", b"/.secret.txt",
    b"/widget.js.br", b"/widget.js.gz", b"/" + b"a" * 4000 + b".js", b"/" + b"../" * 1000 + b"etc/passwd",
    b"/index.html/../../etc/passwd", b"/%c0%ae%c0%ae/etc/passwd", b"/\xc0\xae\xc0\xae/etc/passwd",
    b"widget.js", b"http://shop/../etc/passwd", b"/proc/self/environ", b"/widget.js\0.html",
]


def group_web(checks, exe, quotes):
    folder = web_folder()
    shop_dir = tempfile.mkdtemp(prefix="framecalc-web-shop-")
    shop = os.path.join(shop_dir, "shop.toml")
    write_file(shop, SHOP_A)
    service = Service(exe, "--shop", shop, "--web", folder)
    try:
        conn = service.connect()
        # Every file, as is and in each coding its client takes, on one
        # kept-alive connection.
        for name, (ctype, cache, data) in WEB_FILES.items():
            target = "/" + name
            for accept, want in [(None, ""), ("gzip", "gzip"), ("br", "br"),
                                 ("gzip, deflate, br", "br"), ("br;q=0.5, gzip", "gzip"),
                                 ("br;q=0, gzip;q=0", "")]:
                headers = [] if accept is None else [("Accept-Encoding", accept)]
                status, head, body = conn.request("GET", target, headers=headers)
                got = head.get("content-encoding", "")
                checks.check(status == 200 and head.get("content-type") == ctype and got == want and
                             head.get("cache-control") == cache and
                             head.get("vary") == "Accept-Encoding" and
                             re.fullmatch(r'"[^"]+"', head.get("etag", "")) is not None and
                             decoded(got, body) == data,
                             f"GET {target} with Accept-Encoding {accept}: {ctype}, "
                             f"coding {want or 'none'}, {cache}, the file's bytes",
                             (status, head, len(body)))
                conn.send(f"HEAD {target} HTTP/1.1\r\nHost: shop\r\n".encode() +
                          b"".join(f"{k}: {v}\r\n".encode() for k, v in headers) + b"\r\n")
                hstatus, hhead, hbody = conn.response(to_head=True)
                checks.check(hstatus == 200 and hhead.get("content-length") == str(len(body)) and
                             hhead.get("etag") == head.get("etag") and hbody == b"",
                             f"HEAD {target} ({accept}): the same length and tag, no body",
                             (hstatus, hhead))
        status, head, body = conn.request("GET", "/")
        checks.check(status == 200 and body == WEB_FILES["index.html"][2],
                     "GET / is index.html", (status, head))
        # Tags: one per representation; If-None-Match gets a 304 with no
        # body, and the connection goes on.
        tags = {}
        for accept in ["", "gzip", "br"]:
            tags[accept] = conn.request("GET", "/framecalc-engine.wasm",
                                        headers=[("Accept-Encoding", accept)])[1]["etag"]
        checks.check(len(set(tags.values())) == 3, "each coding of a file has its own tag", tags)
        for accept, tag, want in [("br", tags["br"], 304), ("gzip, br", tags["br"], 304),
                                  ("gzip", tags["br"], 200), ("", tags["br"], 200),
                                  ("br", '"a", ' + tags["br"], 304), ("br", "W/" + tags["br"], 304),
                                  ("br", "*", 304), ("br", '"other"', 200)]:
            conn.send(f"GET /framecalc-engine.wasm HTTP/1.1\r\nHost: shop\r\nAccept-Encoding: {accept}\r\n"
                      f"If-None-Match: {tag}\r\n\r\n".encode())
            status, head, body = conn.response(to_head=True)
            if status == 304:
                checks.check(body == b"" and "content-length" not in head and head.get("etag") and
                             head.get("cache-control") == "max-age=300" and
                             head.get("vary") == "Accept-Encoding",
                             f"If-None-Match {tag[:40]} ({accept}): 304 with tag, lifetime, Vary, "
                             "no body or length", head)
            else:
                length = int(head.get("content-length", "0"))
                while len(conn.pending) < length:
                    conn._more()
                conn.pending = conn.pending[length:]
            checks.check(status == want, f"If-None-Match {tag[:40]} with Accept-Encoding '{accept}' "
                         f"gets {want}", status)
        status, _, body = conn.request("GET", "/health")
        checks.check(status == 200, "and the connection goes on after the 304s", status)
        # settings.json: the settings in effect (as GET /settings), never the
        # file in the folder, and after a reload the new ones.
        status, head, body = conn.request("GET", "/settings.json")
        settings = conn.request("GET", "/settings")[2]
        checks.check(status == 200 and body == settings and head.get("cache-control") == "no-cache" and
                     head.get("content-type") == JSON and b"shop-a" in body,
                     "GET /settings.json is the settings in effect, revalidated each time",
                     (status, head, body[:200]))
        tag = head.get("etag", "")
        conn.send(f"GET /settings.json HTTP/1.1\r\nHost: shop\r\nIf-None-Match: {tag}\r\n\r\n".encode())
        status, head, body = conn.response(to_head=True)
        checks.check(status == 304 and body == b"", "settings.json unchanged: 304", (status, head))
        # The same settings compressed as the client's Accept-Encoding
        # weighs the codings, as for the files; each coding its own tag.
        setting_tags = settings_json_codings(checks, conn, settings, "")
        write_file(shop, SHOP_B)
        service.process.send_signal(signal.SIGHUP)
        checks.check(service.wait_for_log("shop settings reloaded"), "SIGHUP reloads the shop")
        conn.send(f"GET /settings.json HTTP/1.1\r\nHost: shop\r\nIf-None-Match: {tag}\r\n\r\n".encode())
        status, head, body = conn.response()
        checks.check(status == 200 and b"shop-b" in body and head.get("etag") != tag and
                     body == conn.request("GET", "/settings")[2],
                     "after the reload settings.json is the new settings, with a new tag",
                     (status, head, body[:200]))
        # Every coding is of the new settings too, none kept from before.
        new_settings = conn.request("GET", "/settings")[2]
        for coding, old_tag in setting_tags.items():
            status, head, body = conn.request("GET", "/settings.json",
                                              headers=[("Accept-Encoding", coding or "identity"),
                                                       ("If-None-Match", old_tag)])
            checks.check(status == 200 and head.get("content-encoding", "") == coding and
                         head.get("etag") != old_tag and decoded(coding, body) == new_settings,
                         f"after the reload settings.json in coding {coding or 'none'} is the new "
                         "settings, with a new tag", (status, head, len(body)))
        settings_json_codings(checks, conn, new_settings, " after the reload")
        # A file changed in place: sent anew, with a new tag.
        old = conn.request("GET", "/widget.css")[1]["etag"]
        time.sleep(0.01)
        with open(os.path.join(folder, "widget.css"), "wb") as out:
            out.write(b"body { margin: 1px }\n")
        status, head, body = conn.request("GET", "/widget.css", headers=[("If-None-Match", old)])
        checks.check(status == 200 and body == b"body { margin: 1px }\n" and head["etag"] != old,
                     "a file changed in place is sent anew, with a new tag", (status, head, body))
        conn.close()

        # Hostile targets, each on a connection of its own, raw.
        for target in HOSTILE_TARGETS:
            c = service.connect()
            try:
                c.send(b"GET " + target + b" HTTP/1.1\r\nHost: shop\r\nAccept-Encoding: br, gzip\r\n\r\n")
                status, head, body = c.response()
                checks.check((status == 404 or (status == 400 and any(b in target for b in b"\0\\ ")
                                                and status == 400)) and b"root:" not in body and
                             b"subfolder" not in body and b"dot file" not in body,
                             f"GET {target[:60]!r}: {status}, nothing of what it aimed at",
                             (status, head, body[:200]))
            except (EOFError, socket.timeout, ConnectionError) as error:
                checks.check(False, f"GET {target[:60]!r} answered", error)
            finally:
                c.close()
        status, _, body = service.connect().request("GET", "/health")
        checks.check(status == 200, "the service answers after the hostile requests (none hung on "
                     "the FIFO)", status)
        # Clients that ask for the module and read none of it share the one
        # copy the service keeps: each holds no copy of its own.
        if ALLOCATOR_FIGURES:
            size = len(WEB_FILES["framecalc-engine.wasm"][2])
            idle = []
            for _ in range(3):
                c = service.connect()
                c.request("GET", "/framecalc-engine.wasm")
                idle.append(c)
            before = service.peak_memory("VmRSS")
            for _ in range(100):
                c = service.connect()
                c.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
                c.send(b"GET /framecalc-engine.wasm HTTP/1.1\r\nHost: shop\r\n\r\n")
                idle.append(c)
            time.sleep(1)
            grown = service.peak_memory("VmRSS") - before
            checks.check(grown < 100 * size // 4,
                         f"100 clients that read nothing of the module ({size // 1024} KiB) add "
                         f"{grown // 1024} KiB to the service, not a copy each", grown)
            for c in idle:
                c.close()
        for method in ["POST", "PUT", "DELETE"]:
            status, head, _ = service.connect().request(method, "/widget.js")
            checks.check(status == 405 and head.get("allow") == "GET, HEAD",
                         f"{method} /widget.js: 405, GET and HEAD allowed", (status, head))
    finally:
        service.stop()
    # Without --web: nothing of the widget's, as before.
    plain = Service(exe, "--shop", shop)
    try:
        for target in ["/", "/index.html", "/settings.json"]:
            status, _, _ = plain.connect().request("GET", target)
            checks.check(status == 404, f"without --web, GET {target} is 404", status)
    finally:
        plain.stop()
    run = subprocess.run([exe, "--serve", "127.0.0.1:0", "--web", os.path.join(folder, "nowhere")],
                         capture_output=True, timeout=WAIT, check=False)
    checks.check(run.returncode == 2 and b"nowhere" in run.stderr,
                 "--web with a folder that is not there: exit 2 naming it", (run.returncode, run.stderr))
    shutil.rmtree(folder, ignore_errors=True)
    shutil.rmtree(shop_dir, ignore_errors=True)


GROUPS = {"answers": group_answers, "malformed": group_malformed, "slow": group_slow,
          "connections": group_connections, "idlers": group_idlers, "log": group_log, "shutdown": group_shutdown,
          "shop": group_shop, "reload": group_reload, "offer": group_offer,
          "orders": group_orders, "web": group_web}


def main():
    exe, quotes, group = sys.argv[1], sys.argv[2], sys.argv[3]
    checks = Checks()
    GROUPS[group](checks, exe, quotes)
    print(f"{group}: {checks.count - checks.failures} passed, {checks.failures} failed")
    return 1 if checks.failures or checks.count == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
