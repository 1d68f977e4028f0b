import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, renderCallScript, PAGE_API } from './harness.mjs';

let browser;
before(async () => {
  browser = await launch();
});
after(async () => browser?.close());

// A small native side: answers by command name, from a table the page can
// change through __native.answers.
function commandTable(call) {
  const answers = {
    'plugin:app|name': 'Kestrune',
    'plugin:app|version': '1.0.1',
    'plugin:event|listen': 41,
    'plugin:store|load': 7,
    'plugin:dialog|save': '/home/me/inventory-2025-01-02.csv',
    ...window.__native.answers,
  };
  const body = call.cmd in answers ? answers[call.cmd] : null;
  if (typeof body === 'function') return body(call);
  return { answer: 'ok', contentType: 'application/json', body };
}

async function withPage(options, body) {
  const session = await openPage(browser, { handle: commandTable, ...options });
  try {
    return await body(session);
  } finally {
    await session.close();
  }
}

const sentCalls = (page) => page.evaluate(() => __native.calls.map(({ cmd, payload, headers, raw }) => ({ cmd, payload, headers, raw })));

test('Wickmere has every member, each read-only', async () => {
  await withPage({}, async ({ page, errors }) => {
    const got = await page.evaluate(() => {
      const names = Object.keys(Wickmere).sort();
      const described = names.map((name) => {
        const d = Object.getOwnPropertyDescriptor(Wickmere, name);
        const before = Wickmere[name];
        try { Wickmere[name] = {}; } catch { /* strict code throws; sloppy code is ignored */ }
        delete Wickmere[name];
        return { name, writable: d.writable, configurable: d.configurable, object: typeof d.value === 'object', kept: Wickmere[name] === before };
      });
      return { names, described };
    });
    assert.deepEqual(got.names, ['app', 'core', 'dialog', 'dpi', 'event', 'fs', 'image', 'menu', 'mocks', 'path',
      'process', 'store', 'tray', 'updater', 'webview', 'webviewWindow', 'window']);
    for (const d of got.described) assert.deepEqual(d, { name: d.name, writable: false, configurable: false, object: true, kept: true });
    assert.deepEqual(errors, []);
  });
});

test('scripts installed without what they build on install nothing and throw nothing', async (t) => {
  const plugins = ['dialog', 'fs', 'process', 'store', 'updater'].map((name) => PAGE_API[name]);
  const setups = {
    'group scripts without core': [renderCallScript(), ...plugins],
    'core and group scripts without the call script': [PAGE_API.core, ...plugins],
  };
  for (const [name, scripts] of Object.entries(setups)) {
    await t.test(name, async () => {
      await withPage({ scripts }, async ({ page, errors }) => {
        assert.equal(await page.evaluate(() => typeof window.Wickmere), 'undefined');
        assert.deepEqual(errors, []);
      });
    });
  }
});

test('app, event and resource commands', async () => {
  await withPage({}, async ({ page }) => {
    const got = await page.evaluate(async () => {
      const name = await Wickmere.app.getName();
      const version = await Wickmere.app.getVersion();
      const heard = [];
      const unlisten = await Wickmere.event.listen('store://change', (e) => heard.push(e));
      const listenCall = __native.calls.find((c) => c.cmd === 'plugin:event|listen');
      window.__wickmereIpc.runCallback(listenCall.payload.handler, { event: 'store://change', id: 41, payload: { key: 'a' } });
      await unlisten();
      window.__wickmereIpc.runCallback(listenCall.payload.handler, { event: 'store://change', id: 41, payload: { key: 'b' } });
      await Wickmere.event.emit('ping', { n: 1 });
      await new Wickmere.core.Resource(5).close();
      return { name, version, heard };
    });
    assert.equal(got.name, 'Kestrune');
    assert.equal(got.version, '1.0.1');
    assert.deepEqual(got.heard, [{ event: 'store://change', id: 41, payload: { key: 'a' } }]);
    const calls = await sentCalls(page);
    assert.deepEqual(calls.map((c) => c.cmd), ['plugin:app|name', 'plugin:app|version', 'plugin:event|listen',
      'plugin:event|unlisten', 'plugin:event|emit', 'plugin:resources|close']);
    assert.deepEqual(calls[2].payload, { event: 'store://change', target: { kind: 'Any' }, handler: calls[2].payload.handler });
    assert.ok(Number.isInteger(calls[2].payload.handler));
    assert.deepEqual(calls.slice(3).map((c) => c.payload), [{ event: 'store://change', eventId: 41 }, { event: 'ping', payload: { n: 1 } }, { rid: 5 }]);
  });
});

