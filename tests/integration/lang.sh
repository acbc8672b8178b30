# The probe build: a language chosen on the home page survives a quit from the tray menu and a new
# start, in the page and in the tray.
source "$(dirname "$0")/lib.sh"

cat >"$WORK/probe.js" <<'JS'
(async () => {
  const report = (m) => window.webkit.messageHandlers.probe.postMessage(m);
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const menu = () => document.querySelector('[data-testid=language-menu]');
  const state = () => ({
    menu: menu() && menu().textContent,
    lang: localStorage.getItem('lang'),
    language: localStorage.getItem('language'),
    store: localStorage.getItem('store_language'),
  });
  for (let i = 0; i < 600 && !menu(); i++) await sleep(100);
  report({ kind: 'ready', ...state() });
  if (state().menu !== 'Español') return;
  menu().click();
  let english;
  for (let i = 0; i < 100 && !english; i++) {
    await sleep(100);
    english = [...document.querySelectorAll('label')].find((l) => l.textContent === 'English');
  }
  if (!english) return report({ kind: 'no-choice' });
  english.click();
  for (let i = 0; i < 100 && menu().textContent !== 'English'; i++) await sleep(50);
  report({ kind: 'chosen', ...state() });
})();
JS
export VORNAX08_PROBE_SCRIPT="$WORK/probe.js"

start_watcher
start first "$VORNAX08_PROBE_BIN"
app=$LAST_PID
wait_item 1
wait_until 60 has_line first '"kind":"chosen"' || fail "the language was not chosen"
grep -F '"kind":"chosen"' "$WORK/first.out" | grep -qF '"menu":"English"' || fail "the choice did not take"
wait_until 30 menu_has_label Quit || fail "the tray did not follow the choice: $(menu_layout)"
menu_click Quit
wait_exit "$app" 15
[[ $EXIT_RC -eq 0 ]] || fail "quit exited $EXIT_RC"

start again "$VORNAX08_PROBE_BIN"
wait_item 2
wait_until 60 has_line again '"kind":"ready"' || fail "the page did not start again"
ready=$(grep -F '"kind":"ready"' "$WORK/again.out")
for want in '"menu":"English"' '"lang":"en_US"' '"language":"en_US"' '"store":"\"en_US\""'; do
  grep -qF -- "$want" <<<"$ready" || fail "after the restart, expected $want in: $ready"
done
wait_until 30 menu_has_label Quit || fail "the tray did not start in English: $(menu_layout)"
# Every relabel of the new start was English.
grep -F 'probe: tray-menu quit=' "$WORK/again.out" | grep -vE 'quit=(退出|Quit)$' && fail "the tray showed another language"
[[ ! -s $WORK/first.err && ! -s $WORK/again.err ]] || fail "the host wrote to stderr"
echo "lang: ok"
