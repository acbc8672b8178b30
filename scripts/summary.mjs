// Prints one plain "SUITE: N passed, N failed" line from a vitest or Playwright JSON report.
// Exits non-zero when the report is missing, names a failure, or ran no test.
import { readFileSync } from 'node:fs';

const [suite, file] = process.argv.slice(2);
let passed = 0;
let failed = 0;
try {
  const r = JSON.parse(readFileSync(file, 'utf8'));
  if (r.stats && 'expected' in r.stats) {
    // Playwright: flaky tests passed on retry, which counts as passed here (retries are off).
    passed = r.stats.expected + (r.stats.flaky ?? 0);
    failed = r.stats.unexpected + ((r.errors ?? []).length ? 1 : 0);
  } else {
    passed = r.numPassedTests ?? 0;
    failed = (r.numFailedTests ?? 0) + (r.numRuntimeErrorTestSuites ?? 0) + (r.numFailedTestSuites && !r.numFailedTests ? r.numFailedTestSuites : 0);
  }
} catch (e) {
  console.log(`${suite}: 0 passed, 1 failed`);
  console.error(`no readable report at ${file}: ${e.message}`);
  process.exit(1);
}
console.log(`${suite}: ${passed} passed, ${failed} failed`);
process.exit(failed > 0 || passed === 0 ? 1 : 0);
