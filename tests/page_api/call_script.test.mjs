import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, renderCallScript, TEMPLATE, KEY, ORIGIN, PAGE_API } from './harness.mjs';

let browser;
before(async () => {
  browser = await launch();
});
after(async () => browser?.close());

// Every answer is taken from the call's own arguments, so one page can be
// driven through a whole table.
const echoReply = (call) => (call.payload && call.payload.reply) || { answer: 'ok', contentType: 'application/json', body: null };

async function withPage(options, body) {
  const session = await openPage(browser, { handle: echoReply, ...options });
  try {
    return await body(session);
  } finally {
    await session.close();
  }
}

test('the template holds exactly its placeholders, the key once, and renders clean', () => {
  const tokens = TEMPLATE.match(/__WM_[A-Z_]+__/g).sort();
  assert.deepEqual([...new Set(tokens)], ['__WM_CHANNEL_FETCH__', '__WM_ENCODER__', '__WM_INVOKE_KEY__', '__WM_OS_NAME__', '__WM_WIRE__']);
  // The wire names come from the shell; none is spelt out in the template.
  assert.doesNotMatch(TEMPLATE, /__wickmere_ipc__|Wickmere-[A-Z]/);
  assert.equal(tokens.filter((t) => t === '__WM_INVOKE_KEY__').length, 1);
  const rendered = renderCallScript();
  assert.doesNotMatch(rendered, /__WM_/);
  assert.equal(rendered.split(KEY).length - 1, 1);
});

test('a call is a POST to the command URL with the channel headers and the caller headers', async () => {
  await withPage({}, async ({ page }) => {
    const got = await page.evaluate(async () => {
      const headerForms = {
        object: { path: '%2Ftmp%2Fa%20b.csv', options: '{}' },
        pairs: [['path', 'x'], ['options', '{}']],
        headers: new Headers({ path: 'x', options: '{}' }),
        forged: { 'Wickmere-Invoke-Key': 'forged', 'content-type': 'text/plain', 'wickmere-callback': '1', 'wickmere-accept-encoding': 'br', path: 'x' },
      };
      const seen = {};
      for (const [form, headers] of Object.entries(headerForms)) {
        __native.calls.length = 0;
        await Wickmere.core.invoke('plugin:store|get', { rid: 3, key: 'k' }, { headers });
        seen[form] = __native.calls[0];
      }
      return seen;
    });
    const call = got.object;
    assert.equal(call.url, 'wickmere://localhost/__wickmere_ipc__/plugin%3Astore%7Cget');
    assert.equal(call.method, 'POST');
    assert.equal(call.headers['content-type'], 'application/json');
    assert.equal(call.headers['wickmere-invoke-key'], KEY);
    assert.equal(call.headers['wickmere-origin'], undefined);
    // The engine can undo gzip, so the call says it reads large answers compressed.
    assert.equal(call.headers['wickmere-accept-encoding'], 'gzip');
    assert.match(call.headers['wickmere-callback'], /^[1-9][0-9]*$/);
    assert.match(call.headers['wickmere-error'], /^[1-9][0-9]*$/);
    assert.notEqual(call.headers['wickmere-callback'], call.headers['wickmere-error']);
    assert.equal(call.headers.path, '%2Ftmp%2Fa%20b.csv');
    assert.deepEqual(call.payload, { rid: 3, key: 'k' });
    for (const form of ['pairs', 'headers']) {
      assert.equal(got[form].headers.path, 'x', form);
      assert.equal(got[form].headers.options, '{}', form);
    }
    // The caller cannot replace the channel's own headers.
    const forged = got.forged.headers;
    assert.equal(forged['wickmere-invoke-key'], KEY);
    assert.equal(forged['content-type'], 'application/json');
    assert.equal(forged['wickmere-callback'], String(got.forged.callback));
    assert.equal(forged['wickmere-accept-encoding'], 'gzip');
    assert.notEqual(forged['wickmere-callback'], '1');
  });
});

