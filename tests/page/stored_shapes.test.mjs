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

  test('a value that holds no inventory state is never saved over', async () => {
    const unusable = [
      { road: 'browser', stored: '{not json' },
      { road: 'browser', stored: '[1,2]' },
      { road: 'browser', stored: '"text"' },
      { road: 'desktop', value: { items: 'oops', nextNumber: 3 } },
      { road: 'desktop', value: 5 },
      { road: 'desktop', value: [item({})] },
    ];
    for (const u of unusable) {
      const source = u.road === 'desktop' ? { shell: { stored: u.value } } : { stored: u.stored };
      const { page, context, errors } = await openPage(env, source);
      assert.equal(await page.$$eval('#list .empty', (e) => e.length), 1, JSON.stringify(u));
      await addThroughForm(page, { name: 'New' });
      assert.equal((await toastText(page)).text, 'Could not save — try again');
      if (u.road === 'desktop') {
        assert.deepEqual(await page.evaluate(() => window.__double.storeEntries['inventory-data']), u.value);
        assert.ok(names(await calls(page)).includes('updater.check'));
      } else {
        assert.equal(await localText(page), u.stored);
      }
      assert.deepEqual(errors, []);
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
