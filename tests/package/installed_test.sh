#!/usr/bin/env bash
# The package as a shop installs it: a clean, minimal Debian 12 root made
# by mmdebstrap from Debian's packages (kept as a tarball under
# build/package-test/, with the downloaded packages, between runs), the
# package installed there by apt with only its Depends, and then, run from
# /usr/bin inside that root:
#   - framecalc-quote --version; with the package's own settings file
#     (/etc/framecalc/shop.toml, a conffile) --settings says it is a
#     demonstration and the worked quotes come out as the built-in prices
#     make them;
#   - the shop's settings file SHOP.toml put in its place: --settings
#     shows its contacts and rates, and the quotes are those the reference
#     program gives with --shop SHOP.toml; an edited price takes effect on
#     the next quote, an upgrade of the package keeps the edit, and a bad
#     edit makes framecalc-quote exit 4 naming the file, line and key;
#   - the price widget's files in /usr/share/framecalc/web, its settings.json
#     made from the settings file in effect (by the postinst, by
#     framecalc-web-settings after an edit, and kept as it was when the
#     file is refused), and the widget's engine with that settings.json
#     quoting as the installed framecalc-quote does; served by Debian's
#     nginx with the README's location lines: the module as
#     application/wasm, compressed with brotli and gzip, the engine as
#     JavaScript and the shop's settings.json;
#   - framecalc started by its menu entry's Exec line on a virtual display:
#     its window appears with its caption, icon and the entry's window class;
#   - with the recommended LibreOffice Writer added, "Описание" after a
#     quote opens a Writer window: the office module was found where the
#     installed program looks for it.
# Usage: installed_test.sh PACKAGE.deb SHOP.toml REFERENCE-FRAMECALC-QUOTE
#   (Node.js on this machine runs the installed widget's engine)
#   (as root, or through sudo; the reference is a framecalc-quote of the
#   same source built on this machine, such as build/dev/bin/framecalc-quote)
set -euo pipefail
if [ "$(id -u)" != 0 ]; then
    exec sudo "$0" "$@"
fi
if [ -z "${FRAMECALC_PRIVATE_MOUNTS:-}" ]; then
    # Mounts of the root end with this script.
    exec env FRAMECALC_PRIVATE_MOUNTS=1 unshare --mount --propagation private -- "$0" "$@"
fi
deb=$(realpath "$1")
shop_toml=$(realpath "$2")
reference=$(realpath "$3")
# The settings file the reference program's build made from its rates.
template=$(dirname "$reference")/../packaging/shop.toml
here=$(cd "$(dirname "$0")" && pwd)
source_root=$(cd "$here/../.." && pwd)
work=$source_root/build/package-test
base=$work/debian12-apt.tar
archives=$work/apt-archives
root=$work/root
caption="Калькулятор багета, карманов и перекидных устройств"
started=$SECONDS

# shellcheck source=scripts/lib/checks.sh
. "$source_root/scripts/lib/checks.sh"
finish() {
    echo "installed package: $passes passed, $failures failed ($((SECONDS - started)) s)"
    [ "$failures" = 0 ]
}
# shellcheck source=scripts/lib/cleanup.sh
. "$source_root/scripts/lib/cleanup.sh"

mkdir -p "$work" "$archives/partial"
if [ ! -f "$base" ]; then
    echo "installed_test.sh: making the clean Debian 12 root (mmdebstrap, once)"
    # The machine's own Debian sources, else Debian's redirector.
    mirror=http://deb.debian.org/debian
    for sources in /etc/apt/sources.list.d/debian.sources /etc/apt/sources.list; do
        if [ -s "$sources" ] && grep -q '^[^#]*debian' "$sources"; then mirror=$sources; break; fi
    done
    mmdebstrap --variant=apt --mode=root --format=tar --skip=cleanup/apt/lists \
        --aptopt='Acquire::Check-Valid-Until "false"' \
        bookworm "$base.tmp" "$mirror" < /dev/null
    mv "$base.tmp" "$base"
