#!/bin/sh
# Builds the Debian package from the build folder, unpacks it into a scratch root as
# dpkg would install it, and checks the installed Kelbo from there: its layout, the
# dependencies read from the binaries, the desktop entry and metainfo against their
# validators, and the unpacked programs themselves.
#   package_test.sh BUILD_DIR VERSION APP_ID
set -u
build=$1
version=$2
id=$3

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
    echo "FAIL: cpack could not make the package"
    exit 1
fi
set -- "$work"/package/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { echo "FAIL: expected one .deb, found: $*"; exit 1; }
deb=$1
root=$work/root
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x"; exit 1; }

# What dpkg would put on the system.
for file in usr/bin/kelbo usr/bin/kelbo-image \
    "usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml" \
    usr/share/man/man1/kelbo.1 usr/share/man/man1/kelbo-image.1; do
    [ -f "$root/$file" ] || fail "$file is not in the package"
done
for size in 16 32 48 64 128 256; do
    icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png
    # A PNG's header holds its width and height as 32-bit big-endian numbers at byte 16.
    dimensions=$(od -An -tu1 -j16 -N8 "$icon" 2>/dev/null | awk '{ print $3*256+$4 "x" $7*256+$8 }')
    [ "$dimensions" = "${size}x${size}" ] || fail "icon $size: found '$dimensions'"
done

# The control data: the project's version, and dependencies read from the binaries.
[ "$(dpkg-deb -f "$deb" Version)" = "$version-1" ] || fail "package version $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libqt6gui6 libqt6core6 libjpeg62-turbo libc6; do
    printf '%s\n' "$depends" | grep -q "$library" || fail "Depends lacks $library: $depends"
done

desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
# The metainfo, the desktop entry it names and the icons, as a software centre reads them.
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree"

# The unpacked programs run from where the package put them.
out=$("$root/usr/bin/kelbo-image" --version) || fail "kelbo-image --version exits with $?"
[ "$out" = "kelbo-image $version" ] || fail "kelbo-image --version printed '$out'"
out=$("$root/usr/bin/kelbo-image" --help) || fail "kelbo-image --help exits with $?"
printf '%s\n' "$out" | grep -q '^Usage: kelbo-image' || fail "kelbo-image --help printed '$out'"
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

[ $status -eq 0 ] && echo "package $(basename "$deb"): all checks passed"
exit $status
