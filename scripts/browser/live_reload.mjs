// node live_reload.mjs BROWSER URL SITE PROFILE [ROUNDS]: a page of the live server at URL
// (serving the directory SITE) is open in headless Chromium, driven over the
// DevTools protocol on a pipe; the files are edited on disk and what the page
// shows is read back, with no reload from here:
//
// - css/site.css edited: the new rule applies, and the page was not reloaded;
// - index.html edited: the page reloads and shows the edit;
// - an editor's lock link appears beside it: the page reloads with the notice,
//   and when the link goes, reloads without it.
//
// Each case prints the time from the save to what the page shows. Past
// LIMIT_MS a case fails: that catches a page that never follows; the bound on
// the time itself is the benchmark's to measure (bench/run live), which asks
// for ROUNDS of the first two cases and reads the lines `time CASE MS`.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

const [browser, url, site, profile, rounds = '1'] = process.argv.slice(2);
const LIMIT_MS = 5000;

const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--remote-debugging-pipe', `--user-data-dir=${profile}`, 'about:blank'];
if (process.getuid && process.getuid() === 0) flags.unshift('--no-sandbox');
const child = spawn(browser, flags, { stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] });
const [, , , toBrowser, fromBrowser] = child.stdio;

let next = 0;
let buffered = '';
const replies = new Map();
const events = [];
fromBrowser.on('data', (chunk) => {
  buffered += chunk;
  for (let end; (end = buffered.indexOf('\0')) >= 0;) {
    const message = JSON.parse(buffered.slice(0, end));
    buffered = buffered.slice(end + 1);
    if (message.id !== undefined && replies.has(message.id)) {
      const { resolve, reject } = replies.get(message.id);
      replies.delete(message.id);
      if (message.error) reject(new Error(JSON.stringify(message.error)));
      else resolve(message.result);
    } else {
      events.push(message);
    }
  }
});

function send(method, params = {}, sessionId = undefined) {
  const id = ++next;
  toBrowser.write(JSON.stringify({ id, method, params, sessionId }) + '\0');
  return new Promise((resolve, reject) => replies.set(id, { resolve, reject }));
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let session;
async function evaluate(expression) {
  const { result, exceptionDetails } =
    await send('Runtime.evaluate', { expression, returnByValue: true }, session);
  if (exceptionDetails) return undefined;
  return result.value;
}

// Polls `expression` until it is true: the milliseconds from `since`.
async function until(what, expression, since) {
  for (;;) {
    const elapsed = performance.now() - since;
    if (await evaluate(expression).catch(() => false)) return elapsed;
    if (elapsed > LIMIT_MS) throw new Error(`${what}: not seen within ${LIMIT_MS} ms`);
    await sleep(2);
  }
}

// Writes `contents` to `file` as most editors save: in place, truncated and
// written, then closed. The time runs from the write.
function save(file, contents) {
  const saved = performance.now();
  fs.writeFileSync(file, contents);
  return saved;
}

const results = [];
async function check(what, run, label = undefined) {
  try {
    const ms = await run();
    results.push(true);
    if (label) console.log(`time ${label} ${ms.toFixed(1)}`);
    else console.log(`ok: ${what} (${ms.toFixed(0)} ms after the save)`);
  } catch (error) {
    results.push(false);
    console.log(`FAILED: ${what}: ${error.message}`);
  }
}

async function main() {
  const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
  ({ sessionId: session } = await send('Target.attachToTarget', { targetId, flatten: true }));
  await send('Runtime.enable', {}, session);
  await send('Page.navigate', { url }, session);
  const opened = performance.now();
  await until('the page', "document.readyState === 'complete' && !!document.querySelector('script')", opened);
  // Time for the page's script to ask for the next version.
  await sleep(200);
  // Left on the page's window: a reload takes it away.
  await evaluate('window.troveMarker = 1');

  const css = path.join(site, 'css/site.css');
  const original = fs.readFileSync(css, 'utf8');
  const page = path.join(site, 'index.html');
  const html = fs.readFileSync(page, 'utf8');
  const count = Number(rounds);
  const label = (name) => (count > 1 ? name : undefined);
  for (let round = 1; round <= count; round++) {
    await check('an edited style sheet is applied in place, with no reload', async () => {
      await evaluate('window.troveMarker = 1');
      const saved = save(css, `${original}\nbody { --trove-live-test: swapped${round}; }\n`);
      const ms = await until('the new style',
        `getComputedStyle(document.body).getPropertyValue('--trove-live-test').trim() === 'swapped${round}'`, saved);
      if ((await evaluate('window.troveMarker')) !== 1) throw new Error('the page was reloaded');
      return ms;
    }, label('css'));
    await check('an edited page reloads itself', async () => {
      await evaluate('window.troveMarker = 1');
      const saved = save(page, html.replace('</body>', `<p id="trove-live-edit" data-round="${round}">edited</p></body>`));
      return until('the edit', `!window.troveMarker && document.getElementById('trove-live-edit')?.dataset.round === '${round}'`, saved);
    }, label('reload'));
    // Time for the reloaded page's script to ask for the next version.
    await sleep(100);
  }
  if (count > 1) return;

  const lock = path.join(site, '.#index.html');
  await check('an editor\'s lock link puts a notice on the page', async () => {
    await evaluate('window.troveMarker = 1');
    const made = performance.now();
    fs.symlinkSync('user@host.1:1700000000', lock);
    return until('the notice', "!window.troveMarker && !!document.getElementById('trove-live-failure') && !!document.getElementById('trove-live-edit')", made);
  });
  await check('the notice goes with the link', async () => {
    await evaluate('window.troveMarker = 1');
    const removed = performance.now();
    fs.unlinkSync(lock);
    return until('no notice', "!window.troveMarker && !document.getElementById('trove-live-failure') && !!document.getElementById('trove-live-edit')", removed);
  });
}

const timer = setTimeout(() => {
  console.log('FAILED: the browser test did not finish within 60 s');
  process.exit(1);
}, 60000);
try {
  await main();
} catch (error) {
  results.push(false);
  console.log(`FAILED: ${error.message}`);
} finally {
  clearTimeout(timer);
  // Gone before the caller removes its profile.
  const exited = new Promise((resolve) => child.once('exit', resolve));
  child.kill();
  await Promise.race([exited, sleep(5000)]);
}
const passed = results.filter(Boolean).length;
console.log(`live-reload: ${passed} passed, ${results.length - passed} failed`);
process.exit(passed === results.length && results.length > 0 ? 0 : 1);