fi
# Mounts of an earlier run ended with it, so this removes files only.
rm -rf --one-file-system "$root"
mkdir -p "$root"
tar -xf "$base" -C "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# No services start in the root.
printf '#!/bin/sh\nexit 101\n' > "$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount --rbind /sys "$root/sys"
mount --bind "$archives" "$root/var/cache/apt/archives"
mkdir -p "$root/tmp/.X11-unix" /tmp/.X11-unix
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"

in_root() {
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive /usr/sbin/chroot "$root" "$@"
}
apt_in_root() {
    # A throw-away root needs no fsync after every file.
    in_root apt-get -q -o APT::Sandbox::User=root -o Dpkg::Use-Pty=0 \
        -o Dpkg::Options::=--force-unsafe-io "$@"
}

echo "installed_test.sh: installing $(basename "$deb") with its dependencies"
cp "$deb" "$root/tmp/"
apt_in_root update >/dev/null
t0=$SECONDS
apt_in_root install -y --no-install-recommends "/tmp/$(basename "$deb")" > "$work/apt-install.log"
echo "installed_test.sh: apt installed it in $((SECONDS - t0)) s"
installed() { [ "$(in_root dpkg-query -W -f='${Status}' framecalc)" = "install ok installed" ]; }
check "the package is installed" installed

# The command line, from /usr/bin.
# shellcheck source=scripts/lib/version.sh
. "$source_root/scripts/lib/version.sh"
version=$(framecalc_version)
check "the package's version is the project's, $version" \
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ]
printed=$(in_root /usr/bin/framecalc-quote --version) || printed="exit $?"
check "framecalc-quote --version prints 'framecalc-quote $version' (got '$printed')" \
    [ "$printed" = "framecalc-quote $version" ]
# The package's settings file: placeholder contacts, every rate built in.
shop_file=/etc/framecalc/shop.toml
check "the package installs $shop_file as a conffile" \
    grep -qE "^ $shop_file [0-9a-f]{32}\$" <<<"$(in_root dpkg-query -W -f='${Conffiles}\n' framecalc)"
check "$shop_file is the build's packaging/shop.toml" cmp "$template" "$root$shop_file"
settings_json=$(in_root /usr/bin/framecalc-quote --settings) || settings_json="exit $?"
check "framecalc-quote --settings reads $shop_file: placeholder contacts, a demonstration" \
    python3 "$here/check_settings.py" "$template" "$settings_json" "$shop_file"
check "and says \"DemonstrationBuild\":true" grep -qF '"DemonstrationBuild":true' <<<"$settings_json"
quotes=$source_root/tests/data/quotes.txt
if python3 "$here/check_quotes.py" "$quotes" "$template" \
    env -i LANG=C.UTF-8 /usr/sbin/chroot "$root" /usr/bin/framecalc-quote > "$work/quotes.log"; then
    check "the worked quotes and one quote per tab ($(tail -n 1 "$work/quotes.log"))" true
else
    cat "$work/quotes.log"
    check "the worked quotes and one quote per tab" false
fi

# The price widget, for a web server to serve as it is, and its
# settings.json: a link to the file that the postinst wrote from the
# settings file in effect.
web=/usr/share/framecalc/web
web_settings=/var/lib/framecalc-web/settings.json
missing=""
for file in index.html widget.js widget.css engine.mjs framecalc-engine.mjs \
    framecalc-engine.wasm framecalc-quotes.mjs framecalc-quotes.wasm THIRD-PARTY-NOTICES.txt; do
    [ -s "$root$web/$file" ] || missing="$missing $file"
done
check "the widget's files are installed in $web (missing:${missing:- none})" [ -z "$missing" ]
check "$web/settings.json is a link to $web_settings" \
    [ "$(readlink "$root$web/settings.json")" = "$web_settings" ]
# What a web server in the root would send for settings.json.
served_settings() { in_root cat "$web/settings.json" 2>&1 || echo "exit $?"; }
same "after the install, settings.json is framecalc-quote --settings --page of the package's $shop_file" \
    "$(in_root /usr/bin/framecalc-quote --settings --page)" "$(served_settings)"
served=$(served_settings)
check "settings.json, served to every visitor, names no file of the machine and no [orders] terms" \
    [ "${served#*\"File\"}${served#*\"Orders\":}" = "$served$served" ]
