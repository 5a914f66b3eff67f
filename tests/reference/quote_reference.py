#!/usr/bin/env python3
"""An independent reference for the quotes, in exact rational arithmetic.

Every extended operation is computed exactly with fractions and rounded to a
64-bit significand with ties to even; every stored working amount is rounded
once more to 53 bits. Random requests go through `framecalc-quote --jsonl`
and every price, weight and summary line must equal the reference's.

Usage: quote_reference.py FRAMECALC_QUOTE [COUNT] [SEED]
"""
import json
import random
import subprocess
import sys
from decimal import ROUND_HALF_UP, Decimal, localcontext
from fractions import Fraction as Q


def round_bits(x, bits):
    """x rounded to `bits` significant bits, ties to even."""
    if x == 0:
        return Q(0)
    sign = -1 if x < 0 else 1
    a = abs(x)
    e = a.numerator.bit_length() - a.denominator.bit_length()
    if Q(2) ** e > a:
        e -= 1
    scale = Q(2) ** (e - bits + 1)
    m = a / scale
    n = m.numerator // m.denominator
    r = m - n
    if r > Q(1, 2) or (r == Q(1, 2) and n % 2 == 1):
        n += 1
    return sign * n * scale


def ext(x):
    return round_bits(Q(x), 64)


def dbl(x):
    return round_bits(Q(x), 53)


def const(decimal_text):
    return ext(Q(decimal_text))


M = const("1.15")
C = {t: const(t) for t in ("0.01", "0.03", "0.04", "0.05", "0.08", "0.1", "0.12", "0.2", "0.21", "2.9")}


def add(a, b):
    return ext(Q(a) + Q(b))


def mul(a, b):
    return ext(Q(a) * Q(b))


def div(a, b):
    return ext(Q(a) / Q(b))


def round_even(x):
    n = x.numerator // x.denominator
    r = x - n
    if r > Q(1, 2) or (r == Q(1, 2) and n % 2 == 1):
        n += 1
    return n


def marked_up(amount):
    return round_even(mul(amount, M))


def hundredths(weight):
    return mul(round_even(mul(weight, 100)), C["0.01"])


def text(value, sep=","):
    """General format, 15 significant digits half up, no trailing zeros."""
    value = Q(value)
    if value == 0:
        return "0"
    with localcontext() as ctx:
        ctx.prec = 400
        exact = Decimal(value.numerator) / Decimal(value.denominator)
        digits = exact.adjusted() + 1  # digits before the point
        rounded = exact.quantize(Decimal(1).scaleb(digits - 15), rounding=ROUND_HALF_UP)
    s = format(rounded.normalize(), "f")
    if "." in s:
        s = s.rstrip("0").rstrip(".")
    return s.replace(".", sep)


def frame(r):
    w, h, q = int(r["WidthText"]), int(r["HeightText"]), int(r["QuantityText"])
    msg = ""
    if w < 50:
        msg += "Ширина рамки не менее 50мм!\r"
    if h < 50:
        msg += "Высота рамки не менее 50мм!\r"
    if q < 1:
        msg += "Укажите количество рамок!\r"
    if msg:
        return {"ValidationMessage": msg}
    A = dbl(div(w * h, 1000000))
    P = dbl(div(w + h, 500))
    plastic = r["FrameMaterial"] == "Plastic"
    if plastic:
        V, F = dbl(mul(P, 100)), Q(50)
        W = dbl(mul(C["0.05"], P))
    else:
        V, F = dbl(add(mul(P, 300), 100)), Q(80)
        W = dbl(add(mul(C["0.2"], P), C["0.05"]))
    rate = {"Orgalit": (400, Q(2)), "Plastic4": (1100, C["2.9"])}.get(r["FrameBase"])
    if rate:
        V = dbl(add(mul(A, rate[0]), V))
        F = F + 20
    if r["Steklo"]:
        V = dbl(add(mul(A, 800), V))
        F = F + 20
    if rate:
        W = dbl(add(mul(A, rate[1]), W))
    if r["Steklo"]:
        W = dbl(add(mul(A, 1), W))
    names = {"Plastic": "Белая пластиковая рамка (", "Silver": "Серебряная алюминиевая рамка (",
             "Gold": "Золотая алюминиевая рамка ("}
    summary = names[r["FrameMaterial"]] + r["WidthText"] + "х" + r["HeightText"] + "мм"
    summary += {"None": "", "Orgalit": ", оргалит", "Plastic4": ", пластик 4мм"}[r["FrameBase"]]
    summary += ", оргстекло" if r["Steklo"] else ""
    summary += ") - " + r["QuantityText"] + " шт."
    return result(marked_up(add(V, F)), marked_up(add(div(F, q), V)), W, summary)


