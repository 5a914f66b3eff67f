#!/usr/bin/env python3
"""An independent reference for the quotes, in exact rational arithmetic.

Every extended operation is computed exactly with fractions and rounded to a
64-bit significand with ties to even; every stored working amount is rounded
once more to 53 bits. Every rate of the price list enters as the extended
value nearest to its decimal text and goes through each formula in the
formula's own order, whatever its value. Random requests go through
`framecalc-quote --jsonl` and every price, weight and summary line must equal
the reference's, and the answer text must open with the reference's lines of
the shop: its contacts and its name before its site, those of the settings
file (without a shop_name, the built-in name) or, with no file, those that
`--settings` prints.

Usage: quote_reference.py FRAMECALC_QUOTE [COUNT] [SEED] [--shop FILE]
                          [--one-rate-each FILE]

--shop FILE gives both the same settings file (TOML); --one-rate-each FILE
makes a list of each rate of FILE alone, in turn, and compares COUNT
requests spread over them; each rate must alter some of their answers.
"""
import argparse
import json
import os
import random
import re
import subprocess
import sys
import tempfile
import tomllib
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


# The built-in price list: each role and its decimal text.
BUILT_IN = {
    "markup": "1.15",
    "frame.plasticMouldingPerMetre": "100",
    "frame.metalMouldingPerMetre": "300",
    "frame.metalFittingsPerFrame": "100",
    "frame.plasticMouldingKgPerMetre": "0.05",
    "frame.metalMouldingKgPerMetre": "0.2",
    "frame.metalFittingsKg": "0.05",
    "frame.plasticOrderCharge": "50",
    "frame.metalOrderCharge": "80",
    "frame.boardOrderCharge": "20",
    "frame.orgalitPerSquareMetre": "400",
    "frame.orgalitKgPerSquareMetre": "2",
    "frame.plastic4PerSquareMetre": "1100",
    "frame.plastic4KgPerSquareMetre": "2.9",
    "frame.sheetPerSquareMetre": "800",
    "frame.sheetKgPerSquareMetre": "1",
    "pocket.flatOrderCharge": "50",
    "pocket.flatSheetPerSquareMetre": "1200",
    "pocket.flatPerPocket": "10",
    "pocket.flatSheetKgPerSquareMetre": "1.5",
    "pocket.deepOrderCharge": "300",
    "pocket.deepSidesPerMetre": "0.08",
    "pocket.deepSheetPerSquareMetre": "1600",
    "pocket.deepPerPocket": "50",
    "pocket.deepSheetKgPerSquareMetre": "2",
    "pocket.tapePerMetre": "10",
    "pocket.tapeFittingPerMetre": "20",
    "pocket.holdersPerPocket": "5",
    "pocket.holdersPerMetre": "10",
    "torn.orderCharge": "480",
    "torn.frameKg": "0.04",
    "torn.a4FramePrice": "132",
    "torn.a4BasePrice": "60",
    "torn.a4BaseKgPerFrame": "0.03",
    "torn.holdersPricePerFrame": "36",
    "torn.holdersFixingPrice": "120",
    "torn.holdersKgPerFrame": "0.01",
    "torn.portraitProfilePrice": "60",
    "torn.portraitProfileKg": "0.05",
    "torn.a3.framePrice": "300",
    "torn.a3.profilePrice": "360",
    "torn.a3.profileKg": "0.21",
    "torn.a3.frameKgPerFrame": "0.12",
    "torn.a3.protectorKgPerFrame": "0.05",
    "torn.a2.framePrice": "662",
    "torn.a2.profilePrice": "420",
    "torn.a2.profileKg": "0.25",
    "torn.a2.frameKgPerFrame": "0.2",
    "torn.a2.protectorKgPerFrame": "0.1",
}

HUNDREDTH = const("0.01")

