// Runs the call script and the page API scripts in headless Chromium, with a
// stand-in for the native side of the private call channel and of the script
// message fallback.
import { readFileSync } from 'node:fs';
import { chromium } from 'playwright-core';

const read = (path) => readFileSync(new URL(`../../${path}`, import.meta.url), 'utf8');

export const TEMPLATE = read('desktop/shell/call_script.template.js');
export const ENCODER = read('desktop/shell/message_encoder.js');
export const DIALOG_INIT = read('desktop/groups/dialog/dialog_init.js');
export const PAGE_API = Object.fromEntries(
  ['core', 'dialog', 'fs', 'process', 'store', 'updater'].map((name) => [name, read(`desktop/context/page_api/${name}.js`)]),
);

// Z85 characters, "$" among them, to catch a renderer that treats the key as
// a replacement pattern.
export const KEY = 'Wq9$&f.x=^P!r*)3Zb{A';
export const ORIGIN = 'http://kestrune.test';

// The wire names as the shell writes them in from its own constants.
export const WIRE = {
  callUrl: 'wickmere://localhost/__wickmere_ipc__/',
  callbackHeader: 'Wickmere-Callback',
  errorHeader: 'Wickmere-Error',
  invokeKeyHeader: 'Wickmere-Invoke-Key',
  answerHeader: 'Wickmere-Answer',
  acceptEncodingHeader: 'Wickmere-Accept-Encoding',
  answerEncodingHeader: 'Wickmere-Answer-Encoding',
  gzipEncoding: 'gzip',
  messageHandler: 'wickmere',
};

// Renders the template as the shell does: every occurrence of each
// placeholder, the encoder first and unquoted, the others as JSON.
export function renderCallScript({ key = KEY, osName = 'linux', channelFetch = 'plugin:channel|fetch' } = {}) {
  return TEMPLATE.split('__WM_ENCODER__').join(ENCODER)
    .split('__WM_OS_NAME__').join(JSON.stringify(osName))
    .split('__WM_CHANNEL_FETCH__').join(JSON.stringify(channelFetch))
    .split('__WM_INVOKE_KEY__').join(JSON.stringify(key))
    .split('__WM_WIRE__').join(JSON.stringify(WIRE));
}

