#!/usr/bin/env python3
"""The systemd unit of framecalc-quote --serve, as systemd reads it and as
the service runs under its limits.

Usage: service_unit_test.py UNIT FRAMECALC_QUOTE

UNIT is the configured framecalc-quote.service of a build. Checks that
systemd takes it, that its sandbox scores as safe, that only loopback
peers and TCP sockets are allowed, that memory and descriptors are bounded
and that the bound on descriptors leaves room for every connection the
service accepts: with the unit's LimitNOFILE, as many clients as
--max-connections are all answered at once.
Prints one "ok:"/"FAIL:" line per check; exits 1 on any failure.
"""
import json
import os
import re
import resource
import shlex
import socket
import subprocess
import sys
import tempfile
import time

checks = {"failed": 0}


def check(ok, what, detail=""):
    print(("ok: " if ok else "FAIL: ") + what + ("" if ok else "\n  " + str(detail)[:2000]))
    checks["failed"] += 0 if ok else 1


def settings(text):
    """The [Service] settings as name -> list of values, in order."""
    found = {}
    section = None
    for line in text.splitlines():
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        if line.startswith("["):
            section = line
        elif section == "[Service]" and "=" in line:
            name, value = line.split("=", 1)
            found.setdefault(name, []).append(value)
    return found


def size_bytes(text):
    units = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30, "T": 1 << 40}
    match = re.fullmatch(r"(\d+)([KMGT]?)", text)
    return int(match.group(1)) * units.get(match.group(2), 1) if match else None


