// The item actions as a user drives them: add, the sale dialog with its
// preview, confirm, mark listed, undo and delete, with their notices.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  startEnv, openPage, addThroughForm, pageState, toastText, texts, item, storedState,
} from './lib/harness.mjs';
import { calls, waitForHeld, releaseHeld } from './lib/shell_double.mjs';

let env;
before(async () => { env = await startEnv(); });
after(async () => { await env.close(); });

const TODAY = '2024-03-10';
const NOON = '2024-03-10T12:00:00Z';

describe('add', () => {
  test('a blank name adds nothing and keeps the entries', async () => {
    const { page, context } = await openPage(env);
    for (const name of ['', '   ']) {
      await page.fill('#fName', name);
      await page.fill('#fCost', '4');
      await page.click('text=Add item');
      assert.deepEqual(await toastText(page), { text: 'Give the item a name', shown: true });
      assert.equal(await page.inputValue('#fCost'), '4');
    }
    assert.deepEqual(await pageState(page), { items: [], nextNumber: 1 });
    assert.equal(await page.evaluate(() => localStorage.getItem('inventory-data')), null);
    await context.close();
  });

  test('the first item gets ITM-0001 with the form values, and the form is made ready for the next', async () => {
    const { page, context } = await openPage(env, { clock: NOON });
    await page.selectOption('#fPlatform', 'Both');
    await page.selectOption('#fStatus', 'listed');
    await addThroughForm(page, { name: '  Lamp  ', cost: '12.345', price: '' });
    const st = await pageState(page);
    assert.deepEqual(st.items, [{
      id: 'i' + Date.parse(NOON), number: 'ITM-0001', name: 'Lamp', cost: 12.345, askPrice: 0, platform: 'Both',
      status: 'listed', soldPrice: 0, shipCharged: 0, shipCost: 0, fees: 0, added: TODAY,
    }]);
    assert.equal(st.nextNumber, 2);
    assert.deepEqual(await toastText(page), { text: 'ITM-0001 added', shown: true });
    assert.deepEqual(await Promise.all(['#fName', '#fCost', '#fPrice', '#fPlatform', '#fStatus'].map((s) => page.inputValue(s))),
      ['', '', '', 'Both', 'listed']);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'fName');
    assert.match(await page.textContent('#list .item .meta'), /cost \$12\.35/);
    assert.equal(await page.textContent('#nextNum'), 'ITM-0002');
    await context.close();
  });

  test('the form is emptied only once its save has ended', async () => {
    const { page, context } = await openPage(env, { shell: { answers: { 'store.set': [{ hold: true }, {}] } } });
    await page.fill('#fName', 'Lamp');
    await page.fill('#fCost', '3');
    await page.fill('#fPrice', '9');
    await page.click('text=Add item');
    await waitForHeld(page, 'store.set');
    const fields = () => Promise.all(['#fName', '#fCost', '#fPrice'].map((s) => page.inputValue(s)));
    assert.deepEqual(await fields(), ['Lamp', '3', '9']);
    assert.equal((await pageState(page)).items[0].name, 'Lamp');
    assert.equal(await page.textContent('#toast'), '');

    await releaseHeld(page, 'store.set');
    await page.waitForSelector('#list .item');
    assert.deepEqual(await fields(), ['', '', '']);
    assert.deepEqual(await toastText(page), { text: 'ITM-0001 added', shown: true });
    await context.close();
  });

  test('a negative cost is stored as typed', async () => {
    const { page, context } = await openPage(env);
    await addThroughForm(page, { name: 'Refund', cost: '-3', price: '19.99' });
    const [it] = (await pageState(page)).items;
    assert.deepEqual([it.cost, it.askPrice], [-3, 19.99]);
    await context.close();
  });
});

