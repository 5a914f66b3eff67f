# Fetches and unpacks one Debian source package with apt, through a source
# list, state and cache of its own, so that the machine's apt configuration
# stays as it is. Source this file, then:
#   fetch_debian_source PACKAGE VERSION DEST
# leaves the unpacked tree in DEST/PACKAGE-<upstream version> and prints
# its path.
fetch_debian_source() {
    local package=$1 version=$2 dest=$3
    local apt_dir=$dest/apt
    local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts"
    cat >"$apt_dir/sources.list" <<LIST
deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm main
deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm-updates main
deb-src [signed-by=$keyring] http://deb.debian.org/debian-security bookworm-security main
LIST
    local apt_opts=(
        -o "Dir::Etc::sourcelist=$apt_dir/sources.list"
        -o "Dir::Etc::sourceparts=$apt_dir/parts"
        -o "Dir::State::Lists=$apt_dir/lists"
        -o "Dir::Cache=$apt_dir/cache"
        -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache="
        -o "APT::Sandbox::User=$(id -un)"
    )
    apt-get "${apt_opts[@]}" update -qq >&2
    (cd "$dest" && apt-get "${apt_opts[@]}" source -qq "$package=$version") >&2
    local upstream=${version#*:}
    upstream=${upstream%-*}
    local tree=$dest/$package-${upstream%%+*}
    [ -d "$tree" ] || tree=$dest/$package-$upstream
    [ -d "$tree" ] || { echo "no unpacked $package in $dest" >&2; return 1; }
    echo "$tree"
}