# A made-up shop's contacts and name: a settings file needs them beside its
# prices.
CONTACTS = """[contacts]
site_base_url = "https://www.frames-shop.test"
site_display_name = "www.frames-shop.test"
order_mailbox = "zakaz@frames-shop.test"
consult_phone = "+7 (812) 555-01-23"
shop_name = "Рамки «Север»"
"""

# What each tab calls its items in the answer text's lines of the shop.
TEXT_WORDS = {"frame": ("рамок", "рамок"), "pocket": ("карманов", "карманов"),
              "torn": ("систем", "перекидных")}


def built_in_shop_name():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    cmake = open(os.path.join(root, "cmake/ShopSettings.cmake"), encoding="utf-8").read()
    return re.search(r'^set\(FRAMECALC_SHOP_NAME "(.*)" CACHE', cmake, re.M).group(1)


def file_shop(path):
    """The shop's texts a settings file gives, as --settings names them."""
    with open(path, "rb") as f:
        contacts = tomllib.load(f)["contacts"]
    return {"SiteDisplayName": contacts["site_display_name"],
            "OrderMailbox": contacts["order_mailbox"], "ConsultPhone": contacts["consult_phone"],
            "ShopName": contacts.get("shop_name", built_in_shop_name())}


def program_shop(exe):
    """With no file: the texts the program says it was built with."""
    run = subprocess.run([exe, "--settings"], check=True, capture_output=True, text=True)
    return json.loads(run.stdout)


def text_head(tab, summary, shop):
    """The answer text up to the product's description."""
    many, consult = TEXT_WORDS[tab]
    return (f"{summary}\r\n\r\nЧем больше одинаковых {many} - тем дешевле цена за штуку\r\n"
            f"Сделать заказ можно по электронной почте: {shop['OrderMailbox']}\r\n"
            f"Консультации по заказу {consult} по телефону: {shop['ConsultPhone']}\r\n"
            f"{shop['ShopName']} - {shop['SiteDisplayName']}\r\n\r\n")


def file_rates(path):
    """The rates a settings file changes, role: exact decimal text.

    tomllib hands floats over as Decimal built from the number's own text
    and integers as int, so no binary value comes between."""
    with open(path, "rb") as f:
        data = tomllib.load(f, parse_float=Decimal)
    changes = {}

    def walk(table, prefix):
        for key, value in table.items():
            if isinstance(value, dict):
                walk(value, prefix + key + ".")
            else:
                changes[prefix + key] = str(value)

    walk(data.get("prices", {}), "")
    return changes


def rates_of(changes):
    """The whole list as extended values: the built-in one with `changes`."""
    unknown = set(changes) - set(BUILT_IN)
    if unknown:
        raise ValueError(f"no such rates: {sorted(unknown)}")
    texts = dict(BUILT_IN, **changes)
    return {role: const(text) for role, text in texts.items()}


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


def marked_up(amount, k):
    return round_even(mul(amount, k["markup"]))


def hundredths(weight):
    return mul(round_even(mul(weight, 100)), HUNDREDTH)


def wrap32(v):
    """32-bit two's complement, as integer sums and products of the inputs wrap."""
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v >= 1 << 31 else v


def text(value, sep=","):
    """General format, 15 significant digits half up, no trailing zeros;
    scientific from 1e15 up and below 1e-4."""
    value = Q(value)
    if value == 0:
        return "0"
    with localcontext() as ctx:
        ctx.prec = 400
        exact = Decimal(abs(value.numerator)) / Decimal(value.denominator)
        digits = exact.adjusted() + 1  # digits before the point
        rounded = exact.quantize(Decimal(1).scaleb(digits - 15), rounding=ROUND_HALF_UP)
    sign = "-" if value < 0 else ""
    before = rounded.adjusted() + 1  # a carry may have added one
    if before > 15 or before < -3:
        figures = "".join(map(str, rounded.normalize().as_tuple().digits))
        mantissa = figures[0] + (sep + figures[1:] if len(figures) > 1 else "")
        return f"{sign}{mantissa}E{before - 1}"
    s = format(rounded.normalize(), "f")
    if "." in s:
        s = s.rstrip("0").rstrip(".")
    return sign + s.replace(".", sep)


