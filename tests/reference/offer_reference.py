#!/usr/bin/env python3
"""The offers' numbers against an exact reference: random baskets of 1 to 50
lines, each basket with a random price list and random offer terms, through
`framecalc-quote --offer --shop FILE` and through POST /offer of a started
`framecalc-quote --serve --shop FILE`. Every line is priced by
quote_reference.py's model (exact rational arithmetic, apart from the
engine); the reference's own integer arithmetic then gives each LineTotal
(quantity x per-unit price), LineWeight (quantity x the shown weight, in
hundredths), Total, TotalWeight and the tax line (total x rate / (100 +
rate) in kopecks, halves up), or the line the offer must be refused at.
Every one must be exactly the program's.

Usage: offer_reference.py FRAMECALC_QUOTE [BASKETS] [SEED]
"""
import json
import os
import random
import re
import socket
import subprocess
import sys
import tempfile
from decimal import Decimal
from fractions import Fraction as Q

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quote_reference as ref  # noqa: E402

MAX_AMOUNT = 2 ** 53 - 1  # what JavaScript reads exactly
NBSP = "\u00a0"
TODAY = "2027-01-04"
WAIT = 60


def random_rate(rng):
    """A decimal of at most 7 digits before the point and 4 after, as the
    price list takes them, from small to large."""
    places = rng.choice([0, 0, 1, 2, 3, 4])
    roll = rng.random()
    # Now and then the largest a list takes: prices beyond what an offer carries.
    whole = rng.randrange(0, 10) if roll < 0.45 else rng.randrange(0, 1000) if roll < 0.97 \
        else rng.randrange(0, 10 ** 7)
    fraction = rng.randrange(0, 10 ** places) if places else 0
    text = str(whole) + (f".{fraction:0{places}d}" if places else "")
    return text if Q(text) > 0 else "1"


def random_list(rng):
    """Some of the rates changed; the markup at times too."""
    share = rng.choice([0.0, 0.1, 0.5, 1.0])
    return {role: random_rate(rng) for role in ref.BUILT_IN if rng.random() < share}


def random_terms(rng):
    vat = rng.choice([None, "22", "20", "10", "10.5", "60", "0.0001", "99.9999",
                      str(rng.randrange(1, 100)),
                      f"{rng.randrange(0, 100)}.{rng.randrange(1, 10000):04d}"])
    if vat is not None and Q(vat) == 0:
        vat = "1"
    return {"valid_days": rng.choice([1, 14, 30, 365, 3650]), "vat": vat}


def settings_file(folder, name, changes, terms):
    path = os.path.join(folder, name)
    with open(path, "w", encoding="utf-8") as f:
        f.write(ref.CONTACTS)
        f.write(f"\n[offer]\nvalid_days = {terms['valid_days']}\n")
        f.write(f"vat = {terms['vat'] if terms['vat'] is not None else chr(34) + 'none' + chr(34)}\n")
        f.write("\n[prices]\n")
        for role, text in changes.items():
            f.write(f"{role} = {text}\n")
    return path


def random_basket(rng):
    lines = [ref.random_request(rng) for _ in range(rng.randrange(1, 51))]
    # Most baskets the engine takes whole; quote_reference's requests are
    # refused now and then, and those baskets must be refused at that line.
    if rng.random() < 0.8:
        lines = [line for line in lines if _takes(line)] or [{"tab": "frame"}]
    return lines


def _takes(request):
    answer = QUOTES[request["tab"]](dict(DEFAULTS[request["tab"]], **request), ref.rates_of({}))
    return "ValidationMessage" not in answer


QUOTES = {"frame": ref.frame, "pocket": ref.pocket, "torn": ref.torn}
DEFAULTS = {
    "frame": {"WidthText": "300", "HeightText": "200", "QuantityText": "1", "FrameMaterial": "Plastic",
              "FrameBase": "Orgalit", "Steklo": False},
    "pocket": {"WidthText": "300", "HeightText": "200", "QuantityText": "1", "PocketKind": "Flat",
               "PocketMounting": "Tape"},
    "torn": {"FramesText": "5", "QuantityText": "1", "TornFormat": "A4",
             "TornOrientation": "Portrait", "ColourWord": "синяя"},
}


