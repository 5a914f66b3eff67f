#!/usr/bin/env bash
# Builds Qt's qtbase for 64-bit Windows from Debian's own qt6-base source
# package with Debian's MinGW-w64 (posix threads) against the host tools of
# Debian's qt6-base-dev, and installs it into a cache folder outside the
# clone. Does nothing when that folder is already complete.
# Usage: scripts/build-qt-windows.sh [--print-prefix | --print-configuration]
#   --print-prefix  only print the folder this recipe installs into
#   --print-configuration  only print the source package and the configure
#                   options this recipe builds with
# Environment: FRAMECALC_CACHE (default ~/.cache/framecalc), FRAMECALC_JOBS.
# Needs the packages of scripts/packages/windows.txt.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
qt_version=6.4.2
# The source must be the very release of the host tools it builds against.
deb_version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || true)
case "$deb_version" in
"$qt_version"+*) ;;
*)
    echo "qt6-base-dev $qt_version is not installed (found '${deb_version:-none}')" >&2
    exit 1
    ;;
esac

# The key covers everything that shapes the result: the configure flags
# (between the recipe marks below), the toolchain and the Debian release.
recipe_hash=$(cat <(sed -n '/^# recipe begin/,/^# recipe end/p' "$0") \
    "$here/qt-windows/toolchain.cmake" <(echo "$deb_version") |
    sha256sum | cut -c1-12)
cache=${FRAMECALC_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/framecalc}
prefix=$cache/qt-$qt_version-mingw-$recipe_hash
# The toolchain lives inside the prefix: Qt's own toolchain file records its
# absolute path and chain-loads it in every project that uses this Qt.
toolchain=$prefix/lib/cmake/framecalc-mingw-w64.cmake
# recipe begin
flags=(
    -G Ninja
    -DCMAKE_TOOLCHAIN_FILE="$toolchain"
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX="$prefix"
    -DQT_HOST_PATH=/usr
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_EXAMPLES=OFF
    -DQT_BUILD_TESTS=OFF
    -DQT_BUILD_BENCHMARKS=OFF
    -DQT_GENERATE_SBOM=OFF
    # Core, Gui, Widgets, Test, the Windows platform plug-in and style.
    -DFEATURE_gui=ON
    -DFEATURE_widgets=ON
    -DFEATURE_testlib=ON
    -DFEATURE_style_windows=ON
    -DFEATURE_style_windowsvista=ON
    -DFEATURE_sql=OFF
    -DFEATURE_network=OFF
    -DFEATURE_dbus=OFF
    -DFEATURE_xml=OFF
    -DFEATURE_concurrent=OFF
    -DFEATURE_printsupport=OFF
    -DFEATURE_vulkan=OFF
    # Dynamic OpenGL would otherwise override FEATURE_opengl=OFF.
    -DINPUT_opengl=no
    -DFEATURE_opengl=OFF
    # Debian's repacked source has no Wintab headers.
    -DFEATURE_tabletevent=OFF
    # Debian's cross-build patch turns the Android deployment tool on.
    -DFEATURE_androiddeployqt=OFF
    -DFEATURE_qmake=OFF
    # Without Direct2D qwindows.dll lacks its DirectWrite font database.
    -DFEATURE_direct2d=ON
    # Direct2D 1.1 only adds the qdirect2d platform plug-in, a second copy
    # of the Windows one that nothing loads.
    -DFEATURE_direct2d1_1=OFF
    -DFEATURE_system_zlib=OFF
    -DFEATURE_system_pcre2=OFF
    -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_freetype=OFF
    -DFEATURE_system_png=OFF
    -DFEATURE_system_jpeg=OFF
    -DFEATURE_sql_sqlite=OFF
    # Images: PNG only (the window shows no other format).
    -DFEATURE_jpeg=OFF
    -DFEATURE_gif=OFF
    -DFEATURE_ico=OFF
    # Widgets, dialogs and Gui parts the window and its tests never create;
    # each only costs build time. Fusion stays: the tests' boxes use it.
    -DFEATURE_graphicsview=OFF
    -DFEATURE_mdiarea=OFF
    -DFEATURE_dockwidget=OFF
    -DFEATURE_calendarwidget=OFF
    -DFEATURE_datetimeedit=OFF
    -DFEATURE_keysequenceedit=OFF
    -DFEATURE_lcdnumber=OFF
    -DFEATURE_dial=OFF
    -DFEATURE_splashscreen=OFF
    -DFEATURE_columnview=OFF
    -DFEATURE_fontcombobox=OFF
    -DFEATURE_commandlinkbutton=OFF
    -DFEATURE_toolbox=OFF
    -DFEATURE_datawidgetmapper=OFF
    -DFEATURE_textbrowser=OFF
    -DFEATURE_treewidget=OFF
    -DFEATURE_tablewidget=OFF
    -DFEATURE_colordialog=OFF
    -DFEATURE_fontdialog=OFF
    -DFEATURE_filedialog=OFF
    -DFEATURE_fscompleter=OFF
    -DFEATURE_filesystemmodel=OFF
    -DFEATURE_errormessage=OFF
    -DFEATURE_progressdialog=OFF
    -DFEATURE_wizard=OFF
    -DFEATURE_undoview=OFF
    -DFEATURE_undogroup=OFF
    -DFEATURE_undostack=OFF
    -DFEATURE_undocommand=OFF
    -DFEATURE_systemtrayicon=OFF
    -DFEATURE_movie=OFF
    -DFEATURE_pdf=OFF
    -DFEATURE_textodfwriter=OFF
    -DFEATURE_textmarkdownreader=OFF
    -DFEATURE_textmarkdownwriter=OFF
    # No widget sets a style sheet.
    -DFEATURE_style_stylesheet=OFF
    # The Qt Test programs test no item models.
    -DFEATURE_itemmodeltester=OFF
)
# recipe end
if [ "${1:-}" = --print-prefix ]; then
    echo "$prefix"
    exit 0
