// The storage layer on both roads: what is stored and in which calls, the
// start sequence and its failures, and failed saves.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  startEnv, openPage, addThroughForm, pageState, toastText, texts, item, storedState,
} from './lib/harness.mjs';
import { calls, waitForHeld, releaseHeld } from './lib/shell_double.mjs';

let env;
before(async () => { env = await startEnv(); });
after(async () => { await env.close(); });

const NOON = Date.parse('2024-03-10T12:00:00Z');
const localText = (page) => page.evaluate(() => localStorage.getItem('inventory-data'));
const notice = (page) => page.evaluate(() => ({
  open: document.getElementById('lastingNotice').classList.contains('open'),
  lines: [...document.querySelectorAll('#lastingNoticeText p')].map((p) => p.textContent),
}));
const names = (list) => list.map((c) => c.name);

describe('browser road', () => {
  test('local storage holds the state as compact JSON in field order, and a reload shows it', async () => {
    const { page, context } = await openPage(env, { clock: NOON });
    await addThroughForm(page, { name: 'Lamp', cost: '12.5', price: '25' });
    assert.equal(await localText(page),
      `{"items":[{"id":"i${NOON}","number":"ITM-0001","name":"Lamp","cost":12.5,"askPrice":25,"platform":"eBay",` +
      '"status":"instock","soldPrice":0,"shipCharged":0,"shipCost":0,"fees":0,"added":"2024-03-10"}],"nextNumber":2}');

    await page.click('text=Mark sold');
    await page.click('text=Confirm sale');
    await page.waitForSelector('.badge.sold');
    assert.match(await localText(page), /"fees":0,"added":"2024-03-10","soldDate":"2024-03-10"\}\],"nextNumber":2\}$/);

    await page.reload();
    await page.waitForSelector('#list .item');
    assert.deepEqual(await texts(page, '#list .item .name'), ['Lamp']);
    assert.equal(await page.textContent('#nextNum'), 'ITM-0002');
    await context.close();
  });

  test('a failed save is reported, not covered by the action\'s notice, and stored by the next save', async () => {
    const { page, context, consoleErrors } = await openPage(env);
    await page.evaluate(() => {
      window.__realSetItem = Storage.prototype.setItem;
      Storage.prototype.setItem = () => { throw new DOMException('quota exceeded', 'QuotaExceededError'); };
    });
    await addThroughForm(page, { name: 'Lamp' });
    assert.deepEqual(await toastText(page), { text: 'Could not save — try again', shown: true });
    assert.ok(consoleErrors.some((t) => t.includes('quota exceeded')), consoleErrors.join('\n'));
    assert.deepEqual(await texts(page, '#list .item .name'), ['Lamp']);
    assert.equal(await localText(page), null);

    await page.evaluate(() => { Storage.prototype.setItem = window.__realSetItem; });
    await page.click('text=Mark listed');
    await page.waitForSelector('.badge.listed');
    assert.equal(JSON.parse(await localText(page)).items[0].name, 'Lamp');
    await context.close();
  });
});