def grouped(n):
    digits = str(n)
    out = ""
    for i, d in enumerate(digits):
        if i and (len(digits) - i) % 3 == 0:
            out += NBSP
        out += d
    return out


def vat_text(total, rate):
    """The tax line, from exact fractions."""
    if rate is None:
        return "Без НДС"
    tax = Q(total) * 100 * Q(rate) / (100 + Q(rate))  # kopecks
    kopecks = tax.numerator // tax.denominator
    if tax - kopecks >= Q(1, 2):
        kopecks += 1
    whole, _, places = rate.partition(".")
    places = places.rstrip("0")
    shown = str(int(whole)) + ("," + places if places else "")
    return (f"В том числе НДС {shown}{NBSP}%: {grouped(kopecks // 100)},{kopecks % 100:02d}"
            f"{NBSP}руб.")


def expected_offer(basket, changes, terms):
    """(refused line or None, the numbers of the offer or None): line 0 is a
    refusal of the whole offer."""
    rates = ref.rates_of(changes)
    lines = []
    total = weight = 0
    for number, request in enumerate(basket, 1):
        full = dict(DEFAULTS[request["tab"]], **request)
        answer = QUOTES[request["tab"]](full, rates)
        if "ValidationMessage" in answer:
            return number, None
        price, shown = answer["BatchPriceText"], answer["WeightText"]
        if not re.fullmatch(r"\d+", price):
            return number, None
        kilograms = re.fullmatch(r"(\d+)(?:,(\d{1,2}))?", shown)
        if not kilograms:
            return number, None
        quantity = int(full["QuantityText"])
        line_total = quantity * int(price)
        line_weight = quantity * (int(kilograms.group(1)) * 100 + int((kilograms.group(2) or "0").ljust(2, "0")))
        if line_total > MAX_AMOUNT or line_weight > MAX_AMOUNT:
            return number, None
        total += line_total
        weight += line_weight
        if total > MAX_AMOUNT or weight > MAX_AMOUNT:
            return 0, None
        lines.append({"Quantity": quantity, "LineTotal": line_total,
                      "LineWeight": Decimal(line_weight) / 100, "BatchPriceText": price,
                      "WeightText": shown})
    return None, {"Lines": lines, "Total": total, "TotalWeight": Decimal(weight) / 100,
                  "VatText": vat_text(total, terms["vat"])}


def hundredths_written(raw, key, count):
    """Every `key` of the raw JSON written with two decimals, as many as expected."""
    return len(re.findall(r'"%s":\d+\.\d\d[,}]' % key, raw)) == count


def compare(got_raw, basket, changes, terms, label, failures):
    refused_at, want = expected_offer(basket, changes, terms)
    status, raw, line = got_raw
    if refused_at is not None:
        if status != "refused" or line != refused_at:
            failures.append(f"{label}: expected a refusal at line {refused_at}, got {status} "
                            f"(line {line}): {raw[:300]}")
        return
    if status != "offer":
        failures.append(f"{label}: expected an offer, got a refusal (line {line}): {raw[:300]}")
        return
    got = json.loads(raw, parse_float=Decimal)
    wrong = []
    for key in ("Total", "TotalWeight", "VatText"):
        if got.get(key) != want[key]:
            wrong.append(f"{key}: {got.get(key)!r}, reference {want[key]!r}")
    if len(got.get("Lines", [])) != len(want["Lines"]):
        wrong.append(f"{len(got.get('Lines', []))} lines for {len(want['Lines'])}")
    for number, (g, w) in enumerate(zip(got.get("Lines", []), want["Lines"]), 1):
        for key, value in w.items():
            if g.get(key) != value:
                wrong.append(f"line {number} {key}: {g.get(key)!r}, reference {value!r}")
    if not hundredths_written(raw, "LineWeight", len(basket)) or \
            not hundredths_written(raw, "TotalWeight", 1):
        wrong.append("a weight not written with two decimals")
    if type(got.get("Total")) is not int or any(type(g.get("LineTotal")) is not int
                                               for g in got.get("Lines", [])):
        wrong.append("a total that is no JSON integer")
    if wrong:
        failures.append(f"{label}: " + "; ".join(wrong[:6]))


