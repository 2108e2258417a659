#!/bin/sh
# Builds the Debian packages from the build folder, unpacks them into a scratch root as
# dpkg would install them, and checks the installed Kelbo from there: its layout, the
# licence and the Debian files, the programs stripped with their debug symbols in
# kelbo-dbgsym, the dependencies read from the binaries, the packages against lintian,
# the desktop entry and metainfo against their validators, and the unpacked programs
# themselves.
#   package_test.sh BUILD_DIR VERSION APP_ID LICENSE
set -u
build=$1
version=$2
id=$3
license=$4

work=$(mktemp -d)
pid=
# A check that fails while the program runs leaves no program behind.
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
status=0
fail() {
    echo "FAIL: $*"
    status=1
}

if ! cpack -G DEB -B "$work/package" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAIL: cpack could not make the packages"
    exit 1
fi
architecture=$(dpkg --print-architecture)
deb=$work/package/kelbo_$version-1_$architecture.deb
dbgsym=$work/package/kelbo-dbgsym_$version-1_$architecture.deb
set -- "$work"/package/*.deb
[ $# -eq 2 ] && [ -f "$deb" ] && [ -f "$dbgsym" ] ||
    { echo "FAIL: expected $(basename "$deb") and $(basename "$dbgsym"), found: $*"; exit 1; }
root=$work/root
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x $deb"; exit 1; }
dpkg-deb -x "$dbgsym" "$root" || { echo "FAIL: dpkg-deb -x $dbgsym"; exit 1; }

# What dpkg would put on the system.
doc=usr/share/doc/kelbo
for file in usr/bin/kelbo usr/bin/kelbo-image usr/bin/kelbo-demo \
    "usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml" \
    usr/share/man/man1/kelbo.1.gz usr/share/man/man1/kelbo-image.1.gz usr/share/man/man1/kelbo-demo.1.gz \
    $doc/README.md $doc/copyright $doc/changelog.Debian.gz usr/share/lintian/overrides/kelbo; do
    [ -f "$root/$file" ] || fail "$file is not in the package"
done
for size in 16 32 48 64 128 256; do
    icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png
    # A PNG's header holds its width and height as 32-bit big-endian numbers at byte 16.
    dimensions=$(od -An -tu1 -j16 -N8 "$icon" 2>/dev/null | awk '{ print $3*256+$4 "x" $7*256+$8 }')
    [ "$dimensions" = "${size}x${size}" ] || fail "icon $size: found '$dimensions'"
done

# The copyright file names the licence and holds LICENSE's text (indented, blank lines
# as " ."); the package carries no second copy of it.
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$root/$doc/copyright" ||
    fail "copyright is not in Debian's machine-readable format"
grep -qx "Copyright: $(sed -n 's/^Copyright (c) //p' "$license")" "$root/$doc/copyright" ||
    fail "copyright does not name LICENSE's holders"
sed -n '/^License: MIT$/,$p' "$root/$doc/copyright" | tail -n +2 | sed 's/^ //; s/^\.$//' >"$work/copyright.text"
sed '1,/^Copyright (c) /d' "$license" | sed '1{/^$/d}' >"$work/license.text"
cmp -s "$work/copyright.text" "$work/license.text" ||
    fail "the MIT text in copyright differs from LICENSE: $(diff "$work/license.text" "$work/copyright.text")"
[ ! -e "$root/$doc/LICENSE" ] || fail "the package holds LICENSE besides its copyright file"
# The changelog's latest entry is this package's version.
gzip -dc "$root/$doc/changelog.Debian.gz" >"$work/changelog"
changelog_version=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
[ "$changelog_version" = "$version-1" ] || fail "changelog.Debian's latest entry is $changelog_version"

# Each program is stripped, and kelbo-dbgsym holds its symbols under its build ID.
for program in kelbo kelbo-image kelbo-demo; do
    file=$root/usr/bin/$program
    sections=$(readelf -S --wide "$file")
    printf '%s\n' "$sections" | grep -Eq ' \.(symtab|debug_info) ' && fail "$program is not stripped"
    build_id=$(readelf -n "$file" 2>/dev/null | sed -n 's/^ *Build ID: //p')
    debug=$root/usr/lib/debug/.build-id/$(printf %.2s "$build_id")/${build_id#??}.debug
    if [ -z "$build_id" ] || [ ! -f "$debug" ]; then
        fail "no debug symbols for $program (build ID '$build_id') in kelbo-dbgsym"
        continue
    fi
    for section in .symtab .debug_info .debug_line; do
        readelf -S --wide "$debug" 2>/dev/null | grep -q " \\$section " || fail "$program's debug file lacks $section"
    done
    readelf --string-dump=.gnu_debuglink "$file" | grep -q " ${debug##*/}\$" ||
        fail "$program does not link to ${debug##*/}"
