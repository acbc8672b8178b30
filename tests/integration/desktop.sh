# `cmake --install` into a scratch prefix: the binary, the desktop entry, the icon at every size
# and the metainfo land where the desktop looks, and the entry and metainfo validate.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
id=com.quillon.VORNAX08TVK

cmake --install "$build" --prefix "$prefix" >/dev/null
[[ -x $prefix/bin/vornax08 ]] || fail "no binary installed"
entry=$prefix/share/applications/$id.desktop
meta=$prefix/share/metainfo/$id.metainfo.xml
[[ -f $entry && -f $meta ]] || fail "desktop entry or metainfo missing"
desktop-file-validate "$entry" || fail "the desktop entry does not validate"
appstreamcli validate --no-net --pedantic "$meta" || fail "the metainfo does not validate"
# Exec names the binary where the configured prefix puts it.
configured=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
grep -qx "Exec=$configured/bin/vornax08" "$entry" || fail "Exec does not name the installed binary: $(grep Exec "$entry")"
# The window's class is the identifier (checked on the window by window.sh).
grep -qx "StartupWMClass=$id" "$entry" || fail "StartupWMClass is not $id"
grep -qx "Icon=$id" "$entry" || fail "Icon is not $id"
grep -qF '<release version="1.5.1"' "$meta" || fail "the metainfo does not carry version 1.5.1"
for s in 16 22 24 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${s}x${s}/apps/$id.png
  [[ -f $png ]] || fail "no ${s}x${s} icon"
  dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3 * 256 + $4, $7 * 256 + $8}')
  [[ $dims == "$s $s" ]] || fail "the ${s}x${s} icon is $dims"
done
[[ -f $prefix/share/icons/hicolor/scalable/apps/$id.svg ]] || fail "no scalable icon"
echo "desktop: ok"
