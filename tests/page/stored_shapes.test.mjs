// Stored data that the page did not write, and saves that overlap.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  startEnv, openPage, addThroughForm, pageState, toastText, texts, item, storedState,
} from './lib/harness.mjs';
import { calls, waitForHeld, releaseHeld } from './lib/shell_double.mjs';

let env;
before(async () => { env = await startEnv(); });
after(async () => { await env.close(); });

const localText = (page) => page.evaluate(() => localStorage.getItem('inventory-data'));
const names = (list) => list.map((c) => c.name);

describe('stored data of other shapes', () => {
  // Each case is loaded on both roads; "kept" is checked against what the
  // store holds after one more item has been added.
  const cases = [
    {
      name: 'no items list',
      value: { nextNumber: 4 },
      shown: [], next: 'ITM-0004',
      kept: (s) => s.items.length === 1 && s.items[0].number === 'ITM-0004' && s.nextNumber === 5,
    },
    {
      name: 'a nextNumber that is not a number',
      value: { items: [item({ number: 'ITM-0007', name: 'Seven' })], nextNumber: 'abc' },
      shown: ['Seven'], next: 'ITM-0008',
      kept: (s) => s.items[1].name === 'Seven' && s.items[0].number === 'ITM-0008' && s.nextNumber === 9,
    },
    {
      name: 'a nextNumber behind the numbers in use',
      value: { items: [item({ number: 'ITM-0003' })], nextNumber: 1 },
      shown: ['Thing'], next: 'ITM-0004',
      kept: (s) => s.items[0].number === 'ITM-0004',
    },
    {
      name: 'names and numbers that are not text, amounts held as text',
      value: { items: [item({ name: 42, number: null, cost: '12.50', askPrice: '20', status: 'listed' })], nextNumber: 2 },
      shown: ['42'], next: 'ITM-0002',
      kept: (s) => s.items[1].cost === '12.50' && s.items[1].name === 42 && s.items[1].number === null,
    },
    {
      name: 'entries that are not item records, and extra keys',
      value: { items: [null, item({ name: 'Real' }), 'stray'], nextNumber: 2, note: 'mine' },
      shown: ['Real'], next: 'ITM-0002',
      kept: (s) => s.items.length === 4 && s.items[1] === null && s.items[3] === 'stray' && s.note === 'mine',
    },
  ];

  for (const road of ['browser', 'desktop']) {
    test(`are drawn and kept (${road} road)`, async () => {
      for (const c of cases) {
        const source = road === 'desktop'
          ? { shell: { stored: structuredClone(c.value) } }
          : { stored: JSON.stringify(c.value) };
        const { page, context, errors } = await openPage(env, source);
        assert.deepEqual(await texts(page, '#list .item .name'), c.shown, c.name);
        assert.equal(await page.textContent('#nextNum'), c.next, c.name);
        await addThroughForm(page, { name: 'New' });
        assert.deepEqual(await toastText(page), { text: c.next + ' added', shown: true }, c.name);
        const saved = road === 'desktop'
          ? await page.evaluate(() => window.__double.storeEntries['inventory-data'])
          : JSON.parse(await localText(page));
        assert.ok(c.kept(saved), `${c.name}: ${JSON.stringify(saved)}`);
        await page.fill('#search', 'new');
        await page.selectOption('#filterStatus', 'instock');
        await page.click('text=Export CSV');
        assert.deepEqual(errors, [], c.name);
        await context.close();
      }
    });
  }

  // A value the page cannot use is kept under a second key named with the
  // time of the start, the person is told in a notice that stays, and saving
  // goes on.
  const ASIDE = 'inventory-data-unread-2024-03-10T12:00:00.000Z';
  const notice = (page) => page.evaluate(() => ({
    open: document.getElementById('lastingNotice').classList.contains('open'),
    lines: [...document.querySelectorAll('#lastingNoticeText p')].map((p) => p.textContent),
  }));
  const keptNotice = (where) => ({ open: true, lines: [
    'Your saved inventory could not be read, so the list starts empty.',
    `It is kept unchanged in ${where} under the key \u201c${ASIDE}\u201d.`,
  ] });
  const untouchedNotice = { open: true, lines: [
    'Your saved inventory could not be read and was left untouched.',
    'Changes made now will not be saved.',
  ] };

  test('a text in local storage the page cannot use is kept aside, the person told, and saving goes on', async () => {
    for (const stored of ['{not json', '[1,2]', '"text"', '{"items":"oops","nextNumber":3}', '{"items":[1]} trailing']) {
      const { page, context, errors } = await openPage(env, { stored });
      assert.equal(await page.$$eval('#list .empty', (e) => e.length), 1, stored);
      assert.deepEqual(await notice(page), keptNotice("this browser's storage"), stored);
      assert.equal(await page.evaluate((k) => localStorage.getItem(k), ASIDE), stored);
      assert.equal(await localText(page), '{"items":[],"nextNumber":1}', stored);

      await addThroughForm(page, { name: 'New' });
      assert.deepEqual(await toastText(page), { text: 'ITM-0001 added', shown: true }, stored);
      assert.equal(JSON.parse(await localText(page)).items[0].name, 'New');
      assert.equal((await notice(page)).open, true, 'the notice stays until it is dismissed');
      await page.click('#lastingNotice >> text=Dismiss');
      assert.deepEqual(await notice(page), { open: false, lines: [] });

      // Told once: the next start reads what was saved, and the kept text stays.
      await page.reload();
      await page.waitForSelector('#list .item');
      assert.equal((await notice(page)).open, false, stored);
      assert.equal(await page.evaluate((k) => localStorage.getItem(k), ASIDE), stored);
      assert.deepEqual(errors, []);
      await context.close();
    }
  });

  test('a stored value the page cannot use on the desktop road is kept in the store before anything is written', async () => {
    for (const value of [{ items: 'oops', nextNumber: 3 }, 5, 'text', true, [item({})]]) {
      const what = JSON.stringify(value);
      const { page, context, errors } = await openPage(env, { shell: { stored: value } });
      assert.equal(await page.$$eval('#list .empty', (e) => e.length), 1, what);
      assert.deepEqual(await notice(page), keptNotice('inventory.json'), what);
      const start = (await calls(page)).filter((c) => c.name.startsWith('store.'));
      assert.deepEqual(start, [
        { name: 'store.load', args: ['inventory.json', { autoSave: 200 }] },
        { name: 'store.get', args: ['inventory-data'] },
        { name: 'store.set', args: [ASIDE, value] },
        { name: 'store.set', args: ['inventory-data', { items: [], nextNumber: 1 }] },
        { name: 'store.save', args: [] },
      ], what);

      await addThroughForm(page, { name: 'New' });
      assert.deepEqual(await toastText(page), { text: 'ITM-0001 added', shown: true }, what);
      const entries = await page.evaluate(() => window.__double.storeEntries);
      assert.deepEqual(Object.keys(entries).sort(), ['inventory-data', ASIDE], what);
      assert.deepEqual(entries[ASIDE], value, what);
      assert.equal(entries['inventory-data'].items[0].name, 'New', what);
      assert.deepEqual(errors, []);
      await context.close();
    }
  });

  test('when the unusable value cannot be kept aside it is left untouched and nothing is saved', async () => {
    const refuseCopies = () => {
      const realSetItem = Storage.prototype.setItem;
      Storage.prototype.setItem = function (key, value) {
        if (key.startsWith('inventory-data-unread-')) throw new DOMException('quota exceeded', 'QuotaExceededError');
        return realSetItem.call(this, key, value);
      };
    };
    const cases = [
      { road: 'browser', open: { stored: '{not json', init: refuseCopies } },
      { road: 'desktop', open: { shell: { stored: 5, answers: { 'store.set': { reject: 'disk full' } } } }, sets: [ASIDE] },
      // The store then holds the value under both keys, and every later
      // write of its file keeps it.
      { road: 'desktop', open: { shell: { stored: 5, answers: { 'store.save': { reject: 'disk full' } } } },
        sets: [ASIDE, 'inventory-data'] },
    ];
    for (const c of cases) {
      const what = JSON.stringify(c.open);
      const { page, context, consoleErrors } = await openPage(env, c.open);
      assert.deepEqual(await notice(page), untouchedNotice, what);
      assert.ok(consoleErrors.some((t) => /quota exceeded|disk full/.test(t)), what);
      await addThroughForm(page, { name: 'New' });
      assert.equal((await toastText(page)).text, 'Could not save — try again', what);
      if (c.road === 'browser') {
        assert.equal(await localText(page), '{not json');
        assert.deepEqual(await page.evaluate(() => Object.keys(localStorage)), ['inventory-data']);
      } else {
        assert.deepEqual((await calls(page)).filter((x) => x.name === 'store.set').map((x) => x.args[0]), c.sets, what);
      }
      await context.close();
    }
  });

  test('a parsed null in local storage holds nothing and starts empty', async () => {
    const { page, context } = await openPage(env, { stored: 'null' });
    await addThroughForm(page, { name: 'New' });
    assert.equal(JSON.parse(await localText(page)).items[0].name, 'New');
    await context.close();
  });

  test('repeated ids are made unique, so deleting one item leaves its twin', async () => {
    const twins = [item({ id: 'i5', number: 'ITM-0002', name: 'B' }), item({ id: 'i5', name: 'A' }), item({ id: 7, number: 'ITM-0003', name: 'C' })];
    const { page, context } = await openPage(env, { stored: storedState(twins, 4) });
    const ids = (await pageState(page)).items.map((i) => i.id);
    assert.equal(ids[0], 'i5');
    assert.equal(new Set(ids).size, 3);
    assert.ok(ids.every((id) => typeof id === 'string'));
    page.on('dialog', (d) => d.accept());
    await page.click('#list .item:has-text("ITM-0002") >> text=Delete');
    await page.waitForFunction(() => state.items.length === 2);
    assert.deepEqual((await pageState(page)).items.map((i) => i.name), ['A', 'C']);
    await context.close();
  });

  test('ids holding a carriage return or NUL get fresh ids, so their cards\' buttons find them', async () => {
    const odd = [
      item({ id: 'i1\r2', number: 'ITM-0003', name: 'CR' }),
      item({ id: 'i\u0000x', number: 'ITM-0002', name: 'NUL' }),
      item({ id: 'i3\r\n', number: 'ITM-0001', name: 'CRLF' }),
    ];
    const { page, context } = await openPage(env, { stored: storedState(odd, 4) });
    const ids = (await pageState(page)).items.map((i) => i.id);
    assert.ok(ids.every((id) => /^i\d+$/.test(id)), JSON.stringify(ids));
    assert.equal(new Set(ids).size, 3);
    for (const n of ['ITM-0003', 'ITM-0002', 'ITM-0001']) {
      await page.click(`#list .item:has-text("${n}") >> text=Mark listed`);
      await page.waitForSelector(`#list .item:has-text("${n}") .badge.listed`);
    }
    page.on('dialog', (d) => d.accept());
    await page.click('#list .item:has-text("ITM-0002") >> text=Delete');
    await page.waitForFunction(() => state.items.length === 2);
    const saved = JSON.parse(await localText(page));
    assert.deepEqual(saved.items.map((i) => [i.name, i.status]), [['CR', 'listed'], ['CRLF', 'listed']]);
    await context.close();
  });
});

