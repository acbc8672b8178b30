#!/usr/bin/env bash
# Regenerates the raster artwork and the derived logo svgs from the hand-drawn sources in
# icons/src/. The outputs are committed, so builds and CI never need this script; run it after
# editing a source. Needs rsvg-convert (Debian: librsvg2-bin) and python3.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
src="$root/icons/src"
pub="$root/frontend/public"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

command -v rsvg-convert >/dev/null || { echo "rsvg-convert missing (apt-get install librsvg2-bin)" >&2; exit 1; }
command -v python3 >/dev/null || { echo "python3 missing" >&2; exit 1; }

# render SOURCE WIDTH HEIGHT OUTPUT
render() { rsvg-convert --format=png --width="$2" --height="$3" --output="$4" "$1"; }

mkdir -p "$pub/products" "$pub/svgs"

render "$src/mark.svg" 256 256 "$root/icons/favicon.png"
render "$src/logo.svg" 210 40 "$pub/logo.png"
render "$src/mouse.svg" 250 485 "$pub/products/mouse.png"

# The icon's small sizes come from a variant with bolder shapes; the large ones from the mark.
ico_sizes=(16 20 24 32 40 48 64 128 256)
for s in "${ico_sizes[@]}"; do
  if [ "$s" -le 32 ] && [ -f "$src/mark-small.svg" ]; then m="$src/mark-small.svg"; else m="$src/mark.svg"; fi
  render "$m" "$s" "$s" "$tmp/ico-$s.png"
done

# The desktop's icon theme sizes (installed under share/icons/hicolor), from the same two sources.
mkdir -p "$root/icons/hicolor"
for s in 16 22 24 32 48 64 128 256; do
  if [ "$s" -le 32 ] && [ -f "$src/mark-small.svg" ]; then m="$src/mark-small.svg"; else m="$src/mark.svg"; fi
  render "$m" "$s" "$s" "$root/icons/hicolor/$s.png"
done

# Served logo svgs: the colour logo at 186 px wide, and a grey one for neutral places.
sed -e 's/width="210" height="40"/width="186" height="35.43"/' "$src/logo.svg" > "$pub/svgs/logo.svg"
sed -e 's/width="210" height="40"/width="186" height="35.43"/' \
    -e 's/#2e83ff/#9a9ca3/; s/#0066ff/#7d7f86/g; s/#0049c4/#5f6168/' \
    -e 's/#d3e3ff/#d9dadd/; s/stroke="#ffffff"/stroke="#a4a6ac"/' "$src/logo.svg" > "$pub/svgs/logo_grey.svg"

python3 - "$tmp" "$root/icons/favicon.ico" "${ico_sizes[@]}" <<'PY'
# Packs the rendered PNGs into one ICO (every entry PNG-compressed, which every current
# reader accepts), then checks the sizes of all outputs.
import struct, sys
tmp, out, sizes = sys.argv[1], sys.argv[2], [int(s) for s in sys.argv[3:]]

def png_size(data):
    if data[:8] != b'\x89PNG\r\n\x1a\n' or data[12:16] != b'IHDR':
        raise SystemExit('not a PNG')
    w, h, depth, colour = struct.unpack('>IIBB', data[16:26])
    if depth != 8 or colour != 6:
        raise SystemExit('PNG is not 8-bit RGBA')
    return w, h

images = [open(f'{tmp}/ico-{s}.png', 'rb').read() for s in sizes]
offset = 6 + 16 * len(images)
head = struct.pack('<HHH', 0, 1, len(images))
for s, data in zip(sizes, images):
    if png_size(data) != (s, s):
        raise SystemExit(f'icon entry {s} has the wrong size')
    # width and height bytes hold 0 for 256
    head += struct.pack('<BBBBHHII', s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
with open(out, 'wb') as f:
    f.write(head + b''.join(images))
PY
cp "$root/icons/favicon.ico" "$pub/favicon.ico"

python3 - "$root" <<'PY'
# Size check of every raster output, and of the ICO's directory.
import struct, sys
root = sys.argv[1]
expected = {
    'icons/favicon.png': (256, 256),
    **{f'icons/hicolor/{s}.png': (s, s) for s in (16, 22, 24, 32, 48, 64, 128, 256)},
    'frontend/public/logo.png': (210, 40),
    'frontend/public/products/mouse.png': (250, 485),
}
for path, size in expected.items():
    d = open(f'{root}/{path}', 'rb').read()
    w, h, depth, colour = struct.unpack('>IIBB', d[16:26])
    if (w, h) != size or depth != 8 or colour != 6:
        raise SystemExit(f'{path}: {w}x{h} depth {depth} colour type {colour}, expected {size} RGBA')
for path in ('icons/favicon.ico', 'frontend/public/favicon.ico'):
    d = open(f'{root}/{path}', 'rb').read()
    reserved, kind, count = struct.unpack('<HHH', d[:6])
    found = []
    for i in range(count):
        w, h, _, _, _, _, length, offset = struct.unpack('<BBBBHHII', d[6 + 16 * i:22 + 16 * i])
        iw, ih = struct.unpack('>II', d[offset + 16:offset + 24])
        if (iw, ih) != (w or 256, h or 256) or offset + length > len(d):
            raise SystemExit(f'{path}: entry {i} is inconsistent')
        found.append(iw)
    if (reserved, kind) != (0, 1) or sorted(found) != [16, 20, 24, 32, 40, 48, 64, 128, 256]:
        raise SystemExit(f'{path}: unexpected entries {found}')
print('artwork: sizes checked')
PY
