// CSV export: the exact text, the proposed file name, the browser download and
// the desktop road's dialog and file calls with their failures.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { startEnv, openPage, toastText, item, storedState } from './lib/harness.mjs';
import { calls, waitForSettled } from './lib/shell_double.mjs';

let env;
before(async () => { env = await startEnv(); });
after(async () => { await env.close(); });

const HEADER = 'Item Number,Name,Status,Platform,Date Added,Date Sold,Cost,Asking Price,Sold Price,Shipping Charged,' +
  'Shipping Paid,Fees,Profit';

const ITEMS = [
  item({ number: 'ITM-0005', name: 'Lamp, brass', status: 'instock', cost: 12.345, askPrice: 0.125, added: '2024-03-09' }),
  item({ number: 'ITM-0004', name: 'Say "hi"', status: 'sold', cost: 10, soldPrice: 6.5, platform: 'Facebook Marketplace',
    soldDate: '2024-03-08' }),
  item({ number: 'ITM-0003', name: 'Undone', status: 'listed', cost: 1, askPrice: 3, soldPrice: 9, shipCharged: 1,
    shipCost: 0.5, fees: 0.25, platform: 'Facebook Marketplace', soldDate: '2024-03-07' }),
  item({ number: 'ITM-0002', name: 'Bowl', status: 'sold', cost: 8, askPrice: 20, soldPrice: 25, shipCharged: 5,
    shipCost: 4.5, fees: 3.2, soldDate: '2024-03-06' }),
  item({ number: 'ITM-0001', name: 'Refund', status: 'listed', cost: -3, platform: 'Not listed yet' }),
];

const EXPECTED = [
  HEADER,
  'ITM-0005,"Lamp, brass",instock,eBay,2024-03-09,,12.35,0.13,0.00,0.00,0.00,0.00,',
  'ITM-0004,"Say ""hi""",sold,Facebook Marketplace,2024-03-01,2024-03-08,10.00,0.00,6.50,0.00,0.00,0.00,-3.50',
  'ITM-0003,"Undone",listed,Facebook Marketplace,2024-03-01,2024-03-07,1.00,3.00,9.00,1.00,0.50,0.25,',
  'ITM-0002,"Bowl",sold,eBay,2024-03-01,2024-03-06,8.00,20.00,25.00,5.00,4.50,3.20,14.30',
  'ITM-0001,"Refund",listed,Not listed yet,2024-03-01,,-3.00,0.00,0.00,0.00,0.00,0.00,',
].join('\n');

async function download(page) {
  const [dl] = await Promise.all([page.waitForEvent('download'), page.click('text=Export CSV')]);
  return { name: dl.suggestedFilename(), text: await readFile(await dl.path(), 'utf8') };
}