describe('overlapping saves', () => {
  test('a save waits for the one before it, so the later state is the one stored', async () => {
    const { page, context } = await openPage(env, {
      shell: {
        stored: { items: [item({ id: 'i2', number: 'ITM-0002', name: 'B' }), item({ id: 'i1', name: 'A' })], nextNumber: 3 },
        answers: { 'store.set': [{ hold: true }, {}] },
      },
    });
    await page.click('#list .item:has-text("ITM-0002") >> text=Mark listed');
    await waitForHeld(page, 'store.set');
    await page.click('#list .item:has-text("ITM-0001") >> text=Mark listed');
    // The second action has changed the state and asked for its save, which
    // can start only once the held one has ended.
    await page.waitForFunction(() => state.items[1].status === 'listed');
    assert.deepEqual(names(await calls(page)).filter((n) => n.startsWith('store.s')), ['store.set']);

    await releaseHeld(page, 'store.set');
    await page.waitForFunction(() => document.querySelectorAll('.badge.listed').length === 2);
    await page.waitForFunction(() => window.__double.calls.filter((c) => c.name === 'store.save').length === 2);
    const seen = (await calls(page)).filter((c) => c.name.startsWith('store.s'));
    assert.deepEqual(names(seen), ['store.set', 'store.save', 'store.set', 'store.save']);
    const stored = await page.evaluate(() => window.__double.storeEntries['inventory-data']);
    assert.deepEqual(stored.items.map((i) => i.status), ['listed', 'listed']);
    await context.close();
  });
});