# widget_answers: the installed widget's engine with the root's
# settings.json, and the installed program, on requests of every tab.
widget_requests='{"tab":"frame","WidthText":"600","HeightText":"400","QuantityText":"10","FrameMaterial":"Silver","FrameBase":"Plastic4","Steklo":true}
{"tab":"pocket","PocketKind":"Deep","WidthText":"210","HeightText":"297","QuantityText":"20"}
{"tab":"torn","FramesText":"3","QuantityText":"7","TornFormat":"A2","ColourWord":"разноцветная"}
{"tab":"pocket","QuantityText":"0"}'
widget_answers() {
    node "$here/widget_answers.mjs" "$root$web" "$root$web_settings" <<<"$widget_requests" 2>&1 ||
        echo "the widget's engine: exit $?"
}
program_answers() {
    in_root /usr/bin/framecalc-quote --jsonl --decimal-separator , <<<"$widget_requests" 2>&1 ||
        echo "framecalc-quote: exit $?"
}
same "the widget's engine with its settings.json quotes as the installed framecalc-quote" \
    "$(program_answers)" "$(widget_answers)"
same "the widget's quotes-only module with its settings.json quotes as the installed framecalc-quote" \
    "$(program_answers)" \
    "$(node "$here/widget_answers.mjs" "$root$web" "$root$web_settings" --quotes-only \
        <<<"$widget_requests" 2>&1 || echo "the widget's quotes-only engine: exit $?")"

# answers NAME [--shop FILE]: the installed program's answers to the worked
# requests in $work/answers-NAME; reference_answers NAME FILE: the
# reference program's with --shop FILE.
answers() {
    local name=$1
    shift
    python3 "$here/quote_answers.py" "$quotes" "$work/answers-$name" \
        env -i LANG=C.UTF-8 /usr/sbin/chroot "$root" /usr/bin/framecalc-quote "$@"
}
reference_answers() {
    python3 "$here/quote_answers.py" "$quotes" "$work/answers-$1" \
        env -i LANG=C.UTF-8 "$reference" --shop "$2"
}
answers built-in
# The shop's own file in its place.
install -D -m 644 "$shop_toml" "$root$shop_file"
settings_json=$(in_root /usr/bin/framecalc-quote --settings) || settings_json="exit $?"
check "with the shop's file, --settings shows its contacts and rates" \
    python3 "$here/check_settings.py" "$shop_toml" "$settings_json" "$shop_file"
answers shop
reference_answers shop-reference "$shop_toml"
check "with the shop's file the quotes are the reference's with --shop $(basename "$shop_toml")" \
    cmp "$work/answers-shop-reference" "$work/answers-shop"
check "and differ from the built-in prices' quotes" \
    bash -c "! cmp -s '$work/answers-built-in' '$work/answers-shop'"
# The administrator writes the widget's settings from the shop's file.
before_web_settings=$(served_settings)
written=$(in_root /usr/sbin/framecalc-web-settings 2>&1) || written="$written (exit $?)"
check "framecalc-web-settings writes $web_settings ($written)" \
    [ "$written" = "framecalc-web-settings: wrote $web_settings" ]
check "then settings.json carries the shop's contacts and rates" \
    python3 "$here/check_settings.py" "$shop_toml" "$(served_settings)" -
check "and differs from the package's" [ "$before_web_settings" != "$(served_settings)" ]
check "it is readable by the web server (mode 644)" \
    [ "$(stat -c %a "$root$web_settings")" = 644 ]
same "the widget's engine with the shop's settings.json quotes as the installed framecalc-quote" \
    "$(program_answers)" "$(widget_answers)"
# And makes the same offer of a basket of every tab, the number aside.
offer_request="{\"Lines\":[$(paste -sd, <<<"$(head -n 3 <<<"$widget_requests")")],\"Customer\":{\"Name\":\"Иван\"}}"
program_offer=$(in_root env FRAMECALC_TODAY=2026-03-09 /usr/bin/framecalc-quote --offer --decimal-separator , \
    <<<"$offer_request" | node "$here/widget_answers.mjs" --without-number 2>&1) ||
    program_offer="framecalc-quote --offer: exit $?"