const answers = [
  { name: 'ok JSON', reply: { answer: 'ok', contentType: 'application/json', body: { rid: 1, list: [null, true] } } },
  { name: 'ok JSON null', reply: { answer: 'ok', contentType: 'application/json', body: null } },
  { name: 'ok JSON with parameters', reply: { answer: 'ok', contentType: 'application/json; charset=utf-8', body: 'é' } },
  { name: 'ok text', reply: { answer: 'ok', contentType: 'text/plain', body: 'plain words' } },
  { name: 'ok text, type list cut at the comma', reply: { answer: 'ok', contentType: 'text/plain, text/html', body: '<b>' } },
  { name: 'ok bytes', reply: { answer: 'ok', contentType: 'application/octet-stream', body: [0, 1, 255] } },
  { name: 'ok of another type is bytes', reply: { answer: 'ok', contentType: 'image/png', body: [137, 80] } },
  { name: 'refusal', reply: { answer: 'error', contentType: 'application/json', body: 'Command plugin:dialog|confirm not allowed by ACL' } },
  { name: 'error object', reply: { answer: 'error', contentType: 'application/json', body: { code: 2 } } },
  { name: 'error text', reply: { answer: 'error', contentType: 'text/plain', body: 'forbidden path: /etc' } },
  { name: 'error bytes', reply: { answer: 'error', contentType: 'application/octet-stream', body: [9] } },
];

async function outcomes(page) {
  return page.evaluate(async (table) => {
    const results = {};
    for (const { name, reply } of table) {
      results[name] = await __outcome(Wickmere.core.invoke('plugin:test|answer', { reply }));
    }
    return results;
  }, answers);
}

test('answers settle the call by the answer header and the content type, alike on both roads', async () => {
  const scheme = await withPage({}, ({ page }) => outcomes(page));
  const expected = {
    'ok JSON': { resolved: { value: { rid: 1, list: [null, true] } } },
    'ok JSON null': { resolved: { value: null } },
    'ok JSON with parameters': { resolved: { value: 'é' } },
    'ok text': { resolved: { value: 'plain words' } },
    'ok text, type list cut at the comma': { resolved: { value: '<b>' } },
    'ok bytes': { resolved: { arrayBuffer: [0, 1, 255] } },
    'ok of another type is bytes': { resolved: { arrayBuffer: [137, 80] } },
    refusal: { rejected: { value: 'Command plugin:dialog|confirm not allowed by ACL' } },
    'error object': { rejected: { value: { code: 2 } } },
    'error text': { rejected: { value: 'forbidden path: /etc' } },
    'error bytes': { rejected: { arrayBuffer: [9] } },
  };
  assert.deepEqual(scheme, expected);

  const fallback = await withPage({}, async ({ page }) => {
    await page.evaluate(() => { __native.schemeBroken = true; });
    const results = await outcomes(page);
    const roads = await page.evaluate(() => __native.calls.map((c) => c.road));
    assert.ok(roads.length === answers.length && roads.every((r) => r === 'message'), String(roads));
    return results;
  });
  assert.deepEqual(fallback, expected);

  const compressed = await withPage({}, async ({ page }) => {
    await page.evaluate(() => { __native.gzipAnswers = true; });
    return outcomes(page);
  });
  assert.deepEqual(compressed, expected);
});

test('an engine that cannot undo gzip does not ask for it, and its calls are answered as before', async () => {
  const scripts = ['delete window.DecompressionStream; delete window.ReadableStreamDefaultReader;', renderCallScript(), ...Object.values(PAGE_API)];
  const got = await withPage({ scripts }, async ({ page }) => {
    await page.evaluate(() => { __native.gzipAnswers = true; });
    const results = await outcomes(page);
    const accepts = await page.evaluate(() => __native.calls.map((c) => c.headers['wickmere-accept-encoding'] ?? null));
    return { results, accepts };
  });
  assert.ok(got.accepts.length === answers.length && got.accepts.every((a) => a === null), String(got.accepts));
  assert.deepEqual(got.results['ok JSON'], { resolved: { value: { rid: 1, list: [null, true] } } });
  assert.deepEqual(got.results['ok bytes'], { resolved: { arrayBuffer: [0, 1, 255] } });
});

