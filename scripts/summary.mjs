// Prints one plain "SUITE: N passed, N failed" line from a suite's report (ctest's JUnit XML, or
// vitest's or Playwright's JSON), then the name of each failed test on a line of its own.
// Exits non-zero when the report is missing, names a failure, or ran no test.
import { readFileSync } from 'node:fs';

const [suite, file] = process.argv.slice(2);
let passed = 0;
let failed = 0;
const failures = [];

// ctest: <testcase name="..." status="run|fail|notrun|disabled"> with a <failure> inside a failed one.
function readJunit(text) {
  const cases = text.match(/<testcase\b[^>]*?(\/>|>[\s\S]*?<\/testcase>)/g) ?? [];
  for (const c of cases) {
    const name = (c.match(/\bname="([^"]*)"/) ?? [])[1] ?? '?';
    const status = (c.match(/\bstatus="([^"]*)"/) ?? [])[1] ?? 'run';
    if (status === 'disabled' || status === 'notrun' && !/<failure\b/.test(c)) continue;
    if (status === 'fail' || /<failure\b|<error\b/.test(c)) {
      failed++;
      // The end of what the test printed, so that a log cut short still says why.
      const out = (c.match(/<system-out>([\s\S]*?)<\/system-out>/) ?? [])[1] ?? '';
      const lines = out.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&apos;/g, "'").replace(/&amp;/g, '&')
        .trimEnd().split('\n').slice(-15);
      failures.push([name, ...lines.filter(Boolean).map((l) => '    ' + l.slice(0, 300))].join('\n'));
    } else passed++;
  }
}

// Playwright: suites within suites, each spec with its tests' outcomes.
function walkPlaywright(suites, trail) {
  for (const s of suites ?? []) {
    const here = s.title ? [...trail, s.title] : trail;
    for (const spec of s.specs ?? []) if (!spec.ok) failures.push([...here, spec.title].join(' › '));
    walkPlaywright(s.suites, here);
  }
}

try {
  const text = readFileSync(file, 'utf8');
  if (file.endsWith('.xml')) {
    readJunit(text);
  } else {
    const r = JSON.parse(text);
    if (r.stats && 'expected' in r.stats) {
      // Playwright: flaky tests passed on retry, which counts as passed here (retries are off).
      passed = r.stats.expected + (r.stats.flaky ?? 0);
      failed = r.stats.unexpected + ((r.errors ?? []).length ? 1 : 0);
      walkPlaywright(r.suites, []);
      for (const e of r.errors ?? []) failures.push('outside any test: ' + String(e.message ?? e).split('\n')[0]);
    } else {
      passed = r.numPassedTests ?? 0;
      failed = (r.numFailedTests ?? 0) + (r.numRuntimeErrorTestSuites ?? 0) + (r.numFailedTestSuites && !r.numFailedTests ? r.numFailedTestSuites : 0);
      for (const f of r.testResults ?? []) {
        const bad = (f.assertionResults ?? []).filter((a) => a.status === 'failed');
        for (const a of bad) failures.push(`${f.name}: ${a.fullName}`);
        if (!bad.length && f.status === 'failed') failures.push(`${f.name}: ${String(f.message ?? '').split('\n')[0]}`);
      }
    }
  }
} catch (e) {
  console.log(`${suite}: 0 passed, 1 failed`);
  console.error(`no readable report at ${file}: ${e.message}`);
  process.exit(1);
}
console.log(`${suite}: ${passed} passed, ${failed} failed`);
for (const name of failures) console.log(`  failed: ${name}`);
process.exit(failed > 0 || passed === 0 ? 1 : 0);