done
[ "$(dpkg-deb -f "$dbgsym" Depends)" = "kelbo (= $version-1)" ] ||
    fail "kelbo-dbgsym depends on '$(dpkg-deb -f "$dbgsym" Depends)'"

# A plain install has the licence and none of the Debian files.
cmake --install "$build" --prefix "$work/plain" >"$work/install.log" 2>&1 || fail "cmake --install: $(cat "$work/install.log")"
cmp -s "$license" "$work/plain/share/doc/kelbo/LICENSE" || fail "a plain install lacks LICENSE"
for file in share/doc/kelbo/copyright share/doc/kelbo/changelog.Debian.gz share/lintian; do
    [ ! -e "$work/plain/$file" ] || fail "a plain install has $file"
done

# The control data: the project's version, and dependencies read from the binaries.
[ "$(dpkg-deb -f "$deb" Version)" = "$version-1" ] || fail "package version $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libqt6gui6 libqt6core6 libjpeg62-turbo libc6; do
    printf '%s\n' "$depends" | grep -q "$library" || fail "Depends lacks $library: $depends"
done

# Debian's checks of a package: no error and no warning.
if command -v lintian >/dev/null; then
    lintian --fail-on error,warning --info "$deb" "$dbgsym" 2>&1 || fail "lintian"
else
    fail "lintian is not installed (scripts/setup.sh installs it)"
fi

desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
# The metainfo, the desktop entry it names and the icons, as a software centre reads them.
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree"

# The unpacked programs run from where the package put them.
out=$("$root/usr/bin/kelbo-image" --version) || fail "kelbo-image --version exits with $?"
[ "$out" = "kelbo-image $version" ] || fail "kelbo-image --version printed '$out'"
out=$("$root/usr/bin/kelbo-image" --help) || fail "kelbo-image --help exits with $?"
printf '%s\n' "$out" | grep -q '^Usage: kelbo-image' || fail "kelbo-image --help printed '$out'"
out=$("$root/usr/bin/kelbo-demo" --version) || fail "kelbo-demo --version exits with $?"
[ "$out" = "kelbo-demo $version" ] || fail "kelbo-demo --version printed '$out'"
out=$("$root/usr/bin/kelbo" --version) || fail "kelbo --version exits with $?"
[ "$out" = "kelbo $version" ] || fail "kelbo --version printed '$out'"

# An installed kelbo, whose folder the user may not write, keeps its settings under
# $XDG_CONFIG_HOME. Root writes anything, so under root it runs as an unprivileged user.
chmod 0755 "$work"
chmod 0555 "$root/usr/bin"
mkdir -p "$work/home"
config=$work/home/config
[ "$(id -u)" -eq 0 ] && chown -R 65534:65534 "$work/home"
# Becomes the program (exec), so that $! of a run in the background is the program's
# own id: call it only in a subshell.
run_as_user() {
    if [ "$(id -u)" -eq 0 ]; then
        exec setpriv --reuid=65534 --regid=65534 --clear-groups \
            env HOME="$work/home" XDG_CONFIG_HOME="$config" "$@"
    fi
    exec env HOME="$work/home" XDG_CONFIG_HOME="$config" "$@"
}
out=$(run_as_user "$root/usr/bin/kelbo" --help) || fail "kelbo --help exits with $?"
printf '%s\n' "$out" | grep -qx "Settings file: $config/kelbo/Kelbo.ini" || fail "kelbo --help printed '$out'"

run_as_user "$root/usr/bin/kelbo" >"$work/kelbo.log" 2>&1 &
pid=$!
# Ready to end in order once it catches SIGTERM (bit 15 of its caught-signals mask).
ready=0
for _ in $(seq 200); do
    caught=$(awk '/^SigCgt:/ { print substr($2, length($2) - 7) }' "/proc/$pid/status" 2>/dev/null)
    if [ -n "$caught" ] && [ $((0x$caught & 0x4000)) -ne 0 ]; then
        ready=1
        break
    fi
    sleep 0.1
done
[ $ready -eq 1 ] || fail "kelbo never got ready to end on SIGTERM"
kill -TERM "$pid"
for _ in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    fail "kelbo did not end on SIGTERM"
    kill -KILL "$pid"
fi
wait "$pid" || fail "kelbo ended with $?: $(cat "$work/kelbo.log")"
pid=
settings=$config/kelbo/Kelbo.ini
[ -f "$settings" ] && [ "$(wc -c <"$settings")" -eq 528 ] ||
    fail "no 528-byte settings file at $settings: $(ls -lR "$config" 2>&1)"
[ ! -e "$root/usr/bin/Kelbo.ini" ] || fail "settings written beside the installed program"

[ $status -eq 0 ] && echo "packages $(basename "$deb") and $(basename "$dbgsym"): all checks passed"
exit $status