test('a channel delivers in index order, holding early arrivals, and ends after the end marker', async () => {
  await withPage({}, async ({ page }) => {
    const got = await page.evaluate(() => {
      const ipc = window.__wickmereIpc;
      const delivered = [];
      const channel = new Wickmere.core.Channel((m) => delivered.push(m));
      const id = Number(channel.__wickmereSerialize().slice('__CHANNEL__:'.length));
      const steps = [];
      const send = (data) => { ipc.runCallback(id, data); steps.push(delivered.join('')); };
      send({ index: 2, message: 'c' });
      send({ index: 4, end: true });
      send({ index: 0, message: 'a' });
      send({ index: 0, message: 'A' });
      send({ index: 3, message: 'd' });
      send({ index: 1, message: 'b' });
      send({ index: 4, message: 'after the end' });
      return { steps, serialized: channel.__wickmereSerialize(), id: channel.id, idFromText: id };
    });
    assert.deepEqual(got.steps, ['', '', 'a', 'a', 'a', 'abcd', 'abcd']);
    assert.equal(got.serialized, `__CHANNEL__:${got.id}`);
    assert.ok(Number.isInteger(got.idFromText) && got.idFromText > 0);
  });
});

test('store: load, get of present and absent keys, set, save, getStore, LazyStore', async () => {
  await withPage({}, async ({ page }) => {
    const got = await page.evaluate(async () => {
      const entries = { 'inventory-data': { items: [], nextNumber: 3 }, 'stored-null': null };
      __native.answers['plugin:store|get'] = (call) => ({
        answer: 'ok', contentType: 'application/json',
        body: call.payload.key in entries ? [entries[call.payload.key], true] : [null, false],
      });
      const store = await Wickmere.store.load('inventory.json', { autoSave: 200 });
      const present = await store.get('inventory-data');
      const storedNull = await store.get('stored-null');
      const absent = await store.get('missing');
      const set = await store.set('inventory-data', { items: [{ id: 'i1' }], nextNumber: 2 });
      const saved = await store.save();
      const none = await Wickmere.store.getStore('other.json');
      __native.answers['plugin:store|get_store'] = 7;
      const found = await Wickmere.store.getStore('inventory.json');

      const lazy = new Wickmere.store.LazyStore('lazy.json', { autoSave: false });
      const loadsBefore = __native.calls.filter((c) => c.cmd === 'plugin:store|load').length;
      await Promise.all([lazy.get('inventory-data'), lazy.set('k', 1)]);
      const loadsAfter = __native.calls.filter((c) => c.cmd === 'plugin:store|load').length;
      return {
        rid: store.rid, isStore: store instanceof Wickmere.store.Store, isResource: store instanceof Wickmere.core.Resource,
        present, storedNull, absentIsUndefined: absent === undefined, set, saved,
        none, foundRid: found.rid, lazyLoads: loadsAfter - loadsBefore,
      };
    });
    assert.deepEqual(got, {
      rid: 7, isStore: true, isResource: true,
      present: { items: [], nextNumber: 3 }, storedNull: null, absentIsUndefined: true, set: null, saved: null,
      none: null, foundRid: 7, lazyLoads: 1,
    });
    const calls = await sentCalls(page);
    assert.deepEqual(calls.slice(0, 6).map(({ cmd, payload }) => ({ cmd, payload })), [
      { cmd: 'plugin:store|load', payload: { path: 'inventory.json', options: { autoSave: 200 } } },
      { cmd: 'plugin:store|get', payload: { rid: 7, key: 'inventory-data' } },
      { cmd: 'plugin:store|get', payload: { rid: 7, key: 'stored-null' } },
      { cmd: 'plugin:store|get', payload: { rid: 7, key: 'missing' } },
      { cmd: 'plugin:store|set', payload: { rid: 7, key: 'inventory-data', value: { items: [{ id: 'i1' }], nextNumber: 2 } } },
      { cmd: 'plugin:store|save', payload: { rid: 7 } },
    ]);
    assert.deepEqual(calls.find((c) => c.payload.path === 'lazy.json').payload, { path: 'lazy.json', options: { autoSave: false } });
  });
});