def frame(r, k):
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
    A = dbl(div(wrap32(w * h), 1000000))
    P = dbl(div(wrap32(w + h), 500))
    plastic = r["FrameMaterial"] == "Plastic"
    if plastic:
        V = dbl(mul(P, k["frame.plasticMouldingPerMetre"]))
        F = dbl(k["frame.plasticOrderCharge"])
        W = dbl(mul(k["frame.plasticMouldingKgPerMetre"], P))
    else:
        V = dbl(add(mul(P, k["frame.metalMouldingPerMetre"]), k["frame.metalFittingsPerFrame"]))
        F = dbl(k["frame.metalOrderCharge"])
        W = dbl(add(mul(k["frame.metalMouldingKgPerMetre"], P), k["frame.metalFittingsKg"]))
    board = {"Orgalit": "frame.orgalit", "Plastic4": "frame.plastic4"}.get(r["FrameBase"])
    if board:
        V = dbl(add(mul(A, k[board + "PerSquareMetre"]), V))
        F = dbl(add(F, k["frame.boardOrderCharge"]))
    if r["Steklo"]:
        V = dbl(add(mul(A, k["frame.sheetPerSquareMetre"]), V))
        F = dbl(add(F, k["frame.boardOrderCharge"]))
    if board:
        W = dbl(add(mul(A, k[board + "KgPerSquareMetre"]), W))
    if r["Steklo"]:
        W = dbl(add(mul(A, k["frame.sheetKgPerSquareMetre"]), W))
    names = {"Plastic": "Белая пластиковая рамка (", "Silver": "Серебряная алюминиевая рамка (",
             "Gold": "Золотая алюминиевая рамка ("}
    summary = names[r["FrameMaterial"]] + r["WidthText"] + "х" + r["HeightText"] + "мм"
    summary += {"None": "", "Orgalit": ", оргалит", "Plastic4": ", пластик 4мм"}[r["FrameBase"]]
    summary += ", оргстекло" if r["Steklo"] else ""
    summary += ") - " + r["QuantityText"] + " шт."
    return result(marked_up(add(V, F), k), marked_up(add(div(F, q), V), k), W, summary)


def pocket(r, k):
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
    area = dbl(div(wrap32(w * h), 1000000))
    per = dbl(div(wrap32(w + h), 500))
    flat = r["PocketKind"] == "Flat"
    if flat:
        F = dbl(k["pocket.flatOrderCharge"])
        V1 = dbl(mul(area, k["pocket.flatSheetPerSquareMetre"]))
        V2 = dbl(k["pocket.flatPerPocket"])
        W = dbl(mul(area, k["pocket.flatSheetKgPerSquareMetre"]))
    else:
        sheet = add(mul(k["pocket.deepSidesPerMetre"], per), area)
        F = dbl(k["pocket.deepOrderCharge"])
        V1 = dbl(mul(sheet, k["pocket.deepSheetPerSquareMetre"]))
        V2 = dbl(k["pocket.deepPerPocket"])
        W = dbl(mul(sheet, k["pocket.deepSheetKgPerSquareMetre"]))
    applies = r.get("MountingApplies", flat)
    if applies:
        if r["PocketMounting"] == "Tape":
            V1 = dbl(add(mul(per, k["pocket.tapePerMetre"]), V1))
            V2 = dbl(add(mul(per, k["pocket.tapeFittingPerMetre"]), V2))
        else:
            V1 = dbl(add(add(V1, k["pocket.holdersPerPocket"]), mul(per, k["pocket.holdersPerMetre"])))
    summary = ("Плоский карман (" if flat else "Глубокий карман (") + r["WidthText"] + "х" + \
        r["HeightText"] + "мм"
    if applies:
        summary += ", двусторонний скотч" if r["PocketMounting"] == "Tape" else ", дистанционные держатели"
    summary += ") - " + r["QuantityText"] + " шт."
    return result(marked_up(add(add(F, V1), V2), k), marked_up(add(add(div(F, q), V1), V2), k), W,
                  summary)


