#!/usr/bin/env python3
"""Checks what `framecalc-quote --settings` printed against a shop's file.

Usage: check_settings.py SHOP.conf PRINTED-JSON [SETTINGS-FILE]

The program must carry the four contacts of SHOP.conf and must not be a
demonstration build. With SETTINGS-FILE, it must also say that it read
them from that file (its path as the program names it). Exits 1 with both
sides printed when they differ.
"""
import json
import sys

conf = {}
for line in open(sys.argv[1], encoding="utf-8"):
    line = line.strip()
    if line and not line.startswith("#"):
        key, _, value = line.partition("=")
        conf[key.strip()] = value.strip()
want = {"SiteBaseUrl": conf["site_base_url"], "SiteDisplayName": conf["site_display_name"],
        "OrderMailbox": conf["order_mailbox"], "ConsultPhone": conf["consult_phone"],
        "DemonstrationBuild": False}
if len(sys.argv) > 3:
    want.update({"File": sys.argv[3], "ContactsFrom": "file"})
try:
    printed = json.loads(sys.argv[2])
    got = {key: printed.get(key) for key in want}
except (json.JSONDecodeError, AttributeError):
    got = sys.argv[2]
if got != want:
    print("got ", got, "\nwant", want)
    sys.exit(1)