test('a compressed answer that does not decompress fails its call instead of settling it with bytes', async () => {
  await withPage({}, async ({ page }) => {
    const got = await page.evaluate(async () => {
      __native.gzipAnswers = true;
      const broken = await __outcome(Wickmere.core.invoke('plugin:test|answer',
        { reply: { answer: 'ok', contentType: 'application/json', body: { big: true }, corruptGzip: true } }));
      const next = await __outcome(Wickmere.core.invoke('plugin:test|answer', { reply: { answer: 'ok', contentType: 'text/plain', body: 'fine' } }));
      return { broken, next, roads: __native.calls.map((c) => c.road) };
    });
    assert.equal(got.broken.rejected.error, 'TypeError', JSON.stringify(got.broken));
    // The road is not given up for a bad answer.
    assert.deepEqual(got.next, { resolved: { value: 'fine' } });
    assert.deepEqual(got.roads, ['scheme', 'scheme']);
  });
});

test('a failed fetch switches to script messages for good, with one warning, resending the same call', async () => {
  await withPage({}, async ({ page, console }) => {
    const got = await page.evaluate(async () => {
      __native.schemeBroken = true;
      // Two calls fail together; both must be resent.
      const [first, second] = await Promise.all([
        __outcome(Wickmere.core.invoke('plugin:store|load', { path: 'inventory.json', options: { autoSave: 200 } })),
        __outcome(Wickmere.core.invoke('plugin:test|answer', { reply: { answer: 'error', contentType: 'application/json', body: 'no' } })),
      ]);
      __native.schemeBroken = false;
      const attemptsBefore = __native.fetchAttempts;
      const bytes = await __outcome(Wickmere.core.invoke('plugin:fs|write_text_file', new Uint8Array([104, 105]), { headers: { path: 'a%2Fb', options: '{}' } }));
      return { first, second, bytes, attemptsBefore, attemptsAfter: __native.fetchAttempts, calls: __native.calls };
    });
    assert.deepEqual(got.first, { resolved: { value: null } });
    assert.deepEqual(got.second, { rejected: { value: 'no' } });
    assert.deepEqual(got.bytes, { resolved: { value: null } });
    assert.equal(got.attemptsBefore, 2);
    assert.equal(got.attemptsAfter, 2, 'the scheme is not tried again');

    const [load, , write] = got.calls;
    assert.deepEqual(got.calls.map((c) => c.road), ['message', 'message', 'message']);
    assert.equal(load.cmd, 'plugin:store|load');
    assert.equal(load.key, KEY);
    assert.deepEqual(load.payload, { path: 'inventory.json', options: { autoSave: 200 } });
    assert.equal(load.raw, false);
    assert.deepEqual(write.payload, [104, 105]);
    assert.equal(write.raw, true);
    assert.deepEqual(write.headers, { path: 'a%2Fb', options: '{}' });

    const warnings = console.filter((m) => m.type === 'warning');
    assert.equal(warnings.length, 1);
    assert.match(warnings[0].text, /^Wickmere: the private call channel failed, falling back to script messages: TypeError: Load failed$/);
  });
});

test('a bad caller header fails its own call without switching roads', async () => {
  await withPage({}, async ({ page }) => {
    const got = await page.evaluate(async () => {
      const bad = await __outcome(Wickmere.core.invoke('plugin:test|answer', {}, { headers: { 'bad name': 'x' } }));
      await Wickmere.core.invoke('plugin:test|answer');
      return { bad, roads: __native.calls.map((c) => c.road), attempts: __native.fetchAttempts };
    });
    assert.equal(got.bad.rejected.error, 'TypeError');
    assert.deepEqual(got.roads, ['scheme']);
    assert.equal(got.attempts, 1);
  });
});