describe('the sale dialog', () => {
  const stored = storedState([
    item({ id: 'i2', number: 'ITM-0002', name: 'Both-ways lamp', platform: 'Both', askPrice: 0, cost: 1 }),
    item({ id: 'i1', number: 'ITM-0001', name: 'Bowl', platform: 'Facebook Marketplace', askPrice: 20, cost: 8 }),
  ], 3);

  test('opens filled from the item and previews the profit as the amounts change', async () => {
    const { page, context } = await openPage(env, { stored });
    await page.click('#list .item:has-text("ITM-0002") >> text=Mark sold');
    assert.equal(await page.isVisible('#sellOverlay'), true);
    assert.deepEqual([await page.textContent('#dlgName'), await page.textContent('#dlgNum')], ['Both-ways lamp', 'ITM-0002']);
    assert.equal(await page.inputValue('#sPrice'), '');
    assert.equal(await page.inputValue('#sPlatform'), 'eBay');
    assert.equal(await page.textContent('#profitPreview'), 'Profit after cost & fees: $-1.00');
    await page.click('text=Cancel');
    assert.equal(await page.isVisible('#sellOverlay'), false);
    assert.equal(await page.evaluate(() => sellingId), null);

    await page.click('#list .item:has-text("ITM-0001") >> text=Mark sold');
    assert.equal(await page.inputValue('#sPrice'), '20');
    assert.equal(await page.inputValue('#sPlatform'), 'Facebook Marketplace');
    const preview = async () => page.$eval('#profitPreview', (e) => [e.textContent, e.querySelector('b').className]);
    assert.deepEqual(await preview(), ['Profit after cost & fees: $12.00', 'pos']);
    await page.fill('#sPrice', '25');
    await page.fill('#sShipCharged', '5');
    await page.fill('#sShipCost', '4.5');
    await page.fill('#sFees', '3.2');
    assert.deepEqual(await preview(), ['Profit after cost & fees: $14.30', 'pos']);
    await page.fill('#sPrice', '2');
    assert.deepEqual(await preview(), ['Profit after cost & fees: $-8.70', 'neg']);
    await page.fill('#sShipCharged', '6');
    await page.fill('#sShipCost', '0');
    await page.fill('#sFees', '0');
    assert.deepEqual(await preview(), ['Profit after cost & fees: $0.00', 'pos']);
    await page.click('text=Cancel');

    // "Both" keeps whatever the dialog showed last.
    await page.click('#list .item:has-text("ITM-0002") >> text=Mark sold');
    assert.equal(await page.inputValue('#sPlatform'), 'Facebook Marketplace');
    await context.close();
  });

  test('confirming sells the item; undo keeps the sale figures, which fill the next sale', async () => {
    const { page, context } = await openPage(env, { stored, clock: NOON });
    await page.click('#list .item:has-text("ITM-0001") >> text=Mark sold');
    await page.fill('#sPrice', '25');
    await page.fill('#sShipCharged', '5');
    await page.fill('#sShipCost', '4.5');
    await page.fill('#sFees', '3.2');
    await page.selectOption('#sPlatform', 'eBay');
    await page.click('text=Confirm sale');
    await page.waitForSelector('#sellOverlay', { state: 'hidden' });
    assert.deepEqual(await toastText(page), { text: 'ITM-0001 marked sold — $14.30 profit', shown: true });
    const sold = (await pageState(page)).items[1];
    assert.deepEqual(sold, { ...sold, status: 'sold', soldPrice: 25, shipCharged: 5, shipCost: 4.5, fees: 3.2,
      platform: 'eBay', soldDate: TODAY });
    assert.equal(await page.textContent('#list .item:has-text("ITM-0001") .amt'), '+$14');

    await page.click('#list .item:has-text("ITM-0001") >> text=Undo sale');
    await page.waitForFunction(() => state.items[1].status === 'listed');
    const undone = (await pageState(page)).items[1];
    assert.deepEqual(undone, { ...sold, status: 'listed' });
    const card = '#list .item:has-text("ITM-0001")';
    assert.deepEqual(await texts(page, `${card} button`), ['Mark sold', 'Delete']);
    assert.equal(await page.textContent(`${card} .amt`), '$20');
    assert.match(await page.textContent(`${card} .meta`), /eBay/);
    assert.deepEqual(await texts(page, '#stats .value'), ['2', '$9.00', '0', '$0.00', '$0.00']);

    await page.click(`${card} >> text=Mark sold`);
    const amounts = ['#sPrice', '#sShipCharged', '#sShipCost', '#sFees'];
    assert.deepEqual(await Promise.all(amounts.map((s) => page.inputValue(s))), ['20', '5', '4.5', '3.2']);

    // A second sale, a day later, writes every sale field anew.
    await page.clock.pauseAt(Date.parse(NOON) + 24 * 3600 * 1000);
    for (const [s, v] of [['#sPrice', '30'], ['#sShipCharged', '0'], ['#sShipCost', '2'], ['#sFees', '1.5']]) await page.fill(s, v);
    await page.selectOption('#sPlatform', 'Facebook Marketplace');
    await page.click('text=Confirm sale');
    await page.waitForSelector('#sellOverlay', { state: 'hidden' });
    assert.deepEqual((await pageState(page)).items[1], { ...sold, soldPrice: 30, shipCharged: 0, shipCost: 2, fees: 1.5,
      platform: 'Facebook Marketplace', soldDate: '2024-03-11' });
    await context.close();
  });

  test('the sale dialog stays open while its save runs', async () => {
    const { page, context } = await openPage(env, {
      shell: { stored: { items: [item({ askPrice: 20 })], nextNumber: 2 }, answers: { 'store.set': [{ hold: true }, {}] } },
    });
    await page.click('text=Mark sold');
    await page.click('text=Confirm sale');
    await waitForHeld(page, 'store.set');
    assert.equal(await page.isVisible('#sellOverlay'), true);
    assert.equal(await page.textContent('#toast'), '');
    assert.equal((await pageState(page)).items[0].status, 'sold');

    await releaseHeld(page, 'store.set');
    await page.waitForSelector('#sellOverlay', { state: 'hidden' });
    assert.equal((await toastText(page)).text, 'ITM-0001 marked sold — $20.00 profit');
    await context.close();
  });

  test('the preview and the notice add up in their own orders', async () => {
    const { page, context } = await openPage(env, { stored: storedState([item({ cost: 122.15, askPrice: 134.68 })]) });
    await page.click('text=Mark sold');
    await page.fill('#sShipCharged', '18.22');
    await page.fill('#sShipCost', '13.55');
    await page.fill('#sFees', '17.2');
    const preview = await page.$eval('#profitPreview b', (b) => [b.textContent, b.className]);
    assert.deepEqual(preview, ['$-0.00', 'neg']);
    await page.click('text=Confirm sale');
    await page.waitForSelector('#sellOverlay', { state: 'hidden' });
    assert.equal((await toastText(page)).text, 'ITM-0001 marked sold — $0.00 profit');
    await context.close();
  });
});