// The native stand-in, run before everything else. Each call, from either
// road, is normalised to {road, cmd, key, headers, raw, payload} (scheme calls
// also carry callback and error) and recorded in __native.calls;
// __native.handle(call) answers it with {answer, contentType, body}, or "drop"
// to never answer (counted in __native.dropped); __native.answers is free for a
// handler's table. With
// __native.schemeBroken set, fetch fails as a blocked scheme does. With
// __native.gzipAnswers set, scheme answers to a call that accepts gzip come
// gzip-compressed, as the shell sends large ones (a reply with corruptGzip
// comes as bytes that are not gzip, under the same header).
function nativeStandIn() {
  const native = { calls: [], answers: {}, fetchAttempts: 0, dropped: 0, schemeBroken: false, gzipAnswers: false, handle: () => ({ answer: 'ok', contentType: 'application/json', body: null }) };
  window.__native = native;
  // Settles a promise into a plain record that survives the trip to node.
  window.__outcome = async (promise) => {
    const describe = (v) => v instanceof ArrayBuffer ? { arrayBuffer: Array.from(new Uint8Array(v)) }
      : v instanceof Error ? { error: v.name, message: v.message } : { value: v };
    try { return { resolved: describe(await promise) }; } catch (e) { return { rejected: describe(e) }; }
  };
  const never = () => new Promise(() => {});
  const realFetch = window.fetch;

  window.fetch = async function (input, init = {}) {
    const url = String(input);
    if (!url.startsWith('wickmere:')) return realFetch.apply(this, arguments);
    native.fetchAttempts += 1;
    if (native.schemeBroken) throw new TypeError('Load failed');
    // Read the request as the real fetch does, through a Request.
    const request = new Request(url, init);
    const headers = Object.fromEntries(request.headers);
    const bodyKind = Object.prototype.toString.call(init.body).slice(8, -1);
    const bytes = new Uint8Array(await request.arrayBuffer());
    const raw = headers['content-type'] === 'application/octet-stream';
    const call = {
      road: 'scheme', url, method: request.method, bodyKind, headers,
      cmd: decodeURIComponent(url.slice('wickmere://localhost/__wickmere_ipc__/'.length)),
      callback: Number(headers['wickmere-callback']),
      error: Number(headers['wickmere-error']),
      key: headers['wickmere-invoke-key'],
      raw,
      payload: raw ? Array.from(bytes) : JSON.parse(new TextDecoder().decode(bytes)),
    };
    native.calls.push(call);
    const reply = await native.handle(call);
    if (reply === 'drop') { native.dropped += 1; return never(); }
    let wire = reply.contentType.startsWith('application/json') ? JSON.stringify(reply.body)
      : reply.contentType.startsWith('text/plain') ? reply.body : new Uint8Array(reply.body);
    const answerHeaders = { 'Wickmere-Answer': reply.answer, 'Content-Type': reply.contentType };
    if (native.gzipAnswers && headers['wickmere-accept-encoding'] === 'gzip') {
      wire = reply.corruptGzip ? new Uint8Array([31, 139, 8, 0, 1, 2, 3, 4])
        : await new Response(new Response(wire).body.pipeThrough(new CompressionStream('gzip'))).arrayBuffer();
      answerHeaders['Wickmere-Answer-Encoding'] = 'gzip';
    }
    return new Response(wire, { status: 200, headers: answerHeaders });
  };

  // The fallback message is {invokeKey, cmd, headers, contentType, body}, the body the JSON
  // text or an ArrayBuffer; the reply is {answer, contentType, body} in the same forms.
  window.webkit = {
    messageHandlers: {
      wickmere: {
        async postMessage(message) {
          const raw = message.contentType === 'application/octet-stream';
          const call = {
            road: 'message', message, headers: { ...message.headers },
            cmd: message.cmd, key: message.invokeKey, raw,
            payload: raw ? Array.from(new Uint8Array(message.body)) : JSON.parse(message.body),
          };
          native.calls.push(call);
          const reply = await native.handle(call);
          if (reply === 'drop') {
            native.dropped += 1;
            return never();
          }
          const body = reply.contentType.startsWith('application/json') ? JSON.stringify(reply.body)
            : reply.contentType.startsWith('text/plain') ? reply.body : new Uint8Array(reply.body).buffer;
          return { answer: reply.answer, contentType: reply.contentType, body };
        },
      },
    },
  };
}

export async function launch() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--disable-quic'],
  });
}

// Opens a blank page at ORIGIN with the stand-in, then the given scripts in
// order. `scripts` holds texts; `handle` is a self-contained function that
// becomes __native.handle; `clock` installs Playwright's paused clock before
// any script runs, so that only the test moves time on.
export async function openPage(browser, { scripts = [renderCallScript(), ...Object.values(PAGE_API)], handle, clock = false } = {}) {
  const context = await browser.newContext();
  await context.route(`${ORIGIN}/**`, (route) => route.fulfill({ contentType: 'text/html', body: '<!DOCTYPE html><title>t</title>' }));
  const page = await context.newPage();
  const console = [];
  page.on('console', (m) => console.push({ type: m.type(), text: m.text() }));
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  let standIn = `(${nativeStandIn})();`;
  if (handle) standIn += `window.__native.handle = (${handle});`;
  await page.addInitScript({ content: standIn });
  for (const content of scripts) await page.addInitScript({ content });
  if (clock) {
    // The fake clock runs until it is paused, and only moves forward.
    await page.clock.install({ time: Date.UTC(2025, 0, 2, 2, 4, 5) });
    await page.clock.pauseAt(Date.UTC(2025, 0, 2, 3, 4, 5));
  }
  await page.goto(`${ORIGIN}/`);
  return { page, console, errors, close: () => context.close() };
}
