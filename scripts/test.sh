#!/usr/bin/env bash
# Sets up, builds and runs every test suite: the host (GoogleTest and integration tests through
# ctest, under Xvfb), the front-end units (vitest) and the end-to-end tests (Playwright).
# Each suite ends with a plain "N passed, N failed" line; the script fails when any suite fails.
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh || exit 1
scripts/build.sh || exit 1
mkdir -p test-results
status=0

# Outside test-results/: the end-to-end runner empties that folder when it starts.
summaries=build/suite-summaries.txt
: > "$summaries"

echo "== host suite (ctest)"
rm -f test-results/host.xml
ctest --test-dir build --output-on-failure -j"$(nproc)" --output-junit "$PWD/test-results/host.xml"
host_rc=$?
node scripts/summary.mjs host test-results/host.xml | tee -a "$summaries"
[[ ${PIPESTATUS[0]} -eq 0 ]] || host_rc=1
[[ $host_rc -eq 0 ]] || status=1

echo "== unit suite (vitest)"
npx vitest run --reporter=default --reporter=json --outputFile.json=test-results/unit.json
unit_rc=$?
node scripts/summary.mjs unit test-results/unit.json | tee -a "$summaries"
[[ ${PIPESTATUS[0]} -eq 0 ]] || unit_rc=1
[[ $unit_rc -eq 0 ]] || status=1

echo "== end-to-end suite (playwright)"
npx playwright test
e2e_rc=$?
node scripts/summary.mjs e2e test-results/e2e.json | tee -a "$summaries"
[[ ${PIPESTATUS[0]} -eq 0 ]] || e2e_rc=1
[[ $e2e_rc -eq 0 ]] || status=1

# Every suite's line once more, with the tests that failed, where the end of the log shows them.
echo "== summary"
cat "$summaries"
exit $status
