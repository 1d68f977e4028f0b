// The inventory model: numbering, the amount rule and money text, profit,
// escaping, today's date in UTC and unique ids.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startEnv, openPage, addThroughForm, pageState, texts } from './lib/harness.mjs';

let env;
let shared;
before(async () => {
  env = await startEnv();
  shared = await openPage(env);
});
// A failed start must not leave the browser running, or the test process
// never ends.
after(async () => {
  try {
    await shared?.context.close();
  } finally {
    await env?.close();
  }
});

const run = (fn, arg) => shared.page.evaluate(fn, arg);

describe('pure operations', () => {
  test('itemNum pads to four digits and keeps longer numbers whole', async () => {
    const got = await run(() => [1, 42, 9999, 10000, 123456].map(itemNum));
    assert.deepEqual(got, ['ITM-0001', 'ITM-0042', 'ITM-9999', 'ITM-10000', 'ITM-123456']);
  });

  test('fmt reads amounts by the amount rule and rounds like toFixed', async () => {
    const cases = [
      ['0', 0, '$0.00'], ['empty text', '', '$0.00'], ['null', null, '$0.00'], ['text abc', 'abc', '$0.00'],
      ['text 12.5', '12.5', '$12.50'], ['negative', -3.5, '$-3.50'], ['no separators', 1234.5, '$1234.50'],
      ['exact half up', 0.125, '$0.13'], ['1.005 held low', 1.005, '$1.00'], ['2.675 held low', 2.675, '$2.67'],
      ['10.005 held high', 10.005, '$10.01'], ['9.995', 9.995, '$9.99'], ['19.995', 19.995, '$20.00'],
      ['small negative keeps its sign', -0.001, '$-0.00'], ['10^21', 1e21, '$1e+21'],
      ['padded text', ' 7 ', '$7.00'], ['hex text', '0x10', '$16.00'], ['exponent text', '1e3', '$1000.00'],
      ['thousands separator', '1,234.50', '$0.00'], ['unit', '7 dollars', '$0.00'], ['Infinity text', 'Infinity', '$Infinity'],
    ];
    const got = await run((values) => values.map(fmt), cases.map((c) => c[1]));
    assert.deepEqual(got, cases.map((c) => c[2]));
    assert.equal(await run(() => fmt(undefined)), '$0.00');
  });

  test('profitOf is sale + shipping charged - cost - shipping paid - fees, status aside', async () => {
    const got = await run(() => [
      profitOf({ soldPrice: 25, shipCharged: 5, cost: 8, shipCost: 4.5, fees: 3.2, status: 'sold' }),
      profitOf({ soldPrice: 0, shipCharged: 0, cost: 8, shipCost: 0, fees: 0, status: 'instock' }),
      profitOf({ soldPrice: '25', cost: '8' }),
      profitOf({ soldPrice: 'abc', cost: null }),
    ]);
    assert.deepEqual(got, [14.3, -8, 17, 0]);
    assert.equal(await run(() => fmt(profitOf({ soldPrice: 25, shipCharged: 5, cost: 8, shipCost: 4.5, fees: 3.2 }))), '$14.30');
  });

  test('escapeHtml replaces the five characters wherever they stand, once per pass', async () => {
    const got = await run(() => [escapeHtml(`a&<>"'`), escapeHtml('<<&&>>'), escapeHtml(7), escapeHtml(null),
      escapeHtml('&amp;'), escapeHtml('plain é ü')]);
    assert.deepEqual(got, ['a&amp;&lt;&gt;&quot;&#39;', '&lt;&lt;&amp;&amp;&gt;&gt;', '7', 'null', '&amp;amp;', 'plain é ü']);
  });
});

describe('items made by the add form', () => {
  test('three adds are numbered 1 to 3, newest first, and a deletion never frees a number', async () => {
    const { page, context } = await openPage(env);
    for (const name of ['One', 'Two', 'Three']) await addThroughForm(page, { name });
    const numbers = await texts(page, '#list .item .num');
    assert.deepEqual(numbers.map((n) => n.slice(0, 8)), ['ITM-0003', 'ITM-0002', 'ITM-0001']);
    page.on('dialog', (d) => d.accept());
    await page.click('#list .item >> nth=0 >> text=Delete');
    await page.waitForFunction(() => state.items.length === 2);
    assert.equal(await page.textContent('#nextNum'), 'ITM-0004');
    await addThroughForm(page, { name: 'Four' });
    assert.equal((await pageState(page)).items[0].number, 'ITM-0004');
    await context.close();
  });

  test('the date is the UTC date, also at 19:30 on 9 March five hours behind UTC', async () => {
    const { page, context } = await openPage(env, {
      clock: '2024-03-10T00:30:00Z', timezoneId: 'America/Bogota',
    });
    assert.equal(await page.evaluate(() => new Date().getDate()), 9);
    await addThroughForm(page, { name: 'Lamp' });
    const [it] = (await pageState(page)).items;
    assert.equal(it.added, '2024-03-10');
    assert.equal(it.id, 'i' + Date.parse('2024-03-10T00:30:00Z'));
    await context.close();
  });

  test('ids stay unique within one millisecond and after the clock is set back', async () => {
    const t = Date.parse('2024-03-10T12:00:00Z');
    const { page, context } = await openPage(env, { clock: t });
    await page.clock.setFixedTime(t);
    await addThroughForm(page, { name: 'A' });
    await addThroughForm(page, { name: 'B' });
    await page.clock.setFixedTime(t - 5000);
    await addThroughForm(page, { name: 'C' });
    await page.clock.setFixedTime(t + 1);
    await addThroughForm(page, { name: 'D' });
    const ids = (await pageState(page)).items.map((i) => i.id);
    // Newest first: D took the next free millisecond after A and B.
    assert.deepEqual(ids, [t + 2, t - 5000, t + 1, t].map((ms) => 'i' + ms));

    // The ids are what the actions go by: deleting B leaves A and D alone.
    page.on('dialog', (d) => d.accept());
    await page.click('#list .item:has-text("ITM-0002") >> text=Delete');
    await page.waitForFunction(() => state.items.length === 3);
    assert.deepEqual((await pageState(page)).items.map((i) => i.name), ['D', 'C', 'A']);
    await context.close();
  });
});