describe('mark listed and delete', () => {
  test('"Mark listed" changes only the status and shows no notice', async () => {
    const { page, context } = await openPage(env, { stored: storedState([item({ askPrice: 5 })]) });
    await page.click('text=Mark listed');
    await page.waitForSelector('.badge.listed');
    const [it] = (await pageState(page)).items;
    assert.deepEqual(it, item({ askPrice: 5, status: 'listed' }));
    assert.equal(await page.textContent('#toast'), '');
    assert.match(await page.evaluate(() => localStorage.getItem('inventory-data')), /"status":"listed"/);
    await context.close();
  });

  test('the browser confirmation asks before deleting; cancel changes nothing', async () => {
    const { page, context } = await openPage(env, {
      stored: storedState([item({ id: 'i2', number: 'ITM-0002', name: 'Lamp' }), item({ id: 'i1', name: 'Bowl' })], 3),
    });
    const asked = [];
    let accept = false;
    page.on('dialog', (d) => { asked.push([d.type(), d.message()]); accept ? d.accept() : d.dismiss(); });
    const before = await page.evaluate(() => localStorage.getItem('inventory-data'));
    await page.click('#list .item:has-text("ITM-0002") >> text=Delete');
    assert.deepEqual(asked, [['confirm', 'Delete ITM-0002 — Lamp?']]);
    assert.equal(await page.evaluate(() => localStorage.getItem('inventory-data')), before);
    assert.equal(await page.textContent('#toast'), '');
    assert.equal(await page.$$eval('#list .item', (els) => els.length), 2);

    accept = true;
    await page.click('#list .item:has-text("ITM-0002") >> text=Delete');
    await page.waitForFunction(() => document.querySelectorAll('#list .item').length === 1);
    assert.deepEqual(await toastText(page), { text: 'Item deleted', shown: true });
    assert.deepEqual(await pageState(page), { items: [item({ id: 'i1', name: 'Bowl' })], nextNumber: 3 });
    await context.close();
  });

  test('the desktop confirmation is awaited; No or a failed message box deletes nothing', async () => {
    const { page, context } = await openPage(env, {
      shell: {
        stored: { items: [item({ name: 'Lamp' })], nextNumber: 2 },
        answers: { confirm: [{ hold: true }, { reject: 'Command plugin:dialog|message not allowed by ACL' }, { value: true }] },
      },
    });
    await page.click('text=Delete');
    await waitForHeld(page, 'confirm');
    await releaseHeld(page, 'confirm', { value: false });
    await page.click('text=Delete');
    await page.waitForFunction(() => window.__double.calls.filter((c) => c.name === 'confirm').length === 2);
    assert.equal(await page.$$eval('#list .item', (els) => els.length), 1);
    assert.equal((await calls(page)).filter((c) => c.name === 'store.set').length, 0);

    await page.click('text=Delete');
    await page.waitForSelector('#list .empty');
    const seen = await calls(page);
    assert.deepEqual(seen.filter((c) => c.name === 'confirm').map((c) => c.args), Array(3).fill(['Delete ITM-0001 — Lamp?']));
    assert.deepEqual(seen.slice(-2).map((c) => c.name), ['store.set', 'store.save']);
    assert.equal((await toastText(page)).text, 'Item deleted');
    await context.close();
  });

  test('actions on an item that is gone do nothing', async () => {
    const { page, context, errors } = await openPage(env, { stored: storedState([item({})]) });
    await page.evaluate(async () => {
      openSell('i-missing');
      await setStatus('i-missing', 'listed');
      await removeItem('i-missing');
      sellingId = 'i-missing';
      previewProfit();
      await confirmSold();
    });
    assert.equal(await page.isVisible('#sellOverlay'), false);
    assert.equal(await page.textContent('#profitPreview'), 'Profit: —');
    assert.deepEqual(await pageState(page), { items: [item({})], nextNumber: 2 });
    assert.deepEqual(errors, []);
    await context.close();
  });
});
