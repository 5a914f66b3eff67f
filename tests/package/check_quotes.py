#!/usr/bin/env python3
"""Runs an installed framecalc-quote on the worked quotes and compares.

Usage: check_quotes.py [--jsonl-only] QUOTES.txt SHOP-FILE COMMAND...

COMMAND runs framecalc-quote (for example inside a chroot). Every worked
quote goes through --jsonl, and, unless --jsonl-only is given (a program
with the batch contract alone, such as the WebAssembly one for Node), the
window defaults of each tab through the one-quote command for a person;
the shop's contacts and name in the expected answer texts are those of
SHOP-FILE (a settings file, .toml, or "key = value" lines; without a
shop_name, the built-in name of cmake/ShopSettings.cmake); its prices must
be the built-in ones, which the worked answers are for. Prints one "ok:"/"FAIL:" line per
check and exits 1 on any failure.
"""
import json
import os
import re
import subprocess
import sys

# What a case says of the answer; every other key of a case but its name,
# tab and separator is a field of its request, so no list of the fields
# is kept here.
RESULT_KEYS = {"UnitPriceText", "BatchPriceText", "WeightText", "SummaryLine", "DescriptionText"}
ANSWER_KEYS = RESULT_KEYS | {"ValidationMessage", "ProductDescription"}
CASE_KEYS = {"name", "tab", "sep"}
ESCAPES = {"r": "\r", "n": "\n", "t": "\t", "s": " ", "\\": "\\"}
# The name the worked answers print before the site.
CASES_SHOP_NAME = "Тальвеста"


def built_in_shop_name():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    cmake = open(os.path.join(root, "cmake/ShopSettings.cmake"), encoding="utf-8").read()
    return re.search(r'^set\(FRAMECALC_SHOP_NAME "(.*)" CACHE', cmake, re.M).group(1)


def unescape(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text) and text[i + 1] in ESCAPES:
            out.append(ESCAPES[text[i + 1]])
            i += 2
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def read_cases(path):
    cases, case = [], {}
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\n")
        if line.startswith("#"):
            continue
        if not line.strip():
            if case:
                cases.append(case)
            case = {}
            continue
        # "key = value"; an empty value leaves "key =".
        key, _, value = line.partition(" =")
        case[key] = unescape(value[1:] if value.startswith(" ") else value)
    if case:
        cases.append(case)
    return cases


def read_settings(path):
    """The shop's contacts: a settings file (.toml) or "key = value" lines."""
    if path.endswith(".toml"):
        import tomllib
        with open(path, "rb") as f:
            settings = tomllib.load(f)["contacts"]
    else:
        settings = {}
        for line in open(path, encoding="utf-8"):
            line = line.strip()
            if line and not line.startswith("#"):
                key, _, value = line.partition("=")
                settings[key.strip()] = value.strip()
    return {
        "SiteBaseUrl": settings["site_base_url"],
        "SiteDisplayName": settings["site_display_name"],
        "OrderMailbox": settings["order_mailbox"],
        "ConsultPhone": settings["consult_phone"],
        "ShopName": settings.get("shop_name", built_in_shop_name()),
    }


def expected(case, shop):
    def fill(text):
        for name, value in shop.items():
            text = text.replace("{" + name + "}", value)
        # The name stands at the start of the site's line.
        return text.replace(f"\r\n{CASES_SHOP_NAME} - ", f"\r\n{shop['ShopName']} - ", 1)
    return {k: fill(v) for k, v in case.items() if k in ANSWER_KEYS}


def request(case):
    # A flag is written true or false; no text field of a case is.
    line = {"tab": case["tab"]}
    for key in case.keys() - ANSWER_KEYS - CASE_KEYS:
        value = case[key]
        line[key] = {"true": True, "false": False}.get(value, value)
    return line


def main():
    args = sys.argv[1:]
    jsonl_only = args[:1] == ["--jsonl-only"]
    if jsonl_only:
        args = args[1:]
    quotes, shop_conf, command = args[0], args[1], args[2:]
    shop = read_settings(shop_conf)
    cases = read_cases(quotes)
    failures = checks = 0

    def check(ok, what, detail=""):
        nonlocal failures, checks
        checks += 1
        print(("ok: " if ok else "FAIL: ") + what + ("" if ok else "\n" + detail))
        failures += 0 if ok else 1

    for sep in sorted({c.get("sep", ",") for c in cases}):
        group = [c for c in cases if c.get("sep", ",") == sep]
        lines = "".join(json.dumps(request(c), ensure_ascii=False) + "\n" for c in group)
        run = subprocess.run(command + ["--jsonl", "--decimal-separator", sep],
                             input=lines.encode(), capture_output=True)
        check(run.returncode == 0, f"--jsonl exits 0 on {len(group)} worked quotes (separator {sep!r})",
              run.stderr.decode(errors="replace"))
        answers = run.stdout.decode().splitlines()
        check(len(answers) == len(group), f"one answer line per request ({len(answers)})")
        for case, answer in zip(group, answers):
            got = json.loads(answer)
            want = expected(case, shop)
            bad = []
            for key, value in want.items():
                if key == "ProductDescription":
                    if not got.get("DescriptionText", "").endswith("\r\n\r\n" + value):
                        bad.append(key)
                elif got.get(key) != value:
                    bad.append(f"{key}: got {got.get(key)!r}, want {value!r}")
            if "ValidationMessage" in want and RESULT_KEYS & got.keys():
                bad.append("a quote instead of the validation message")
            check(not bad, f"worked quote {case['name']}", "\n".join(bad))

    # One quote per tab for a person: the window's defaults.
    # The tabs are those the worked quotes are for, and each has its case.
    for tab in () if jsonl_only else dict.fromkeys(c["tab"] for c in cases):
        case = next((c for c in cases if c["name"] == f"{tab}_window_defaults"), None)
        check(case is not None, f"the worked quotes have {tab}_window_defaults")
        if case is None:
            continue
        want = expected(case, shop)
        run = subprocess.run(command + [tab, "--decimal-separator", ","], capture_output=True)
        out = run.stdout.decode()
        lines = [f"вес (кг):   {want['WeightText']}", f"цена (руб): {want['UnitPriceText']}",
                 f"цена (опт): {want['BatchPriceText']}", f"заказ:      {want['SummaryLine']}"]
        missing = [line for line in lines if line + "\n" not in out]
        if "DescriptionText" in want and want["DescriptionText"].replace("\r\n", "\n") not in out:
            missing.append("the answer text")
        check(run.returncode == 0 and not missing,
              f"framecalc-quote {tab}: exit {run.returncode}, the window defaults' quote",
              "missing: " + "; ".join(missing) + "\n" + out)

    print(f"quotes: {checks - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