widget_offer=$(node "$here/widget_answers.mjs" "$root$web" "$root$web_settings" --offer 2026-03-09 \
    <<<"$offer_request" 2>&1) || widget_offer="the widget's engine: exit $?"
same "the widget's engine makes the installed framecalc-quote --offer's offer, the number aside" \
    "$program_offer" "$widget_offer"
check "and it carries the shop's contacts" grep -qF "$(sed -n 's/^order_mailbox = "\(.*\)"$/\1/p' "$shop_toml")" <<<"$widget_offer"

# An administrator edits a price: the next quote takes it.
sed -i 's/^plasticMouldingPerMetre = 120$/plasticMouldingPerMetre = 135/' "$root$shop_file"
cp "$root$shop_file" "$work/edited.toml"
check "the edit changed the file" bash -c "! cmp -s '$shop_toml' '$work/edited.toml'"
answers edited
reference_answers edited-reference "$work/edited.toml"
check "after an edit of $shop_file the next quotes use the new price" \
    cmp "$work/answers-edited-reference" "$work/answers-edited"
check "and differ from the quotes before the edit" \
    bash -c "! cmp -s '$work/answers-shop' '$work/answers-edited'"

# An upgrade keeps the edited file: the same package at a higher version,
# installed by dpkg with nobody to answer a question.
upgrade_version="$version+1"
rm -rf "$work/upgrade"
dpkg-deb -R "$deb" "$work/upgrade"
sed -i "s/^Version: .*/Version: $upgrade_version/" "$work/upgrade/DEBIAN/control"
dpkg-deb -b -Zxz -z1 "$work/upgrade" "$root/tmp/framecalc-upgrade.deb" > /dev/null
if in_root dpkg -i /tmp/framecalc-upgrade.deb < /dev/null > "$work/upgrade.log" 2>&1; then
    upgraded=yes
else
    upgraded=no
    cat "$work/upgrade.log"
fi
check "dpkg -i upgrades the package to $upgrade_version without a question" \
    [ "$upgraded:$(in_root dpkg-query -W -f='${Version}' framecalc)" = "yes:$upgrade_version" ]
check "the upgrade kept the edited $shop_file" cmp "$work/edited.toml" "$root$shop_file"
answers upgraded
check "and the upgraded programs quote with the edited price" \
    cmp "$work/answers-edited-reference" "$work/answers-upgraded"
same "the upgrade wrote settings.json from the edited file" \
    "$(in_root /usr/bin/framecalc-quote --settings --page)" "$(served_settings)"

# A bad edit: framecalc-quote refuses the file, naming its line and key.
line=$(grep -n '^markup = ' "$root$shop_file" | cut -d: -f1)
sed -i 's/^markup = .*/markup = -1/' "$root$shop_file"
for mode in --settings frame; do
    status=0
    err=$(in_root /usr/bin/framecalc-quote "$mode" 2>&1 >/dev/null) || status=$?
    check "framecalc-quote $mode with markup = -1 on line $line exits 4 naming $shop_file:$line: prices.markup (exit $status: $err)" \
        bash -c '[ "$1" = 4 ] && [[ $2 == "framecalc-quote: shop settings: $3: "?* ]]' _ \
        "$status" "$err" "$shop_file:$line: prices.markup"
done
# A refused file leaves the widget's settings as they were.
before_web_settings=$(served_settings)
status=0
err=$(in_root /usr/sbin/framecalc-web-settings 2>&1) || status=$?
check "framecalc-web-settings with markup = -1 exits 4 naming $shop_file:$line (exit $status: $err)" \
    bash -c '[ "$1" = 4 ] && [[ $2 == *"$3"* ]]' _ "$status" "$err" "$shop_file:$line: prices.markup"
same "and settings.json stays as it was" "$before_web_settings" "$(served_settings)"
check "no half-written file is left beside it" \
    [ "$(ls "$root$(dirname "$web_settings")")" = "$(basename "$web_settings")" ]
install -D -m 644 "$shop_toml" "$root$shop_file"

