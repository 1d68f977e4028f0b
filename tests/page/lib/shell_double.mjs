// A test-only stand-in for the desktop shell's page API object
// (window.Wickmere), installed before the page's own script runs. It records
// every call in window.__double.calls and answers as the test directs.
//
// Configuration (all optional):
//   members:  which members exist (default all five: store, dialog, fs,
//             updater, process).
//   stored:   the value the store answers for "inventory-data" (absent: no
//             entry, so get answers undefined).
//   answers:  call name -> answer, or a list of answers used in turn (the last
//             one repeats). An answer is {value}, {reject: text} or
//             {hold: true} (the call waits until the test releases it).
//             Call names: store.load, store.get, store.set, store.save,
//             dialog.save, fs.writeTextFile, updater.check, process.relaunch,
//             confirm, update.downloadAndInstall.
//   For updater.check, {update: {version, rid?, ...}} answers with an update whose
//   downloadAndInstall sends the events of answers["update.downloadAndInstall"]
//   ({events: [...], reject?}); the text "hold" in that list of events pauses
//   there until the test releases it.
//
// In the test: releaseHeld(page, name, answer) settles the oldest held call;
// waitForSettled(page, name, count) waits until that many calls of a name
// have been answered and the page has taken the answer in (its own follow-up
// work runs in the same turn, before the test looks again).

function double(config) {
  const calls = [];
  const held = [];
  const settled = [];
  const answers = config.answers ?? {};
  const members = config.members ?? ['store', 'dialog', 'fs', 'updater', 'process'];
  const storeEntries = {};
  if ('stored' in config) storeEntries['inventory-data'] = config.stored;

  const copy = (v) => (v === undefined ? null : JSON.parse(JSON.stringify(v)));

  function nextAnswer(name) {
    const a = answers[name];
    if (Array.isArray(a)) return a.length > 1 ? a.shift() : a[0];
    return a;
  }

  function hold(name) {
    return new Promise((resolve) => held.push({ name, resolve }));
  }

  async function call(name, args, fallback) {
    calls.push({ name, args: args.map(copy) });
    let planned = nextAnswer(name);
    try {
      await Promise.resolve();
      if (planned && planned.hold) planned = await hold(name);
      if (planned && 'reject' in planned) throw planned.reject;
      if (planned && 'value' in planned) return planned.value;
      return fallback(planned);
    } finally {
      settled.push(name);
    }
  }

  function makeUpdate(info) {
    const rid = info.rid ?? 42;
    return {
      rid,
      available: true,
      currentVersion: '1.0.1',
      version: info.version,
      date: info.date ?? null,
      body: info.body ?? null,
      rawJson: { version: info.version },
      async downloadAndInstall(onEvent, ...rest) {
        calls.push({ name: 'update.downloadAndInstall', args: [typeof onEvent, ...rest.map(copy)], rid });
        const planned = nextAnswer('update.downloadAndInstall') ?? { events: [{ event: 'Finished' }] };
        for (const ev of planned.events ?? []) {
          await Promise.resolve();
          if (ev === 'hold') await hold('update.downloadAndInstall');
          else onEvent(ev);
        }
        try {
          if (planned.hold) await hold('update.downloadAndInstall');
          if ('reject' in planned) throw planned.reject;
          return null;
        } finally {
          settled.push('update.downloadAndInstall');
        }
      },
    };
  }

  const api = {};
  if (members.includes('store')) {
    api.store = {
      load: (path, options) => call('store.load', [path, options], () => ({
        rid: 1,
        // Values cross the shell as JSON, so the page gets a copy.
        get: (key) => call('store.get', [key], () => (key in storeEntries ? copy(storeEntries[key]) : undefined)),
        set: (key, value) => call('store.set', [key, value], () => { storeEntries[key] = copy(value); return null; }),
        save: () => call('store.save', [], () => null),
      })),
    };
  }
  if (members.includes('dialog')) {
    api.dialog = { save: (options) => call('dialog.save', [options], () => '/home/seller/export.csv') };
  }
  if (members.includes('fs')) {
    api.fs = { writeTextFile: (path, text, ...rest) => call('fs.writeTextFile', [path, text, ...rest], () => null) };
  }
  if (members.includes('updater')) {
    api.updater = {
      check: (...args) => call('updater.check', args, (planned) => (planned && planned.update ? makeUpdate(planned.update) : null)),
    };
  }
  if (members.includes('process')) {
    api.process = { relaunch: (...args) => call('process.relaunch', args, () => null) };
  }
  window.Wickmere = api;
  // The desktop answers confirm() with a promise, as its message box is native.
  window.confirm = (message) => call('confirm', [message], () => true);

  window.__double = {
    calls,
    held,
    settled,
    storeEntries,
    release(name, answer) {
      const i = held.findIndex((h) => h.name === name);
      if (i < 0) throw new Error('nothing held for ' + name);
      const [h] = held.splice(i, 1);
      h.resolve(answer ?? {});
    },
  };
}

export async function installShellDouble(context, config) {
  await context.addInitScript(double, config);
}

export function calls(page) {
  return page.evaluate(() => window.__double.calls);
}

export async function waitForHeld(page, name) {
  await page.waitForFunction((n) => window.__double.held.some((h) => h.name === n), name);
}

export async function releaseHeld(page, name, answer) {
  await page.evaluate(([n, a]) => window.__double.release(n, a), [name, answer]);
}

export async function waitForSettled(page, name, count = 1) {
  await page.waitForFunction(([n, c]) => window.__double.settled.filter((s) => s === n).length >= c, [name, count]);
}