test('a call the native side never answers stays pending on either road', async () => {
  await withPage({ handle: () => 'drop', clock: true }, async ({ page }) => {
    // Each call is watched from the moment the native side has dropped it;
    // then an hour passes on the page's clock, so that no timer of the call
    // script could settle it either.
    const start = (road) => page.evaluate((r) => {
      __native.schemeBroken = r === 'message';
      const watched = { state: 'pending' };
      (window.__watched ??= []).push(watched);
      Wickmere.core.invoke('plugin:store|get', { rid: 1, key: 'k' })
        .then(() => { watched.state = 'resolved'; }, () => { watched.state = 'rejected'; });
    }, road);
    await start('scheme');
    await page.waitForFunction(() => __native.dropped === 1);
    await start('message');
    await page.waitForFunction(() => __native.dropped === 2);
    await page.clock.runFor(3600 * 1000);
    const states = await page.evaluate(() => ({
      states: __watched.map((w) => w.state), roads: __native.calls.map((c) => c.road),
    }));
    assert.deepEqual(states, { states: ['pending', 'pending'], roads: ['scheme', 'message'] });
  });
});

test('the key is kept from page code, whatever it replaces after start', async () => {
  await withPage({}, async ({ page }) => {
    const got = await page.evaluate(async () => {
      const seen = [];
      let looking = false;
      const look = (v) => {
        if (looking) return;
        looking = true;
        try { seen.push(JSON.stringify(v)); } catch { seen.push(String(v)); } finally { looking = false; }
      };
      const priorFetch = window.fetch;
      window.fetch = (...args) => { look(args); return priorFetch(...args); };
      const handler = window.webkit.messageHandlers.wickmere;
      const realPost = handler.postMessage;
      handler.postMessage = (...args) => { look(args); return realPost.apply(handler, args); };
      for (const name of ['headers', 'signal', 'toJSON']) {
        Object.defineProperty(Object.prototype, name, { get() { look(this); return undefined; }, configurable: true });
      }
      await Wickmere.core.invoke('plugin:test|answer', { a: 1 });
      __native.schemeBroken = true;
      await Wickmere.core.invoke('plugin:test|answer', { a: 2 });
      for (const name of ['headers', 'signal', 'toJSON']) delete Object.prototype[name];

      const ipc = window.__wickmereIpc;
      const descriptor = Object.getOwnPropertyDescriptor(window, '__wickmereIpc');
      return {
        seen,
        roads: __native.calls.map((c) => c.road),
        ipcText: Object.values(ipc).map(String).join('\n'),
        ipcKeys: Object.keys(ipc).sort(),
        frozen: Object.isFrozen(ipc),
        descriptor: { enumerable: descriptor.enumerable, writable: descriptor.writable, configurable: descriptor.configurable },
        osName: ipc.osName,
        channelFetchCommand: ipc.channelFetchCommand,
        windowText: Object.getOwnPropertyNames(window).filter((n) => typeof window[n] === 'string').map((n) => window[n]).join('\n'),
      };
    });
    assert.deepEqual(got.roads, ['scheme', 'message']);
    for (const text of [...got.seen, got.ipcText, got.windowText]) assert.ok(!text.includes(KEY));
    assert.deepEqual(got.ipcKeys, ['channelFetchCommand', 'invoke', 'osName', 'runCallback', 'transformCallback', 'unregisterCallback']);
    assert.equal(got.frozen, true);
    assert.deepEqual(got.descriptor, { enumerable: false, writable: false, configurable: false });
    assert.equal(got.osName, 'linux');
    assert.equal(got.channelFetchCommand, 'plugin:channel|fetch');
  });
});

test('callbacks: a once callback runs a single time, others until unregistered', async () => {
  await withPage({}, async ({ page }) => {
    const got = await page.evaluate(() => {
      const ipc = window.__wickmereIpc;
      const runs = [];
      const once = ipc.transformCallback((d) => runs.push(['once', d]), true);
      const many = ipc.transformCallback((d) => runs.push(['many', d]));
      ipc.runCallback(once, 1);
      ipc.runCallback(once, 2);
      ipc.runCallback(many, 3);
      ipc.runCallback(many, 4);
      ipc.unregisterCallback(many);
      ipc.runCallback(many, 5);
      ipc.runCallback(12345, 6);
      return { runs, distinct: once !== many };
    });
    assert.deepEqual(got.runs, [['once', 1], ['many', 3], ['many', 4]]);
    assert.equal(got.distinct, true);
  });
});
