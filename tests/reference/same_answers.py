#!/usr/bin/env python3
"""Two builds of framecalc-quote must give the very same bytes.

Random requests (those of quote_reference.py), and as many lines spoilt in
the ways a web form or a script spoils them (cut short, wrong types,
unknown keys and values, bytes that are not UTF-8, numbers beyond any
range, line-break variants), go through `--jsonl` of both programs with
each decimal separator; the outputs and exit statuses must be equal, and
each program must answer every non-empty line.

Usage: same_answers.py PROGRAM_A PROGRAM_B [COUNT] [SEED]
"""
import json
import os
import random
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quote_reference  # noqa: E402


def spoilt(rng, line):
    """One way of spoiling a request line, as bytes."""
    raw = line.encode()
    roll = rng.randrange(9)
    if roll == 0:
        return raw[: rng.randrange(len(raw))]
    if roll == 1:
        request = json.loads(line)
        key = rng.choice(sorted(request))
        request[key] = rng.choice([None, 12, 1.5, True, [], {}, "", "x" * 300])
        return json.dumps(request, ensure_ascii=False).encode()
    if roll == 2:
        request = json.loads(line)
        request[rng.choice(["Unknown", "tab2", "widthtext", ""])] = "1"
        return json.dumps(request, ensure_ascii=False).encode()
    if roll == 3:
        at = rng.randrange(len(raw))
        return raw[:at] + bytes([rng.choice([0x80, 0xC3, 0xFF, 0xED])]) + raw[at:]
    if roll == 4:
        request = json.loads(line)
        for key in request:
            if key.endswith("Text"):
                request[key] = rng.choice(["99999999999", "-1", "2147483648", "1e3", " 5", "٣"])
        return json.dumps(request, ensure_ascii=False).encode()
    if roll == 5:
        return rng.choice([b"[]", b"null", b"\"frame\"", b"{}", b"{\"tab\":1}", b"\xef\xbb\xbf{}"])
    if roll == 6:
        return raw + b"\r"
    if roll == 7:
        return b"   \t" + raw + b"  "
    request = json.loads(line)
    for key in request:
        # A name or the colour, never a flag or a number's text.
        if key != "tab" and not isinstance(request[key], bool) and not key.endswith("Text"):
            request[key] = rng.choice(["plastic", "GOLD", "A5", "", "Deep "])
    return json.dumps(request, ensure_ascii=False).encode()


def main():
    a, b = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 5000
    seed = int(sys.argv[4]) if len(sys.argv) > 4 else 20261219
    rng = random.Random(seed)
    lines = []
    for _ in range(count):
        line = json.dumps(quote_reference.random_request(rng), ensure_ascii=False)
        lines.append(line.encode())
        lines.append(spoilt(rng, line))
    body = b"\n".join(lines) + b"\n"
    # Empty lines, CR LF ones included, get no answer.
    expected = sum(1 for line in lines if line.rstrip(b"\r"))
    failures = 0
    for separator in (",", "."):
        runs = [subprocess.run([p, "--jsonl", "--decimal-separator", separator], input=body,
                               capture_output=True) for p in (a, b)]
        answers = runs[0].stdout.count(b"\n")
        same = (runs[0].stdout == runs[1].stdout and runs[0].returncode == runs[1].returncode
                and answers == expected)
        print(("ok: " if same else "FAIL: ") +
              f"{len(lines)} lines (half spoilt), separator {separator!r}: {answers} answer lines "
              f"for {expected} non-empty, "
              f"exit {runs[0].returncode} and {runs[1].returncode}")
        if not same:
            failures += 1
            for n, (x, y) in enumerate(zip(runs[0].stdout.split(b"\n"), runs[1].stdout.split(b"\n"))):
                if x != y:
                    print(f"first difference at answer {n + 1}:\n  {x[:300]!r}\n  {y[:300]!r}")
                    break
            print(runs[1].stderr.decode(errors="replace")[-2000:])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