def torn(r, k):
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
    F = dbl(k["torn.orderCharge"])
    if fmt == "A4":
        V1 = dbl(mul(n, k["torn.a4FramePrice"]))
        V2 = dbl(k["torn.a4BasePrice"])
        W = dbl(add(mul(n, k["torn.frameKg"]), mul(n, k["torn.a4BaseKgPerFrame"])))
    else:
        f = "torn." + fmt.lower() + "."
        V1 = dbl(add(mul(n, k[f + "framePrice"]), k[f + "profilePrice"]))
        V2 = dbl(add(mul(n, k["torn.holdersPricePerFrame"]), k["torn.holdersFixingPrice"]))
        t = add(mul(n, k["torn.frameKg"]), k[f + "profileKg"])
        for role in ("torn.holdersKgPerFrame", f + "frameKgPerFrame", f + "protectorKgPerFrame"):
            t = add(t, mul(n, k[role]))
        W = dbl(t)
        if portrait:
            V1 = dbl(add(V1, k["torn.portraitProfilePrice"]))
            W = dbl(add(k["torn.portraitProfileKg"], W))
    items = {"A4": "А4", "A3": "А3", "A2": "А2"}
    summary = "Настенная перекидная система " + items[fmt] + " формата, " + \
        ("книжная (вертикальная)" if portrait else "альбомная (горизонтальная)") + ", на " + \
        r["FramesText"] + " рамок, " + r["ColourWord"] + " - " + r["QuantityText"] + " шт."
    return result(marked_up(add(add(F, V1), V2), k), marked_up(add(add(div(F, q), V1), V2), k), W,
                  summary)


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
        if roll < 0.3:
            return str(rng.randrange(9000, 10000))  # the largest the window takes
        if roll < 0.31:
            return str(rng.randrange(10000, 100000))  # a product beyond 32 bits wraps
        return str(rng.randrange(low, 10000))

    def quantity(top=1000):
        roll = rng.random()
        if roll < 0.02:
            return str(rng.randrange(0, top))
        if roll < 0.1:
            # Orders large enough that the order charge shares out into
            # fractions of a kopeck, up to the largest quantity there is.
            return str(rng.choice([rng.randrange(1000, 100000), rng.randrange(1, 2 ** 31)]))
        return str(rng.randrange(1, top))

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


def compare(exe, count, seed, shop, changes, label):
    """Runs `count` random requests through the program with the settings
    file `shop` (None: none) and the reference with `changes`. Returns the
    number of requests answered otherwise than the reference, and the number
    whose answer the changes alter (to show that they reached the quotes)."""
    rates, built_in = rates_of(changes), rates_of({})
    rng = random.Random(seed)
    requests = [random_request(rng) for _ in range(count)]
    command = [exe, "--jsonl", "--decimal-separator", ","]
    if shop is not None:
        command[1:1] = ["--shop", shop]
    answer = subprocess.run(command, check=False,
                            input="\n".join(json.dumps(r, ensure_ascii=False) for r in requests),
                            capture_output=True, text=True)
    lines = answer.stdout.splitlines()
    if answer.returncode != 0 or len(lines) != count:
        print(f"{label}: framecalc-quote exited {answer.returncode} with {len(lines)} lines for {count}")
        print(answer.stderr)
        return count, 0
    quotes = {"frame": frame, "pocket": pocket, "torn": torn}
    texts = file_shop(shop) if shop is not None else program_shop(exe)
    if "ShopName" not in texts:
        print(f"{label}: framecalc-quote --settings names no ShopName")
        return count, 0
    failures = 0
    altered = 0
    for request, line in zip(requests, lines):
        expected = quotes[request["tab"]](request, rates)
        if changes and expected != quotes[request["tab"]](request, built_in):
            altered += 1
        actual = json.loads(line)
        wrong = [key for key, value in expected.items() if actual.get(key) != value]
        if "SummaryLine" in expected:
            head = text_head(request["tab"], expected["SummaryLine"], texts)
            if not actual.get("DescriptionText", "").startswith(head):
                wrong.append("DescriptionText")
                expected = dict(expected, DescriptionText=head + "...")
        if wrong:
            failures += 1
            if failures <= 20:
                for key in wrong:
                    print(f"MISMATCH {key}: expected {expected[key]!r}, got {actual.get(key)!r} "
                          f"for {request}")
    effect = f"; the list alters {altered} answers" if changes else ""
    print(f"{label}: {count} random requests (seed {seed}) against the exact reference: "
          f"{count - failures} passed, {failures} failed{effect}")
    return failures, altered