# The widget served by nginx with the README's location lines, as a shop
# puts it on its site: each file with its type, the module compressed.
apt_in_root install -y --no-install-recommends nginx libnginx-mod-http-brotli-filter \
    >> "$work/apt-install.log"
# The README's first nginx block: the location of the widget's files.
location=$(awk '/^```nginx$/ { if (++n == 1) { on = 1; next } } on && /^```$/ { exit } on' \
    "$source_root/README.md")
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat > "$root/etc/nginx/framecalc-test.conf" <<CONF
user www-data;
include /etc/nginx/modules-enabled/*.conf;
error_log /tmp/nginx-error.log;
pid /tmp/nginx-test.pid;
events {}
http {
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    access_log off;
    server {
        listen 127.0.0.1:$port;
$location
    }
}
CONF
in_root nginx -c /etc/nginx/framecalc-test.conf -g 'daemon off;' > "$work/nginx.log" 2>&1 &
at_exit_end_process "$!"
site=http://127.0.0.1:$port/framecalc
for _ in $(seq 1 100); do
    curl -s -o /dev/null "$site/index.html" && break
    sleep 0.1
done
# served PATH ENCODING: "TYPE ENCODING" of nginx's answer, the body in $work/served.
served() {
    curl -s --compressed -H "Accept-Encoding: $2" -o "$work/served" \
        -w '%{content_type} %header{content-encoding}' "$site/$1" 2>&1 || echo "curl exit $?"
}
for case in "framecalc-engine.wasm br:application/wasm br" "framecalc-engine.wasm gzip:application/wasm gzip" \
    "engine.mjs br:text/javascript br" "framecalc-engine.mjs gzip:text/javascript gzip" \
    "framecalc-quotes.wasm br:application/wasm br" "framecalc-quotes.mjs br:text/javascript br" \
    "widget.js br:text/javascript br" "widget.css br:text/css br" "index.html gzip:text/html gzip" \
    "settings.json br:application/json br"; do
    request=${case%%:*} want=${case#*:}
    file=${request% *}
    got=$(served "$file" "${request#* }")
    check "nginx serves $file as '$want' (got '$got') with the installed bytes" \
        bash -c '[ "$1" = "$2" ] && cmp -s "$3" "$4"' _ "$want" "$got" "$work/served" \
        "$root$(in_root realpath "$web/$file")"
done
[ "$failures" = 0 ] || cat "$root/tmp/nginx-error.log" "$work/nginx.log"

# The same page served by the installed service itself, as its unit runs it
# (--web with the package's folder): each file with its type and in the
# coding asked for, from the package's precompressed files, and a
# settings.json that is the settings in effect.
missing=""
for file in index.html widget.js widget.css engine.mjs framecalc-engine.mjs \
    framecalc-engine.wasm framecalc-quotes.mjs framecalc-quotes.wasm THIRD-PARTY-NOTICES.txt; do
    for suffix in .br .gz; do
        # No older than the file, to the second (the service sends none that is).
        [ -s "$root$web/$file$suffix" ] &&
            [ "$(stat -c %Y "$root$web/$file$suffix")" -ge "$(stat -c %Y "$root$web/$file")" ] ||
            missing="$missing $file$suffix"
    done
done
check "the widget's files come precompressed with brotli and gzip (missing:${missing:- none})" \
    [ -z "$missing" ]
unit=$(find "$root/lib/systemd/system" "$root/usr/lib/systemd/system" -name framecalc-quote.service \
    2>/dev/null | head -n 1)
web_dir=$(sed -n 's/^ExecStart=.* --web \([^ ]*\).*/\1/p' "$unit")
check "the unit serves the widget's folder ($web_dir)" [ "$web_dir" = "$web" ]
service_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
in_root /usr/bin/framecalc-quote --serve "127.0.0.1:$service_port" --web "$web_dir" \
    > "$work/service.log" 2>&1 &
at_exit_end_process "$!"
site=http://127.0.0.1:$service_port
for _ in $(seq 1 100); do
    curl -s -o /dev/null "$site/health" && break
    sleep 0.1