def pocket(r):
    w, h, q = int(r["WidthText"]), int(r["HeightText"]), int(r["QuantityText"])
    msg = ""
    if w < 10:
        msg += "Ширина кармана не менее 10мм!\r"
    if h < 10:
        msg += "Высота кармана не менее 10мм!\r"
    if q <= 0:
        msg += "Укажите количество карманов!\r"
    if msg:
        return {"ValidationMessage": msg}
    area = dbl(div(w * h, 1000000))
    per = dbl(div(w + h, 500))
    flat = r["PocketKind"] == "Flat"
    if flat:
        F, V1, V2 = Q(50), dbl(mul(area, 1200)), Q(10)
        W = dbl(mul(area, Q(3, 2)))
    else:
        F, V1, V2 = Q(300), dbl(mul(add(mul(C["0.08"], per), area), 1600)), Q(50)
        W = dbl(mul(add(mul(C["0.08"], per), area), 2))
    applies = r.get("MountingApplies", flat)
    if applies:
        if r["PocketMounting"] == "Tape":
            V1 = dbl(add(mul(per, 10), V1))
            V2 = dbl(add(mul(per, 20), V2))
        else:
            V1 = dbl(add(add(V1, 5), mul(per, 10)))
    summary = ("Плоский карман (" if flat else "Глубокий карман (") + r["WidthText"] + "х" + \
        r["HeightText"] + "мм"
    if applies:
        summary += ", двусторонний скотч" if r["PocketMounting"] == "Tape" else ", дистанционные держатели"
    summary += ") - " + r["QuantityText"] + " шт."
    return result(marked_up(add(add(F, V1), V2)), marked_up(add(add(div(F, q), V1), V2)), W, summary)


def torn(r):
    n, q = int(r["FramesText"]), int(r["QuantityText"])
    msg = ""
    if n < 1:
        msg += "Количество рамок не меньше одной!\r"
    if n > 50:
        msg += "Количество рамок не больше пятидесяти!\r"
    if q < 1:
        msg += "Укажите количество перекидных систем!\r"
    if msg:
        return {"ValidationMessage": msg}
    fmt, portrait = r["TornFormat"], r["TornOrientation"] == "Portrait"
    F = Q(480)
    if fmt == "A4":
        V1, V2 = Q(132 * n), Q(60)
        W = dbl(add(mul(n, C["0.04"]), mul(n, C["0.03"])))
    else:
        V1 = Q(300 * n + 360 if fmt == "A3" else 662 * n + 420)
        if portrait:
            V1 = V1 + 60
        V2 = Q(36 * n + 120)
        terms = ([C["0.21"], C["0.01"], C["0.12"], C["0.05"]] if fmt == "A3"
                 else [Q(1, 4), C["0.01"], C["0.2"], C["0.1"]])
        t = mul(n, C["0.04"])
        t = add(t, terms[0])
        for c in terms[1:]:
            t = add(t, mul(n, c))
        W = dbl(t)
        if portrait:
            W = dbl(add(C["0.05"], W))
    items = {"A4": "А4", "A3": "А3", "A2": "А2"}
    summary = "Настенная перекидная система " + items[fmt] + " формата, " + \
        ("книжная (вертикальная)" if portrait else "альбомная (горизонтальная)") + ", на " + \
        r["FramesText"] + " рамок, " + r["ColourWord"] + " - " + r["QuantityText"] + " шт."
    return result(marked_up(add(add(F, V1), V2)), marked_up(add(add(div(F, q), V1), V2)), W, summary)


def result(unit, batch, weight, summary):
    return {"UnitPriceText": text(unit), "BatchPriceText": text(batch),
            "WeightText": text(hundredths(weight)), "SummaryLine": summary}


def random_request(rng):
    def size(low):
        roll = rng.random()
        if roll < 0.03:
            return str(rng.randrange(0, low))  # refused
        if roll < 0.25:
            return str(rng.randrange(low, 400))
        return str(rng.randrange(low, 10000))

    def quantity(top=1000):
        return str(rng.randrange(0, top) if rng.random() < 0.02 else rng.randrange(1, top))

    tab = rng.choice(["frame", "pocket", "torn"])
    if tab == "frame":
        return {"tab": tab, "WidthText": size(50), "HeightText": size(50), "QuantityText": quantity(),
                "FrameMaterial": rng.choice(["Plastic", "Silver", "Gold"]),
                "FrameBase": rng.choice(["None", "Orgalit", "Plastic4"]), "Steklo": rng.random() < 0.5}
    if tab == "pocket":
        kind = rng.choice(["Flat", "Deep"])
        r = {"tab": tab, "WidthText": size(10), "HeightText": size(10), "QuantityText": quantity(),
             "PocketKind": kind, "PocketMounting": rng.choice(["Tape", "Holders"])}
        if rng.random() < 0.1:
            r["MountingApplies"] = rng.random() < 0.5
        return r
    return {"tab": tab, "FramesText": str(rng.randrange(0, 53)), "QuantityText": quantity(),
            "TornFormat": rng.choice(["A4", "A3", "A2"]),
            "TornOrientation": rng.choice(["Portrait", "Landscape"]),
            "ColourWord": rng.choice(["синяя", "зеленая", "разноцветная", "черная"])}


def main():
    exe = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 20261217
    rng = random.Random(seed)
    requests = [random_request(rng) for _ in range(count)]
    answer = subprocess.run([exe, "--jsonl", "--decimal-separator", ","], check=False,
                            input="\n".join(json.dumps(r, ensure_ascii=False) for r in requests),
                            capture_output=True, text=True)
    lines = answer.stdout.splitlines()
    if answer.returncode != 0 or len(lines) != count:
        print(f"framecalc-quote exited {answer.returncode} with {len(lines)} lines for {count}")
        print(answer.stderr)
        return 1
    quotes = {"frame": frame, "pocket": pocket, "torn": torn}
    failures = 0
    for request, line in zip(requests, lines):
        expected = quotes[request["tab"]](request)
        actual = json.loads(line)
        for key, value in expected.items():
            if actual.get(key) != value:
                failures += 1
                if failures <= 20:
                    print(f"MISMATCH {key}: expected {value!r}, got {actual.get(key)!r} for {request}")
    print(f"{count} random requests (seed {seed}) against the exact reference: "
          f"{count - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