describe('browser road', () => {
  test('downloads every item as exact CSV, whatever the search and filter show', async () => {
    const { page, context } = await openPage(env, { stored: storedState(ITEMS, 6), clock: '2024-03-10T12:00:00Z' });
    await page.fill('#search', 'bowl');
    await page.selectOption('#filterStatus', 'sold');
    const { name, text } = await download(page);
    assert.equal(name, 'inventory-2024-03-10.csv');
    assert.equal(text, EXPECTED);
    assert.deepEqual(await toastText(page), { text: 'CSV exported', shown: true });
    assert.equal(await page.$$eval('body > a', (a) => a.length), 0);
    await context.close();
  });

  test('an empty inventory gives the header alone; the name carries the UTC date', async () => {
    const { page, context } = await openPage(env, { clock: '2024-03-10T01:00:00Z', timezoneId: 'America/Bogota' });
    const { name, text } = await download(page);
    assert.equal(name, 'inventory-2024-03-10.csv');
    assert.equal(text, HEADER);
    await context.close();
  });

  test('text amounts read by the amount rule; stray commas and quotes outside the name stay in their column', async () => {
    const odd = [item({ name: 'Odd\nline', platform: 'Etsy, "mostly"', cost: '12.5', askPrice: 'abc', added: null,
      status: 'sold', soldPrice: '20' })];
    const { page, context } = await openPage(env, { stored: storedState(odd) });
    const { text } = await download(page);
    assert.equal(text, HEADER + '\nITM-0001,"Odd\nline",sold,"Etsy, ""mostly""",,,12.50,0.00,20.00,0.00,0.00,0.00,7.50');
    await context.close();
  });

  test('half a surrogate pair in a name is downloaded as U+FFFD; a download that cannot be made says so', async () => {
    const odd = [item({ name: 'Cup \uD83D and \uDE00 beside 😀' })];
    const { page, context, consoleErrors } = await openPage(env, { stored: storedState(odd) });
    const { text } = await download(page);
    assert.equal(text, HEADER + '\nITM-0001,"Cup \uFFFD and \uFFFD beside 😀",instock,eBay,2024-03-01,,0.00,0.00,0.00,0.00,0.00,0.00,');
    assert.deepEqual(await toastText(page), { text: 'CSV exported', shown: true });

    await page.evaluate(() => { HTMLAnchorElement.prototype.click = () => { throw new Error('downloads are blocked'); }; });
    await page.click('text=Export CSV');
    assert.deepEqual(await toastText(page), { text: 'Could not export — try again', shown: true });
    assert.ok(consoleErrors.some((t) => t.includes('downloads are blocked')), consoleErrors.join('\n'));
    await context.close();
  });
});

describe('desktop road', () => {
  const stored = { items: ITEMS, nextNumber: 6 };

  test('asks for a path with the proposed name and the CSV filter, then writes the text there', async () => {
    const { page, context } = await openPage(env, {
      shell: { stored, answers: { 'dialog.save': { value: '/home/seller/Stock, March.csv' } } },
      clock: '2024-03-10T12:00:00Z',
    });
    await page.click('text=Export CSV');
    await page.waitForFunction(() => document.getElementById('toast').textContent === 'CSV exported');
    const seen = (await calls(page)).filter((c) => c.name === 'dialog.save' || c.name === 'fs.writeTextFile');
    assert.deepEqual(seen, [
      { name: 'dialog.save', args: [{ defaultPath: 'inventory-2024-03-10.csv', filters: [{ name: 'CSV', extensions: ['csv'] }] }] },
      { name: 'fs.writeTextFile', args: ['/home/seller/Stock, March.csv', EXPECTED] },
    ]);
    await context.close();
  });

  test('a cancelled panel writes nothing and says nothing', async () => {
    for (const answer of [null, '']) {
      const { page, context } = await openPage(env, { shell: { stored, answers: { 'dialog.save': { value: answer } } } });
      await page.click('text=Export CSV');
      await waitForSettled(page, 'dialog.save');
      assert.ok(!(await calls(page)).some((c) => c.name === 'fs.writeTextFile'));
      assert.equal(await page.textContent('#toast'), '');
      await context.close();
    }
  });

  test('a failed panel or write shows "Could not export — try again" and logs the error', async () => {
    for (const failing of ['dialog.save', 'fs.writeTextFile']) {
      const { page, context, consoleErrors } = await openPage(env, {
        shell: { stored, answers: { [failing]: { reject: 'forbidden path: /x.csv' } } },
      });
      await page.click('text=Export CSV');
      await page.waitForFunction(() => document.getElementById('toast').textContent !== '');
      assert.deepEqual(await toastText(page), { text: 'Could not export — try again', shown: true }, failing);
      assert.ok(consoleErrors.some((t) => t.includes('forbidden path: /x.csv')), failing);
      await context.close();
    }
  });

  test('without both dialog and fs members the browser download is used', async () => {
    const { page, context } = await openPage(env, { shell: { stored, members: ['store', 'dialog', 'updater', 'process'] } });
    const { text } = await download(page);
    assert.equal(text, EXPECTED);
    assert.ok(!(await calls(page)).some((c) => c.name === 'dialog.save'));
    await context.close();
  });
});
