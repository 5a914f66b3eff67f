#!/usr/bin/env python3
"""Checks what `framecalc-quote --settings` printed against a shop's file.

Usage: check_settings.py SHOP-FILE PRINTED-JSON [READ-FROM]

SHOP-FILE is a settings file (.toml, as the programs read it) or, for the
builds that carry the contacts built in, "key = value" lines (.conf),
where READ-FROM, if given, is the settings file the program must name.
The printed contacts and shop name must be the file's (the built-in name
where it names none), and "DemonstrationBuild" true
exactly when they are the placeholders of cmake/ShopSettings.cmake. For a
.toml file the program must also have read that file (at READ-FROM, where
it was installed, if given): every rate the file names comes from the file
with the file's text, every other keeps its built-in value. READ-FROM "-"
is for the settings a page takes (--settings --page): they name no file
at all. Exits 1 with what differs printed.
"""
import json
import os
import re
import sys
import tomllib

from check_quotes import read_settings

CONTACTS = [("SiteBaseUrl", "site_base_url"), ("SiteDisplayName", "site_display_name"),
            ("OrderMailbox", "order_mailbox"), ("ConsultPhone", "consult_phone")]


def placeholders():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    cmake = open(os.path.join(root, "cmake/ShopSettings.cmake"), encoding="utf-8").read()
    return {field: re.search(r'^set\(FRAMECALC_PLACEHOLDER_%s "(.*)"\)$' % key.upper(), cmake,
                             re.M).group(1) for field, key in CONTACTS}


def rates(table, prefix=""):
    """The rates of a [prices] table by role, each as the file writes it."""
    for key, value in table.items():
        role = prefix + key
        if isinstance(value, dict):
            yield from rates(value, role + ".")
        else:
            yield role, str(value)


def main():
    path, printed = sys.argv[1], sys.argv[2]
    read_from = sys.argv[3] if len(sys.argv) > 3 else path
    problems = []
    try:
        got = json.loads(printed)
    except json.JSONDecodeError:
        print("not one JSON object:", printed)
        return 1
    if path.endswith(".toml"):
        with open(path, "rb") as f:
            shop = tomllib.load(f, parse_float=str)
        file_rates = dict(rates(shop.get("prices", {})))
        prices = got.get("Prices", {})
        for role in file_rates.keys() - prices.keys():
            problems.append(f"{role}: not a rate the program prints")
        for role, rate in prices.items():
            if role in file_rates and rate != {"Text": file_rates[role], "From": "file"}:
                problems.append(f"{role}: {rate}, want the file's {file_rates[role]}")
            if role not in file_rates and rate.get("From") != "default":
                problems.append(f"{role}: {rate}, want its built-in value")
    if read_from == "-":
        if "File" in got or got.get("ContactsFrom") != "file":
            problems.append(f"a page's settings name the file {got.get('File')!r} "
                            f"({got.get('ContactsFrom')}), want none")
    elif path.endswith(".toml") or len(sys.argv) > 3:
        if got.get("File") != read_from or got.get("ContactsFrom") != "file":
            problems.append(f"read from {got.get('File')!r} ({got.get('ContactsFrom')}), "
                            f"want {read_from!r}")
    want = read_settings(path)
    want["DemonstrationBuild"] = {field: want[field] for field, _ in CONTACTS} == placeholders()
    for key, value in want.items():
        if got.get(key) != value:
            problems.append(f"{key}: got {got.get(key)!r}, want {value!r}")
    if problems:
        print("\n".join(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