done
for case in "framecalc-engine.wasm br:application/wasm br" \
    "framecalc-engine.wasm gzip:application/wasm gzip" \
    "framecalc-engine.wasm identity:application/wasm " \
    "engine.mjs br:text/javascript; charset=utf-8 br" \
    "framecalc-engine.mjs gzip:text/javascript; charset=utf-8 gzip" \
    "framecalc-quotes.wasm br:application/wasm br" \
    "framecalc-quotes.mjs gzip:text/javascript; charset=utf-8 gzip" \
    "widget.js gzip, deflate, br:text/javascript; charset=utf-8 br" \
    "widget.css br:text/css; charset=utf-8 br" "index.html gzip:text/html; charset=utf-8 gzip" \
    "THIRD-PARTY-NOTICES.txt br:text/plain; charset=utf-8 br"; do
    request=${case%%:*} want=${case#*:}
    file=${request%% *}
    got=$(served "$file" "${request#* }")
    check "framecalc-quote --web serves $file as '$want' (got '$got') with the installed bytes" \
        bash -c '[ "$1" = "$2" ] && cmp -s "$3" "$4"' _ "$want" "$got" "$work/served" "$root$web/$file"
done
got=$(served "" "br")
check "and / as index.html (got '$got')" \
    bash -c '[ "$1" = "text/html; charset=utf-8 br" ] && cmp -s "$2" "$3"' _ "$got" "$work/served" \
    "$root$web/index.html"
same "its settings.json is the settings in effect, as GET /settings gives them" \
    "$(curl -s "$site/settings")" "$(curl -s "$site/settings.json")"
status=$(curl -s -o /dev/null -w '%{http_code}' --path-as-is "$site/../../etc/passwd")
check "a path out of the folder gets 404 (got $status)" [ "$status" = 404 ]
[ "$failures" = 0 ] || cat "$work/service.log"

# The menu entry, icon and metainfo as installed.
app_id=$(basename "$(ls "$root"/usr/share/applications/*.desktop)" .desktop)
entry=$root/usr/share/applications/$app_id.desktop
check "desktop-file-validate passes $app_id.desktop" desktop-file-validate "$entry"
check "appstreamcli validate passes the metainfo" \
    appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml"
check "the entry's icon is in the hicolor theme" \
    test -f "$root/usr/share/icons/hicolor/scalable/apps/$(sed -n 's/^Icon=//p' "$entry").svg"
check "the metainfo does not call it a demonstration build" \
    bash -c "! grep -qi demonstration '$root/usr/share/metainfo/$app_id.metainfo.xml'"

screen_on_failure() {  # the whole virtual screen, for a failure's reader
    xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > "$work/screen-at-failure.png" &&
        echo "    the screen: $work/screen-at-failure.png"
}

# The window, started as the menu starts it, on a virtual display.
# shellcheck source=scripts/lib/virtual-display.sh
. "$source_root/scripts/lib/virtual-display.sh"
start_virtual_display 220 181 1280x800x24 || { echo "FAIL: no free display number"; exit 1; }
display=$DISPLAY

exec_line=$(sed -n 's/^Exec=//p' "$entry" | head -n 1)
# Field codes (%f, %U...) stand for files and addresses; the entry opens none.
exec_line=$(sed 's/ *%[a-zA-Z]//g' <<<"$exec_line")
run_in_root() {
    env -i PATH=/usr/bin:/bin HOME=/root LANG=C.UTF-8 DISPLAY="$display" \
        XDG_RUNTIME_DIR=/tmp/runtime /usr/sbin/chroot "$root" /bin/sh -c "mkdir -p -m 700 /tmp/runtime; exec $1"
}
echo "installed_test.sh: starting '$exec_line' from the menu entry"
run_in_root "$exec_line" > "$work/framecalc.log" 2>&1 &
app_pid=$!
at_exit_end_process "$app_pid"
window=$(wait_for_window "$caption" 20 "$app_pid") || true
check "the window '$caption' appears" [ -n "$window" ]
if [ -z "$window" ]; then
    cat "$work/framecalc.log"
    finish
    exit 1
fi
wm_class=$(xprop -id "$window" WM_CLASS | sed 's/.*= //')
want_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
check "its window class ($wm_class) is the entry's StartupWMClass $want_class" \
    grep -q "\"$want_class\"\$" <<<"$wm_class"
check "it carries an icon" bash -c "xprop -id $window _NET_WM_ICON | grep -q 'Icon ('"
pid_of_window=$(xprop -id "$window" _NET_WM_PID | sed 's/.*= //')
check "it is the program in the clean root (/proc/$pid_of_window/exe)" \
    bash -c "[ \"\$(readlink /proc/$pid_of_window/exe)\" = '$root/usr/bin/framecalc' ]"

# The office module: with the recommended Writer installed, a quote and a
# click on "Описание" open a Writer document.
writer=$(dpkg-deb -f "$deb" Recommends | tr ',' '\n' | sed 's/^ *//; s/ .*//' |
    grep -m1 '^libreoffice-writer$' || true)
check "the package recommends libreoffice-writer" [ -n "$writer" ]
t0=$SECONDS
apt_in_root install -y --no-install-recommends libreoffice-writer >> "$work/apt-install.log"
echo "installed_test.sh: apt installed LibreOffice Writer in $((SECONDS - t0)) s"
# "Рассчитать" of the frame tab, then the label "Описание" above the answer.
xdotool mousemove --window "$window" 115 370 click 1
sleep 1
xdotool mousemove --window "$window" 270 68 click 1
writer_window=""
for _ in $(seq 1 900); do
    writer_window=$(xdotool search --onlyvisible --name "LibreOffice Writer" 2>/dev/null | head -n 1 || true)
    [ -n "$writer_window" ] && break
    sleep 0.1
done
check "Описание opens a LibreOffice Writer window: the office module was found" \
    [ -n "$writer_window" ]
[ -n "$writer_window" ] || screen_on_failure
[ -z "$writer_window" ] || echo "    its caption: $(xdotool getwindowname "$writer_window")"

# A relocated install still finds the module: the program and its private
# folder moved together under /opt, the installed module removed.
writer_windows() { xdotool search --onlyvisible --name "LibreOffice Writer" 2>/dev/null | wc -l; }
before=$(writer_windows)
# The first framecalc ends; its process is the one that owns its window.
kill "$pid_of_window" 2>/dev/null || true
for _ in $(seq 1 100); do
    [ -e "/proc/$pid_of_window" ] || break
    sleep 0.1
done
module_dir=$(dirname "$(cd "$root" && ls usr/lib/*/framecalc/framecalc_office.so)")
# /usr/bin and /usr/lib/... become /opt/framecalc/bin and /opt/framecalc/lib/...
relocated_module_dir=/opt/framecalc/${module_dir#usr/}
mkdir -p "$root/opt/framecalc/bin" "$root$(dirname "$relocated_module_dir")"
cp "$root/usr/bin/framecalc" "$root/opt/framecalc/bin/"
mv "$root/$module_dir" "$root$relocated_module_dir"
run_in_root /opt/framecalc/bin/framecalc >> "$work/framecalc.log" 2>&1 &
app_pid=$!
at_exit_end_process "$app_pid"
# The new window may get the old one's id: X reuses a gone client's ids.
window=$(wait_for_window "$caption" 20) || true
if [ -n "$window" ]; then
    # Without a window manager nothing keeps it above the Writer window:
    # raise it, so that the clicks reach it.
    xdotool windowraise "$window"
    sleep 1
    xdotool mousemove --window "$window" 115 370 click 1
    sleep 1
    xdotool mousemove --window "$window" 270 68 click 1
    for _ in $(seq 1 900); do
        [ "$(writer_windows)" -gt "$before" ] && break
        sleep 0.1
    done
fi
check "relocated to /opt/framecalc, Описание opens another Writer document" \
    [ "$(writer_windows)" -gt "$before" ]
[ "$(writer_windows)" -gt "$before" ] || screen_on_failure
# The office started by the export runs on in the root; end it with the test.
for pid in $(ls -1 /proc | grep -E '^[0-9]+$'); do
    exe=$(readlink "/proc/$pid/exe" 2>/dev/null || true)
    case $exe in "$root"/*) at_exit_end_process "$pid" ;; esac
done
finish
