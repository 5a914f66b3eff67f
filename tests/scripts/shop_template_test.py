#!/usr/bin/env python3
"""The shop's settings file every installed package starts with, as the
build makes it (packaging/shop_template.cpp from quote/price_rates.h):
framecalc-quote reads it, it carries the placeholder contacts (so an
untouched installation says it is a demonstration), and it names every rate
of the price list at exactly the program's built-in value, so that the file
an administrator edits never quotes differently from the program without
one.

Usage: shop_template_test.py SOURCE-ROOT FRAMECALC-QUOTE SHOP-TOML

Prints one "ok:"/"FAIL:" line per check and exits 1 on any failure.
"""
import json
import os
import re
import subprocess
import sys
import tempfile

from check_lines import Checks

root, quote, template = (os.path.abspath(arg) for arg in sys.argv[1:4])
checks = Checks("shop.toml template")
check = checks.check


def settings(path):
    run = subprocess.run([quote, "--shop", path, "--settings"], capture_output=True, text=True)
    try:
        printed = json.loads(run.stdout) if run.returncode == 0 else None
    except json.JSONDecodeError:
        printed = None
    return run, printed


cmake = open(os.path.join(root, "cmake/ShopSettings.cmake"), encoding="utf-8").read()
placeholders = {
    field: re.search(r'^set\(FRAMECALC_PLACEHOLDER_%s "(.*)"\)$' % name, cmake, re.M).group(1)
    for field, name in [("SiteBaseUrl", "SITE_BASE_URL"), ("SiteDisplayName", "SITE_DISPLAY_NAME"),
                        ("OrderMailbox", "ORDER_MAILBOX"), ("ConsultPhone", "CONSULT_PHONE")]}

# The built-in rates: a file with contacts only leaves every rate at its
# built-in value, whatever file this machine has in its system folder.
with tempfile.TemporaryDirectory() as work:
    contacts_only = os.path.join(work, "contacts.toml")
    with open(contacts_only, "w", encoding="utf-8") as f:
        f.write('[contacts]\nsite_base_url = "https://a.test"\nsite_display_name = "a.test"\n'
                'order_mailbox = "z@a.test"\nconsult_phone = "+7 (812) 555-01-23"\n')
    run, built_in = settings(contacts_only)
check("framecalc-quote reads a file with contacts only", built_in is not None,
      f"exit {run.returncode}: {run.stderr}")
if built_in is None:
    checks.finish()

run, printed = settings(template)
check("framecalc-quote --shop shop.toml --settings reads the file",
      printed is not None, f"exit {run.returncode}: {run.stderr}")
if printed is None:
    checks.finish()
got_contacts = {field: printed.get(field) for field in placeholders}
check("its contacts are the build's placeholders", got_contacts == placeholders,
      f"got {got_contacts}, want {placeholders}")
built_in_name = re.search(r'^set\(FRAMECALC_SHOP_NAME "(.*)" CACHE', cmake, re.M).group(1)
check("its shop name is the built-in one, so its answers read as with no file",
      printed.get("ShopName") == built_in_name == built_in.get("ShopName"),
      f"got {printed.get('ShopName')!r}, built in {built_in_name!r}, "
      f"without a name {built_in.get('ShopName')!r}")
check("so an untouched installation says it is a demonstration",
      printed.get("DemonstrationBuild") is True and printed.get("ContactsFrom") == "file",
      json.dumps(printed, ensure_ascii=False)[:300])
want_rates = built_in["Prices"]
got_rates = printed.get("Prices", {})
check(f"the program has rates to compare ({len(want_rates)})",
      len(want_rates) > 0 and all(rate["From"] == "default" for rate in want_rates.values()))
missing = [role for role, rate in got_rates.items() if rate.get("From") != "file"]
check("the file names every rate of the price list", not missing and got_rates.keys() ==
      want_rates.keys(), "not in the file: " + ", ".join(missing))
changed = [f"{role}: file {got_rates[role]['Text']}, built in {rate['Text']}"
           for role, rate in want_rates.items()
           if role in got_rates and got_rates[role]["Text"] != rate["Text"]]
check("every rate in the file is written exactly as the built-in value", not changed,
      "\n".join(changed))

# The offer's terms stand commented out; each line, taken in as it is, reads.
text = open(template, encoding="utf-8").read()
terms = re.findall(r"^# ((valid_days|vat|legal_name|inn|kpp|address|note) = .*?)\s+#", text, re.M)
check("the file names every term of the offer, commented out",
      sorted(key for _, key in terms) ==
      sorted(["valid_days", "vat", "legal_name", "inn", "kpp", "address", "note"]),
      f"found {[key for _, key in terms]}")
check("so that an untouched file keeps the default terms",
      printed.get("Offer", {}).get("ValidDays") == 30 and printed["Offer"].get("Vat") == "none",
      json.dumps(printed.get("Offer"), ensure_ascii=False))
with tempfile.TemporaryDirectory() as work:
    taken = os.path.join(work, "shop.toml")
    with open(taken, "w", encoding="utf-8") as f:
        f.write(re.sub(r"^# ((valid_days|vat|legal_name|inn|kpp|address|note) = )", r"\1", text,
                       flags=re.M))
    run, with_terms = settings(taken)
check("every commented term, taken in, reads",
      with_terms is not None and with_terms["Offer"]["LegalName"] != "",
      f"exit {run.returncode}: {run.stderr}")
checks.finish()