test('store change listeners hear only their own store and key', async () => {
  await withPage({}, async ({ page }) => {
    const got = await page.evaluate(async () => {
      const store = await Wickmere.store.load('inventory.json');
      const keyChanges = [];
      const changes = [];
      await store.onKeyChange('inventory-data', (v) => keyChanges.push(v));
      await store.onChange((k, v) => changes.push([k, v]));
      const handlers = __native.calls.filter((c) => c.cmd === 'plugin:event|listen').map((c) => c.payload);
      const announce = (payload) => handlers.forEach((h) => window.__wickmereIpc.runCallback(h.handler, { event: h.event, id: 41, payload }));
      announce({ path: '/p/inventory.json', resourceId: 7, key: 'inventory-data', value: { n: 1 }, exists: true });
      announce({ path: '/p/other.json', resourceId: 8, key: 'inventory-data', value: { n: 2 }, exists: true });
      announce({ path: '/p/inventory.json', resourceId: 7, key: 'other', value: 3, exists: true });
      announce({ path: '/p/inventory.json', resourceId: 7, key: 'inventory-data', value: null, exists: false });
      return { events: handlers.map((h) => h.event), keyChanges, changes };
    });
    assert.deepEqual(got.events, ['store://change', 'store://change']);
    assert.deepEqual(got.keyChanges, [{ n: 1 }, undefined]);
    assert.deepEqual(got.changes, [['inventory-data', { n: 1 }], ['other', 3], ['inventory-data', undefined]]);
  });
});

test('dialog, fs and process send the commands and arguments the page relies on', async () => {
  await withPage({}, async ({ page }) => {
    const got = await page.evaluate(async () => {
      const path = await Wickmere.dialog.save({ defaultPath: 'inventory-2025-01-02.csv', filters: [{ name: 'CSV', extensions: ['csv'] }] });
      const written = await Wickmere.fs.writeTextFile('/home/me/ä b,#.csv', 'Name\n"Lamp",é');
      await Wickmere.fs.writeTextFile('/x.csv', '', { append: true });
      __native.answers['plugin:dialog|message'] = (call) => ({ answer: 'ok', contentType: 'application/json', body: { OkCancel: 'Ok', YesNo: 'No' }[call.payload.buttons] || 'Ok' });
      const confirmed = await Wickmere.dialog.confirm('Sure?');
      const asked = await Wickmere.dialog.ask('Really?', { title: 'T', kind: 'warning' });
      const relaunched = await Wickmere.process.relaunch();
      return { path, written, confirmed, asked, relaunched };
    });
    assert.deepEqual(got, { path: '/home/me/inventory-2025-01-02.csv', written: null, confirmed: true, asked: false, relaunched: null });
    const calls = await sentCalls(page);
    assert.deepEqual(calls[0].payload, { options: { defaultPath: 'inventory-2025-01-02.csv', filters: [{ name: 'CSV', extensions: ['csv'] }] } });
    assert.equal(calls[1].cmd, 'plugin:fs|write_text_file');
    assert.equal(calls[1].raw, true);
    assert.deepEqual(calls[1].payload, Array.from(Buffer.from('Name\n"Lamp",é', 'utf8')));
    assert.equal(calls[1].headers.path, encodeURIComponent('/home/me/ä b,#.csv'));
    assert.equal(calls[1].headers.options, 'undefined');
    assert.deepEqual(calls[2].payload, []);
    assert.equal(calls[2].headers.options, '{"append":true}');
    assert.deepEqual(calls.slice(3).map(({ cmd, payload }) => ({ cmd, payload })), [
      { cmd: 'plugin:dialog|message', payload: { message: 'Sure?', buttons: 'OkCancel' } },
      { cmd: 'plugin:dialog|message', payload: { message: 'Really?', title: 'T', kind: 'warning', buttons: 'YesNo' } },
      { cmd: 'plugin:process|restart', payload: {} },
    ]);
  });
});