fi
# What the Windows packages' notice says about this Qt: the very source
# package and the options it is configured with.
if [ "${1:-}" = --print-configuration ]; then
    echo "Debian source package: qt6-base $deb_version"
    echo "Compiler: MinGW-w64 GCC, posix threads (Debian's g++-mingw-w64-x86-64-posix" \
        "$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix))"
    echo "CMake configure options:"
    printf '    %s\n' "${flags[@]}" | sed '/^    -G$/{N;s/\n */ /}'
    exit 0
fi
stamp=$prefix/.framecalc-complete
if [ -f "$stamp" ]; then
    echo "Qt $qt_version for Windows: $prefix (cached)"
    exit 0
fi

jobs=${FRAMECALC_JOBS:-2}
# One build at a time per recipe; a second caller waits and finds it done.
mkdir -p "$cache"
exec 9>"$cache/qt-$qt_version-mingw-$recipe_hash.lock"
flock 9
if [ -f "$stamp" ]; then
    echo "Qt $qt_version for Windows: $prefix (cached)"
    exit 0
fi
# The source and the build tree are kept across interrupted attempts, so
# that the next one resumes the build; only a finished install removes them.
work=$cache/work-$recipe_hash
sources=$cache/src-$deb_version
rm -rf "$prefix"
mkdir -p "$work" "$prefix" "$sources"
started=$(date +%s)
elapsed() { echo $(($(date +%s) - $1)); }

src=$(find "$sources" -maxdepth 1 -type d -name "qt6-base-$qt_version*" | head -1)
if [ ! -f "${src:-/nonexistent}/.framecalc-unpacked" ]; then
    echo "== Fetching the qt6-base $deb_version source package"
    rm -rf "$sources" "$work" && mkdir -p "$sources" "$work"
    t=$(date +%s)
    # shellcheck source=scripts/lib/debian-source.sh
    . "$here/lib/debian-source.sh"
    src=$(fetch_debian_source qt6-base "$deb_version" "$sources")
    [ -f "$src/CMakeLists.txt" ] || { echo "no qtbase source in $sources" >&2; exit 1; }
    touch "$src/.framecalc-unpacked"
    echo "fetched in $(elapsed "$t") s"
fi

mkdir -p "$prefix/lib/cmake"
cp "$here/qt-windows/toolchain.cmake" "$toolchain"

t=$(date +%s)
if [ -f "$work/configured" ]; then
    echo "== Resuming the build in $work"
    configure_s=$(cat "$work/configured")
else
    echo "== Configuring"
    nice cmake -S "$src" -B "$work/build" "${flags[@]}" >"$work/configure.log" 2>&1 || {
        tail -40 "$work/configure.log" >&2
        exit 1
    }
    configure_s=$(elapsed "$t")
    echo "$configure_s" >"$work/configured"
    echo "configured in $configure_s s (log: $work/configure.log)"
fi

echo "== Building with $jobs jobs"
t=$(date +%s)
nice cmake --build "$work/build" -j "$jobs" >>"$work/build.log" 2>&1 || {
    tail -40 "$work/build.log" >&2
    exit 1
}
build_s=$(elapsed "$t")
echo "built in $build_s s"

echo "== Installing"
t=$(date +%s)
cmake --install "$work/build" >"$work/install.log" 2>&1 || {
    tail -20 "$work/install.log" >&2
    exit 1
}
# The MinGW runtime the Qt DLLs and our programs load, beside them.
gcc_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
cp "$gcc_dir/libstdc++-6.dll" "$gcc_dir/libgcc_s_seh-1.dll" \
    /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$prefix/bin/"
install_s=$(elapsed "$t")
echo "installed in $install_s s: $(du -sh "$prefix" | cut -f1)"

rm -rf "$work" "$sources"
printf 'qt6-base %s\nconfigure %s s\nbuild %s s\ninstall %s s\n' \
    "$deb_version" "$configure_s" "$build_s" "$install_s" >"$stamp"
echo "Qt $qt_version for Windows built in $(elapsed "$started") s: $prefix"
