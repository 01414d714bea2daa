#!/usr/bin/env bash
# desktop_install_test.sh BUILD_DIR APP_ID: installs the build into a fresh prefix and checks
# that the program, its desktop entry, its icon in every hicolor size and its AppStream
# metainfo are there, name each other by the application id, and pass the desktop's own
# validators.
set -uo pipefail
BUILD=$1 ID=$2
PREFIX=$(mktemp -d); trap 'rm -rf "$PREFIX"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null || { echo "FAIL: cmake --install" >&2; exit 1; }

entry=$PREFIX/share/applications/$ID.desktop
metainfo=$PREFIX/share/metainfo/$ID.metainfo.xml
[ -x "$PREFIX/bin/tovarin" ] || fail "no program at bin/tovarin"
[ -f "$entry" ] || fail "no desktop entry at share/applications/$ID.desktop"
[ -f "$metainfo" ] || fail "no metainfo at share/metainfo/$ID.metainfo.xml"
[ -f "$PREFIX/share/icons/hicolor/scalable/apps/$ID.svg" ] || fail "no scalable icon"

# Every PNG is the size its folder names (width and height from the IHDR chunk).
for size in 16 24 32 48 64 128 256; do
  png=$PREFIX/share/icons/hicolor/${size}x${size}/apps/$ID.png
  if [ ! -f "$png" ]; then fail "no ${size}x${size} icon"; continue; fi
  width=$(od -An -tu1 -j16 -N4 "$png" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }')
  height=$(od -An -tu1 -j20 -N4 "$png" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }')
  [ "$width"x"$height" = "${size}x${size}" ] || fail "the ${size}x${size} icon is ${width}x${height}"
done

if [ -f "$entry" ]; then
  desktop-file-validate "$entry" || fail "desktop-file-validate rejects the entry"
  grep -qx "Icon=$ID" "$entry" || fail "the entry does not name the icon $ID"
  exec_line=$(sed -n 's/^Exec=//p' "$entry")
  [ -x "$PREFIX/bin/${exec_line%% *}" ] || fail "the entry runs '$exec_line', which was not installed"
fi
if [ -f "$metainfo" ]; then
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects the metainfo"
  grep -q "<launchable type=\"desktop-id\">$ID.desktop</launchable>" "$metainfo" \
    || fail "the metainfo does not launch $ID.desktop"
fi

((failures == 0)) || exit 1
echo "installed and valid"