test('updater: check gives null or an Update whose downloadAndInstall passes the events on in order', async () => {
  const metadata = { rid: 12, currentVersion: '1.0.1', version: '1.0.2', date: '2025-01-02T03:04:05Z', body: 'Notes', rawJson: { version: 'v1.0.2' } };
  // Events reach the page out of order, all before the command's answer,
  // as the updater sends them before it answers.
  function updaterSide(call) {
    if (call.cmd === 'plugin:updater|check') return { answer: 'ok', contentType: 'application/json', body: window.__native.metadata };
    if (call.cmd !== 'plugin:updater|download_and_install') return { answer: 'ok', contentType: 'application/json', body: null };
    const id = Number(call.payload.onEvent.slice('__CHANNEL__:'.length));
    const sent = [
      { index: 1, message: { event: 'Progress', data: { chunkLength: 10 } } },
      { index: 0, message: { event: 'Started', data: { contentLength: 20 } } },
      { index: 4, end: true },
      { index: 3, message: { event: 'Finished' } },
      { index: 2, message: { event: 'Progress', data: { chunkLength: 10 } } },
    ];
    return new Promise((resolve) => {
      let i = 0;
      const next = () => {
        if (i < sent.length) {
          window.__wickmereIpc.runCallback(id, sent[i++]);
          setTimeout(next, 5);
        } else resolve({ answer: 'ok', contentType: 'application/json', body: null });
      };
      setTimeout(next, 5);
    });
  }
  await withPage({ handle: updaterSide }, async ({ page }) => {
    const got = await page.evaluate(async (meta) => {
      __native.metadata = null;
      const none = await Wickmere.updater.check();
      __native.metadata = meta;
      const update = await Wickmere.updater.check();
      const events = [];
      const answer = await update.downloadAndInstall((e) => events.push(e));
      const { rid, available, currentVersion, version, date, body, rawJson } = update;
      return {
        none, answer, events, fields: { rid, available, currentVersion, version, date, body, rawJson },
        isUpdate: update instanceof Wickmere.updater.Update, isResource: update instanceof Wickmere.core.Resource,
      };
    }, metadata);
    assert.equal(got.none, null);
    assert.deepEqual(got.fields, { ...metadata, available: true });
    assert.equal(got.isUpdate && got.isResource, true);
    assert.equal(got.answer, undefined);
    assert.deepEqual(got.events, [
      { event: 'Started', data: { contentLength: 20 } },
      { event: 'Progress', data: { chunkLength: 10 } },
      { event: 'Progress', data: { chunkLength: 10 } },
      { event: 'Finished' },
    ]);
    const calls = await sentCalls(page);
    assert.deepEqual(calls.map((c) => c.payload), [{}, {}, { onEvent: calls[2].payload.onEvent, rid: 12 }]);
    assert.match(calls[2].payload.onEvent, /^__CHANNEL__:[1-9][0-9]*$/);
  });
});
