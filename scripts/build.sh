#!/usr/bin/env bash
# Builds the front end into appFile/ and the host (which embeds appFile/) into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
npx vite build --logLevel warn
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"