def main():
    unit_path, exe = sys.argv[1], sys.argv[2]
    with open(unit_path, encoding="utf-8") as f:
        text = f.read()
    service = settings(text)
    command = shlex.split(service["ExecStart"][-1])
    max_connections = 256
    if "--max-connections" in command:
        max_connections = int(command[command.index("--max-connections") + 1])

    with tempfile.TemporaryDirectory() as folder:
        # The unit as installed, its program where this build has it.
        unit = os.path.join(folder, "framecalc-quote.service")
        with open(unit, "w", encoding="utf-8") as f:
            f.write(text.replace(command[0], os.path.abspath(exe)))
        run = subprocess.run(["systemd-analyze", "verify", "--man=no", unit],
                             capture_output=True, text=True, check=False)
        check(run.returncode == 0 and not run.stderr.strip(), "systemd-analyze verify takes the unit",
              run.stderr)
        run = subprocess.run(["systemd-analyze", "security", "--offline=true", "--json=short", unit],
                             capture_output=True, text=True, check=False)
        try:
            report = {item["name"]: item for item in json.loads(run.stdout)}
        except ValueError:
            report = {}
        check(bool(report), "systemd-analyze security reads the unit", run.stderr)
        score = subprocess.run(["systemd-analyze", "security", "--offline=true", unit],
                               capture_output=True, text=True, check=False).stdout
        level = re.search(r"Overall exposure level for \S+: ([0-9.]+) (\w+)", score)
        check(level is not None and float(level.group(1)) <= 1.0 and level.group(2) == "SAFE",
              "the sandbox scores SAFE, at most 1.0", level.group(0) if level else score[-500:])
        for name in ["RestrictAddressFamilies=~AF_UNIX", "RestrictAddressFamilies=~AF_PACKET",
                     "PrivateUsers=", "User=/DynamicUser=", "CapabilityBoundingSet=~CAP_SYS_ADMIN",
                     "SystemCallFilter=~@privileged"]:
            item = report.get(name, {})
            check(item.get("set") is True, f"security: {name} is in force", item)

    check(service.get("IPAddressDeny") == ["any"] and service.get("IPAddressAllow") == ["localhost"],
          "only loopback peers: IPAddressDeny=any, IPAddressAllow=localhost",
          (service.get("IPAddressDeny"), service.get("IPAddressAllow")))
    families = " ".join(service.get("RestrictAddressFamilies", [])).split()
    check(sorted(families) == ["AF_INET", "AF_INET6"], "sockets: TCP over IPv4 and IPv6 only", families)
    memory = size_bytes(service.get("MemoryMax", [""])[-1])
    check(memory is not None and memory <= 4 << 30, "MemoryMax= bounds the service", memory)
    files = service.get("LimitNOFILE", [""])[-1]
    check(files.isdigit() and int(files) >= max_connections + 32,
          f"LimitNOFILE= leaves room for the {max_connections} connections", files)
    if not files.isdigit():
        return

    # Under that limit, the service answers as many clients at once as
    # it accepts.
    def limit():
        resource.setrlimit(resource.RLIMIT_NOFILE, (int(files), int(files)))

    process = subprocess.Popen([exe, "--serve", "127.0.0.1:0", "--threads", "2",
                                "--max-connections", str(max_connections)],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, preexec_fn=limit)
    try:
        first = process.stderr.readline().decode(errors="replace")
        port = int(re.search(r":(\d+)/", first).group(1))
        clients = []
        for _ in range(max_connections):
            client = socket.create_connection(("127.0.0.1", port), timeout=60)
            client.sendall(b"GET /health HTTP/1.1\r\nHost: x\r\n\r\n")
            clients.append(client)
        answered = 0
        for client in clients:
            got = b""
            while b'{"status":"ok"}' not in got:
                piece = client.recv(4096)
                if not piece:
                    break
                got += piece
            answered += b'{"status":"ok"}' in got
        check(answered == max_connections,
              f"with LimitNOFILE={files}, {max_connections} clients at once are all answered",
              f"{answered} answered")
        for client in clients:
            client.close()
    finally:
        process.terminate()
        process.wait(timeout=60)

    # systemctl reload: the unit's ExecReload=, run as systemd runs it, makes
    # the service read its settings file again.
    reload_command = service.get("ExecReload", [""])[-1]
    with tempfile.TemporaryDirectory() as folder:
        shop = os.path.join(folder, "shop.toml")

        def write_shop(mailbox):
            with open(shop, "w", encoding="utf-8") as f:
                f.write(f'[contacts]\nsite_base_url = "https://{mailbox}.example"\n'
                        f'site_display_name = "{mailbox}.example"\n'
                        f'order_mailbox = "zakaz@{mailbox}.example"\n'
                        f'consult_phone = "+7 (495) 123-45-67"\n')

        def served_settings(port):
            """GET /settings, or {} when the service does not answer."""
            try:
                with socket.create_connection(("127.0.0.1", port), timeout=60) as client:
                    client.sendall(b"GET /settings HTTP/1.0\r\n\r\n")
                    got = b""
                    while piece := client.recv(65536):
                        got += piece
                return json.loads(got.split(b"\r\n\r\n", 1)[1])
            except (OSError, ValueError, IndexError):
                return {}

        write_shop("before")
        process = subprocess.Popen([exe, "--serve", "127.0.0.1:0", "--shop", shop],
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE)
        try:
            port = int(re.search(r":(\d+)/", process.stderr.readline().decode()).group(1))
            write_shop("after")
            command = shlex.split(reload_command.replace("$MAINPID", str(process.pid)))
            run = subprocess.run(command or ["false"], capture_output=True, text=True, check=False)
            deadline = time.monotonic() + 60
            while (mailbox := served_settings(port).get("OrderMailbox")) != "zakaz@after.example":
                if time.monotonic() > deadline or process.poll() is not None:
                    break
                time.sleep(0.05)
        finally:
            process.terminate()
            process.wait(timeout=60)
        logged = process.stderr.read().decode(errors="replace")
        check(run.returncode == 0 and mailbox == "zakaz@after.example" and
              "shop settings reloaded from " + shop in logged,
              "ExecReload= makes the running service read its settings file again",
              (reload_command, run.returncode, run.stderr, logged, mailbox))


if __name__ == "__main__":
    main()
    print(f"{'FAILED' if checks['failed'] else 'passed'}: {checks['failed']} failed")
    sys.exit(1 if checks["failed"] else 0)
