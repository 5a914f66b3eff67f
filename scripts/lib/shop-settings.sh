# The shop's contacts for scripts/package-windows.sh (the Debian package takes
# none: they are in its settings file), read from a settings file and
# checked before anything is built. Source it; the values are in the
# array shop_setting, by key. A refusal ends the script with exit status 2
# and a message on standard error that starts with the script's name.
#
# The settings file holds "key = value" lines; # starts a comment. The keys
# are the four of shop_setting_keys and, optionally, screenshot_url.

shop_setting_keys=(site_base_url site_display_name order_mailbox consult_phone)
declare -gA shop_setting=()

shop_settings_refuse() {
    echo "${0##*/}: $*" >&2
    exit 2
}

# shop_settings_read FILE
#   takes each key of FILE that shop_setting does not hold yet, so that
#   values given on the command line win over the file.
shop_settings_read() {
    local file=$1 line line_no=0 key
    [ -r "$file" ] || shop_settings_refuse "cannot read the settings file $file"
    while IFS= read -r line || [ -n "$line" ]; do
        line_no=$((line_no + 1))
        line=${line%$'\r'}
        [[ $line =~ ^[[:space:]]*(#.*)?$ ]] && continue
        [[ $line =~ ^[[:space:]]*([a-z_]+)[[:space:]]*=[[:space:]]*(.*[^[:space:]])[[:space:]]*$ ]] ||
            shop_settings_refuse "$file:$line_no: expected \"key = value\""
        key=${BASH_REMATCH[1]}
        case " ${shop_setting_keys[*]} screenshot_url " in
            *" $key "*) ;;
            *) shop_settings_refuse "$file:$line_no: unknown key $key" ;;
        esac
        [ -n "${shop_setting[$key]+set}" ] || shop_setting[$key]=${BASH_REMATCH[2]}
    done <"$file"
}

# shop_settings_placeholder KEY: the value a build without the shop's own
# has (cmake/ShopSettings.cmake).
shop_settings_placeholder() {
    local top
    top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
    sed -n "s/^set(FRAMECALC_PLACEHOLDER_${1^^} \"\(.*\)\")$/\1/p" "$top/cmake/ShopSettings.cmake"
}

# shop_settings_example KEY: the value packaging/shop.conf.example gives,
# which is a made-up shop's too.
shop_settings_example() {
    local top
    top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
    sed -n "s/^[[:space:]]*$1[[:space:]]*=[[:space:]]*\(.*[^[:space:]]\)[[:space:]]*\$/\1/p" \
        "$top/packaging/shop.conf.example"
}

# shop_settings_check: every one of the four contacts is given and none is
# a placeholder or the example file's.
shop_settings_check() {
    local key value
    for key in "${shop_setting_keys[@]}"; do
        value=${shop_setting[$key]:-}
        [ -n "$value" ] || shop_settings_refuse "the setting $key is missing"
        [ "$value" != "$(shop_settings_placeholder "$key")" ] ||
            shop_settings_refuse "$key is the placeholder $value: give the shop's own," \
                "or use --demonstration"
        [ "$value" != "$(shop_settings_example "$key")" ] ||
            shop_settings_refuse "$key is the placeholder $value of packaging/shop.conf.example:" \
                "give the shop's own, or use --demonstration"
    done
}

# shop_settings_print: the settings as "key = value" lines, for
# --check-settings.
shop_settings_print() {
    local key
    for key in "${shop_setting_keys[@]}" screenshot_url; do
        [ -z "${shop_setting[$key]:-}" ] || printf '%s = %s\n' "$key" "${shop_setting[$key]}"
    done
}

# shop_settings_cmake_quote VALUE: VALUE as a quoted CMake argument, for
# the initial cache the build takes the contacts from.
shop_settings_cmake_quote() {
    local s=$1
    s=${s//\\/\\\\}
    s=${s//\"/\\\"}
    s=${s//\$/\\\$}
    printf '"%s"' "$s"
}