def unvaried(forms_program, seed):
    """The tabs and fields of the forms (as `forms_program`, framecalc-forms,
    prints them) that no random request sets: a tab or an option the
    program has and the reference does not know would otherwise pass
    every comparison unseen."""
    forms = json.loads(subprocess.run([forms_program], check=True, capture_output=True,
                                      text=True).stdout)
    wanted = {}
    for form in forms["tabs"]:
        keys = wanted.setdefault(form["tab"], set())
        for section in form["sections"]:
            keys.update(field["key"] for field in section.get("fields", []))
            keys.update(key for key in (section.get("key"), section.get("applies")) if key)
    rng = random.Random(seed)
    seen = {}
    for _ in range(5000):
        request = random_request(rng)
        seen.setdefault(request["tab"], set()).update(request)
    return [f"{tab}.{key}" for tab, keys in wanted.items()
            for key in sorted(keys - seen.get(tab, set())) or ([] if tab in seen else ["(the tab)"])]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("count", nargs="?", type=int, default=20000)
    parser.add_argument("seed", nargs="?", type=int, default=20261217)
    parser.add_argument("--shop", help="a settings file for both")
    parser.add_argument("--one-rate-each", metavar="FILE",
                        help="a list of each rate of FILE alone, in turn")
    parser.add_argument("--forms", metavar="PROGRAM",
                        help="framecalc-forms: every tab and field it names must be varied")
    args = parser.parse_args()
    if args.forms:
        missing = unvaried(args.forms, args.seed)
        if missing:
            print(f"the reference's random requests never set {', '.join(missing)}: "
                  "give the reference the tab or the field, and its formula")
            return 1
    if args.one_rate_each is None:
        changes = file_rates(args.shop) if args.shop else {}
        label = args.shop or "built-in list"
        failures, _ = compare(args.program, args.count, args.seed, args.shop, changes, label)
        return 1 if failures else 0
    every = file_rates(args.one_rate_each)
    each = max(1, args.count // len(every))
    failures = 0
    unaltered = []
    with tempfile.TemporaryDirectory() as folder:
        for i, (role, text) in enumerate(every.items()):
            path = os.path.join(folder, "one_rate.toml")
            with open(path, "w", encoding="utf-8") as f:
                f.write(f"{CONTACTS}\n[prices]\n{role} = {text}\n")
            failed, altered = compare(args.program, each, args.seed + i, path, {role: text},
                                      f"{role} = {text} alone")
            failures += failed
            if not altered:
                unaltered.append(role)
    # A rate that alters no answer shows nothing about the program's use of it.
    print(f"{len(every)} lists of one changed rate, {each} requests each: {failures} failed; "
          f"rates that altered no answer: {', '.join(unaltered) or 'none'}")
    return 1 if failures or unaltered else 0


if __name__ == "__main__":
    sys.exit(main())
