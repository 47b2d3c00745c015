// Opens a page in headless Chromium, waits until the page says it has drawn
// the level (body data-state "drawn"; "error" or a time-out fail), and saves
// a screenshot. Chromium is driven over its DevTools pipe, so the wait is on
// the page itself, not on a guess of how long loading takes.
//
//   node screenshot.js <chromium> <url> <png> <width> <height> <profile dir> <no-sandbox 0|1>
//                      [<script> <png after it>]...
//
// Each further pair runs the script in the page (as a user's clicks would)
// and saves the picture after it.
const {spawn} = require('child_process');
const fs = require('fs');
const [chromium, url, png, width, height, profile, noSandbox, ...steps] = process.argv.slice(2);
const kWaitMs = 60000;

const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--hide-scrollbars', '--remote-debugging-pipe', `--user-data-dir=${profile}`,
  `--window-size=${width},${height}`, 'about:blank'];
if (noSandbox === '1') flags.unshift('--no-sandbox');
const browser = spawn(chromium, flags, {stdio: ['ignore', 'ignore', 'inherit', 'pipe', 'pipe']});
const toBrowser = browser.stdio[3], fromBrowser = browser.stdio[4];

let nextId = 0, received = '';
const waiting = new Map();
fromBrowser.on('data', data => {
  received += data;
  for (let end; (end = received.indexOf('\0')) >= 0; received = received.slice(end + 1)) {
    const message = JSON.parse(received.slice(0, end));
    if (message.id && waiting.has(message.id)) {
      waiting.get(message.id)(message);
      waiting.delete(message.id);
    }
  }
});
function call(method, params, sessionId) {
  return new Promise((resolve, reject) => {
    const id = ++nextId;
    waiting.set(id, message => message.error ? reject(new Error(method + ': ' + message.error.message))
                                             : resolve(message.result));
    toBrowser.write(JSON.stringify({id, method, params: params || {}, sessionId}) + '\0');
  });
}
function finish(code, text) {
  console.log(text);
  browser.kill();
  process.exit(code);
}
setTimeout(() => finish(1, 'timed out'), kWaitMs + 20000);

(async () => {
  const {targetId} = await call('Target.createTarget', {url: 'about:blank'});
  const {sessionId} = await call('Target.attachToTarget', {targetId, flatten: true});
  const page = (method, params) => call(method, params, sessionId);
  await page('Emulation.setDeviceMetricsOverride',
             {width: +width, height: +height, deviceScaleFactor: 1, mobile: false});
  await page('Page.enable');
  await page('Page.navigate', {url});
  const evaluate = async expression =>
    (await page('Runtime.evaluate', {expression, awaitPromise: true, returnByValue: true})).result.value;
  let state = '';
  for (const start = Date.now(); Date.now() - start < kWaitMs;) {
    state = await evaluate("document.body ? document.body.dataset.state + ': ' + " +
                           "document.getElementById('status').textContent : 'loading'");
    if (!state.startsWith('loading')) break;
    await new Promise(resolve => setTimeout(resolve, 200));
  }
  if (!state.startsWith('drawn')) finish(1, 'page not drawn: ' + state);
  const save = async file => {
    // Two more frames, so that the picture on screen is the finished one.
    await evaluate('new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(1))))');
    const shot = await page('Page.captureScreenshot', {format: 'png'});
    fs.writeFileSync(file, Buffer.from(shot.data, 'base64'));
  };
  await save(png);
  for (let i = 0; i + 1 < steps.length; i += 2) {
    await evaluate(steps[i]);
    await save(steps[i + 1]);
  }
  finish(0, state);
})().catch(error => finish(1, String(error)));