describe('desktop road', () => {
  test('start: load with autoSave 200, get the key, draw, then check quietly; each save is set then save', async () => {
    const stored = { items: [item({ name: 'Bowl' })], nextNumber: 2 };
    const { page, context } = await openPage(env, { shell: { stored } });
    await page.waitForFunction(() => window.__double.calls.some((c) => c.name === 'updater.check'));
    assert.deepEqual(await calls(page), [
      { name: 'store.load', args: ['inventory.json', { autoSave: 200 }] },
      { name: 'store.get', args: ['inventory-data'] },
      { name: 'updater.check', args: [] },
    ]);
    assert.deepEqual(await texts(page, '#list .item .name'), ['Bowl']);

    await addThroughForm(page, { name: 'Lamp' });
    const [set, save] = (await calls(page)).slice(3);
    assert.deepEqual(names([set, save]), ['store.set', 'store.save']);
    assert.equal(set.args[0], 'inventory-data');
    assert.deepEqual(set.args[1], await pageState(page));
    assert.deepEqual(save.args, []);
    assert.equal(await localText(page), null);
    await context.close();
  });

  test('a stored null, false, 0, empty text or no entry at all is passed over', async () => {
    for (const shell of [{ stored: null }, { stored: false }, { stored: 0 }, { stored: '' }, {}]) {
      const { page, context } = await openPage(env, { shell });
      const what = JSON.stringify(shell);
      assert.deepEqual(await pageState(page), { items: [], nextNumber: 1 }, what);
      assert.equal(await page.$$eval('#list .empty', (e) => e.length), 1, what);
      await addThroughForm(page, { name: 'Lamp' });
      assert.deepEqual(await page.evaluate(() => window.__double.storeEntries), { 'inventory-data': await pageState(page) }, what);
      assert.equal((await toastText(page)).text, 'ITM-0001 added', what);
      await context.close();
    }
  });

  test('an item added while the stored state is being read joins it, and nothing is written before', async () => {
    const stored = { items: [item({ name: 'Bowl' })], nextNumber: 2 };
    const { page, context } = await openPage(env, { shell: { stored, answers: { 'store.get': { hold: true } } }, wait: false });
    await waitForHeld(page, 'store.get');
    await page.fill('#fName', 'Lamp');
    await page.click('text=Add item');
    assert.ok(!names(await calls(page)).includes('store.set'));

    await releaseHeld(page, 'store.get');
    await page.waitForFunction(() => document.querySelectorAll('#list .item').length === 2);
    assert.deepEqual(await texts(page, '#list .item .name'), ['Lamp', 'Bowl']);
    const set = (await calls(page)).find((c) => c.name === 'store.set');
    assert.deepEqual(set.args[1], await pageState(page));
    assert.equal(set.args[1].items[0].number, 'ITM-0002');
    assert.deepEqual((await notice(page)).open, false);
    await context.close();
  });

  test('a rejected set or save shows the failure notice; the next save stores the change', async () => {
    for (const failing of ['store.set', 'store.save']) {
      const { page, context, consoleErrors } = await openPage(env, {
        shell: { answers: { [failing]: [{ reject: 'Failed to serialize store. boom' }, {}] } },
      });
      await addThroughForm(page, { name: 'Lamp' });
      assert.deepEqual(await toastText(page), { text: 'Could not save — try again', shown: true }, failing);
      assert.ok(consoleErrors.some((t) => t.includes('Failed to serialize store. boom')), failing);
      assert.deepEqual(await texts(page, '#list .item .name'), ['Lamp']);

      await page.click('text=Mark listed');
      await page.waitForSelector('.badge.listed');
      const entries = await page.evaluate(() => window.__double.storeEntries['inventory-data']);
      assert.deepEqual(entries, await pageState(page));
      await context.close();
    }
  });

  test('a failed sale save or deletion save is not covered either', async () => {
    const { page, context } = await openPage(env, {
      shell: { stored: { items: [item({})], nextNumber: 2 }, answers: { 'store.set': { reject: 'disk full' } } },
    });
    await page.click('text=Mark sold');
    await page.click('text=Confirm sale');
    await page.waitForSelector('#sellOverlay', { state: 'hidden' });
    assert.equal((await toastText(page)).text, 'Could not save — try again');
    await page.click('text=Delete');
    await page.waitForSelector('#list .empty');
    assert.equal((await toastText(page)).text, 'Could not save — try again');
    await context.close();
  });

  test('when the store cannot be opened the page uses local storage, reading what it holds first', async () => {
    const refusal = 'the saved file could not be read and was left untouched: ' +
      '/home/seller/.local/share/com.quorvane.kestrune/inventory.json: expected a JSON object at line 3';
    const { page, context, consoleErrors } = await openPage(env, {
      shell: { answers: { 'store.load': { reject: refusal } } },
      stored: storedState([item({ name: 'Kept in the browser' })]),
    });
    assert.ok(consoleErrors.some((t) => t.includes(refusal)));
    assert.deepEqual(await texts(page, '#list .item .name'), ['Kept in the browser']);
    assert.equal(await page.textContent('#toast'), '');
    // The person is told, in a notice that stays, that the saved inventory
    // was not read and where its file is.
    assert.deepEqual(await notice(page), { open: true, lines: [
      "Your saved inventory was not read. Until it can be, changes are kept in this window's own storage.",
      refusal,
    ] });
    assert.equal(await page.isVisible('#lastingNotice'), true);
    await addThroughForm(page, { name: 'Lamp' });
    assert.deepEqual(names(JSON.parse(await localText(page)).items), ['Lamp', 'Kept in the browser']);
    assert.deepEqual(names(await calls(page)).filter((n) => n.startsWith('store.')), ['store.load']);
    await context.close();
  });

  test('when reading fails the page starts empty and refuses to save over the unread inventory', async () => {
    const { page, context, consoleErrors } = await openPage(env, {
      shell: { stored: { items: [item({})], nextNumber: 2 }, answers: { 'store.get': { reject: 'read error' } } },
    });
    assert.ok(consoleErrors.some((t) => t.includes('read error')));
    assert.equal(await page.textContent('#toast'), '');
    assert.deepEqual(await notice(page), { open: true, lines: [
      'Your saved inventory could not be read and was left untouched.',
      'Changes made now will not be saved.',
    ] });
    assert.equal(await page.$$eval('#list .empty', (e) => e.length), 1);
    await addThroughForm(page, { name: 'Lamp' });
    assert.equal((await toastText(page)).text, 'Could not save — try again');
    assert.ok(!names(await calls(page)).includes('store.set'));
    assert.ok(names(await calls(page)).includes('updater.check'));
    await context.close();
  });
});