def by_command_line(exe, shop, basket):
    run = subprocess.run([exe, "--offer", "--shop", shop, "--decimal-separator", ","],
                         input=json.dumps({"Lines": basket}, ensure_ascii=False),
                         capture_output=True, text=True, env=dict(os.environ, FRAMECALC_TODAY=TODAY),
                         timeout=WAIT)
    if run.returncode == 0:
        return "offer", run.stdout, None
    found = re.match(r"framecalc-quote: (?:позиция (\d+): )?", run.stderr)
    if run.returncode == 1 and found:
        return "refused", run.stderr, int(found.group(1) or 0)
    return f"exit {run.returncode}", run.stderr, None


class Service:
    def __init__(self, exe, shop):
        self.process = subprocess.Popen([exe, "--serve", "127.0.0.1:0", "--shop", shop],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE,
                                        env=dict(os.environ, FRAMECALC_TODAY=TODAY))
        first = self.process.stderr.readline().decode(errors="replace")
        found = re.search(r"http://127\.0\.0\.1:(\d+)/", first)
        if not found:
            raise RuntimeError("the service did not start: " + first)
        self.sock = socket.create_connection(("127.0.0.1", int(found.group(1))), timeout=WAIT)
        self.pending = b""

    def post(self, body):
        self.sock.sendall(b"POST /offer HTTP/1.1\r\nHost: shop\r\nContent-Length: %d\r\n\r\n"
                          % len(body) + body)
        while b"\r\n\r\n" not in self.pending:
            self._more()
        head, self.pending = self.pending.split(b"\r\n\r\n", 1)
        status = int(head.split(b" ")[1])
        length = int(re.search(rb"(?i)content-length: *(\d+)", head).group(1))
        while len(self.pending) < length:
            self._more()
        answer, self.pending = self.pending[:length], self.pending[length:]
        return status, answer.decode()

    def _more(self):
        data = self.sock.recv(65536)
        if not data:
            raise EOFError("the service closed the connection")
        self.pending += data

    def stop(self):
        self.sock.close()
        self.process.terminate()
        self.process.wait(timeout=WAIT)


def by_service(service, basket):
    status, raw = service.post(json.dumps({"Lines": basket}, ensure_ascii=False).encode())
    if status == 200:
        return "offer", raw, None
    if status == 422:
        return "refused", raw, json.loads(raw).get("Line", 0)
    return f"status {status}", raw, None


def main():
    exe = sys.argv[1]
    baskets = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 20270104
    rng = random.Random(seed)
    failures = []
    counts = {"offer": 0, "refused": 0}
    with tempfile.TemporaryDirectory() as folder:
        # The command line: a list and terms of its own for every basket.
        for i in range(baskets):
            changes, terms = random_list(rng), random_terms(rng)
            shop = settings_file(folder, "shop.toml", changes, terms)
            basket = random_basket(rng)
            got = by_command_line(exe, shop, basket)
            counts[got[0]] = counts.get(got[0], 0) + 1
            compare(got, basket, changes, terms, f"--offer basket {i} ({len(basket)} lines)",
                    failures)
        # The service: a few lists, each started once and sent many baskets.
        services = 4
        for s in range(services):
            changes, terms = random_list(rng), random_terms(rng)
            shop = settings_file(folder, f"serve{s}.toml", changes, terms)
            service = Service(exe, shop)
            try:
                for i in range(baskets // services):
                    basket = random_basket(rng)
                    got = by_service(service, basket)
                    counts[got[0]] = counts.get(got[0], 0) + 1
                    compare(got, basket, changes, terms,
                            f"POST /offer list {s} basket {i} ({len(basket)} lines)", failures)
            finally:
                service.stop()
    for failure in failures[:20]:
        print("MISMATCH " + failure)
    total = baskets + services * (baskets // services)
    print(f"{total} random baskets (seed {seed}) against the exact reference: "
          f"{total - len(failures)} passed, {len(failures)} failed; "
          f"{counts.get('offer', 0)} offers, {counts.get('refused', 0)} refusals")
    # Both outcomes must be exercised for the comparison to mean anything.
    return 1 if failures or not counts.get("offer") or not counts.get("refused") else 0


if __name__ == "__main__":
    sys.exit(main())
