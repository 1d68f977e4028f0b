// What the page shows: start texts, statistics, cards, search and filter,
// messages, the notice's timing, the panel and the layout rules that matter.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  startEnv, openPage, texts, toastText, item, storedState, addThroughForm,
} from './lib/harness.mjs';
import { waitForHeld, releaseHeld } from './lib/shell_double.mjs';

let env;
before(async () => { env = await startEnv(); });
after(async () => { await env.close(); });

const EMPTY_MESSAGE = 'No items yet — add your first one above and it gets item number ';

describe('before and at the first redraw', () => {
  // What the page shows before anything has been loaded, read from the
  // rendered page. Each row: [what, selector, how it is read, expected].
  // "text" is the element's text, "own text" its first text node only,
  // "@name" an attribute (null when absent), "value" the control's current
  // value, "options" the value and text of each option, "label" the text of
  // the label bound to the field.
  const money = (id, label, value = null) => [
    [`${id} label`, `#${id}`, 'label', label],
    [`${id} kind`, `#${id}`, '@type', 'number'],
    [`${id} class`, `#${id}`, '@class', 'money'],
    [`${id} step`, `#${id}`, '@step', '0.01'],
    [`${id} min`, `#${id}`, '@min', '0'],
    [`${id} value`, `#${id}`, '@value', value],
  ];
  const FIXED = [
    ['title', 'title', 'text', 'Kestrune'],
    ['language', 'html', '@lang', 'en'],
    ['viewport', 'meta[name=viewport]', '@content', 'width=device-width, initial-scale=1.0'],
    ['heading', 'h1', 'text', 'Inventory'],
    ['heading dot', 'h1 .dot', 'text', ''],
    ['sub-line', '.sub', 'own text', 'eBay & Facebook Marketplace'],
    ['update link', '#checkUpdateLink', 'text', 'Check for updates'],
    ['update link target', '#checkUpdateLink', '@href', '#'],
    ['lasting notice', '#lastingNotice', '@class', 'notice'],
    ['lasting notice text', '#lastingNoticeText', 'text', ''],
    ['lasting notice button', '#lastingNotice button', 'text', 'Dismiss'],
    ['statistics', '#stats', 'text', ''],
    ['panel heading', '#addPanel h2', 'text', 'Add new item ▼'],
    ['panel chevron', '#addPanel h2 .chev', 'text', '▼'],
    ['fName label', '#fName', 'label', 'Item name'],
    ['fName kind', '#fName', '@type', 'text'],
    ['fName placeholder', '#fName', '@placeholder', 'e.g. Vintage Pyrex mixing bowl set'],
    ...money('fCost', 'Cost (what you paid)'),
    ['fCost placeholder', '#fCost', '@placeholder', '0.00'],
    ...money('fPrice', 'Asking price'),
    ['fPrice placeholder', '#fPrice', '@placeholder', '0.00'],
    ['fPlatform label', '#fPlatform', 'label', 'Platform'],
    ['fPlatform options', '#fPlatform', 'options',
      ['eBay:eBay', 'Facebook Marketplace:Facebook Marketplace', 'Both:Both', 'Not listed yet:Not listed yet']],
    ['fPlatform chosen', '#fPlatform', 'value', 'eBay'],
    ['fStatus label', '#fStatus', 'label', 'Status'],
    ['fStatus options', '#fStatus', 'options', ['instock:In stock', 'listed:Listed']],
    ['fStatus chosen', '#fStatus', 'value', 'instock'],
    ['add button', '#addPanel .form-actions button', 'text', 'Add item'],
    ['add button class', '#addPanel .form-actions button', '@class', 'btn-primary'],
    ['next number line', '#addPanel .next-num', 'own text', 'Next item #: '],
    ['next number', '#nextNum', 'text', '—'],
    ['search kind', '#search', '@type', 'search'],
    ['search placeholder', '#search', '@placeholder', 'Search items or item #…'],
    ['filter options', '#filterStatus', 'options', ['all:All statuses', 'instock:In stock', 'listed:Listed', 'sold:Sold']],
    ['filter chosen', '#filterStatus', 'value', 'all'],
    ['export button', '.toolbar button', 'text', 'Export CSV'],
    ['export button class', '.toolbar button', '@class', 'btn-export'],
    ['list', '#list', 'text', 'Loading inventory…'],
    ['sale heading', '#dlgName', 'text', 'Mark as sold'],
    ['sale number', '#dlgNum', 'text', ''],
    ...money('sPrice', 'Sold for'),
    ...money('sShipCharged', 'Shipping charged to buyer', '0'),
    ...money('sShipCost', 'Shipping you paid', '0'),
    ...money('sFees', 'Platform fees', '0'),
    ['sPlatform label', '#sPlatform', 'label', 'Sold on'],
    ['sPlatform options', '#sPlatform', 'options', ['eBay:eBay', 'Facebook Marketplace:Facebook Marketplace']],
    ['sPlatform chosen', '#sPlatform', 'value', 'eBay'],
    ['profit preview', '#profitPreview', 'text', 'Profit: —'],
    ['confirm button', '#sellOverlay .btn-primary', 'text', 'Confirm sale'],
    ['cancel button', '#sellOverlay .btn-ghost', 'text', 'Cancel'],
    ['update heading', '#updateOverlay h3', 'text', 'Update available'],
    ['update message', '#updateMsg', 'text', ''],
    ['install button', '#updateInstallBtn', 'text', 'Install & restart'],
    ['install button class', '#updateInstallBtn', '@class', 'btn-primary'],
    ['later button', '#updateOverlay .btn-ghost', 'text', 'Later'],
    ['notice', '#toast', 'text', ''],
  ];

  test('the fixed texts and attributes at start', async () => {
    const { page, context } = await openPage(env, { shell: { answers: { 'store.load': { hold: true } } }, wait: false });
    await waitForHeld(page, 'store.load');
    const got = await page.evaluate((rows) => rows.map(([, selector, how]) => {
      const el = document.querySelector(selector);
      if (!el) return 'missing';
      if (how === 'text') return el.textContent;
      if (how === 'own text') return el.firstChild.textContent;
      if (how === 'value') return el.value;
      if (how === 'options') return [...el.options].map((o) => o.value + ':' + o.textContent);
      if (how === 'label') {
        const labels = [...el.labels];
        return labels.length === 1 ? labels[0].textContent : `${labels.length} labels`;
      }
      return el.getAttribute(how.slice(1));
    }), FIXED);
    const wrong = FIXED.flatMap(([what, , , expected], i) =>
      JSON.stringify(got[i]) === JSON.stringify(expected) ? [] : [{ what, expected, got: got[i] }]);
    assert.deepEqual(wrong, []);
    await context.close();
  });

  test('the start texts stand until the stored state has been read', async () => {
    const { page, context } = await openPage(env, { shell: { answers: { 'store.load': { hold: true } } }, wait: false });
    await waitForHeld(page, 'store.load');
    assert.deepEqual(await texts(page, '#list'), ['Loading inventory…']);
    assert.equal(await page.textContent('#nextNum'), '—');
    assert.equal(await page.innerHTML('#stats'), '');
    assert.equal(await page.textContent('#toast'), '');
    assert.equal(await page.getAttribute('#addPanel', 'class'), 'panel');
    assert.equal(await page.isVisible('#sellOverlay'), false);
    assert.equal(await page.isVisible('#updateOverlay'), false);
    assert.equal(await page.textContent('#dlgName'), 'Mark as sold');
    assert.equal(await page.textContent('#profitPreview'), 'Profit: —');
    assert.equal(await page.title(), 'Kestrune');

    await releaseHeld(page, 'store.load');
    await page.waitForSelector('#list .empty');
    assert.equal(await page.textContent('#nextNum'), 'ITM-0001');
    await context.close();
  });

  test('an empty inventory shows zero statistics and the first-item message, whatever the search or filter', async () => {
    const { page, context } = await openPage(env);
    assert.deepEqual(await texts(page, '#stats .label'),
      ['Items on hand', 'Invested (on hand)', 'Items sold', 'Total revenue', 'Total profit']);
    assert.deepEqual(await texts(page, '#stats .value'), ['0', '$0.00', '0', '$0.00', '$0.00']);
    assert.equal(await page.getAttribute('#stats .stat:last-child .value', 'class'), 'value pos');
    const expected = ['🏷️' + EMPTY_MESSAGE + 'ITM-0001.'];
    assert.deepEqual(await texts(page, '#list .empty'), expected);
    assert.equal(await page.textContent('#list .empty .big'), '\u{1F3F7}\uFE0F');

    await page.fill('#search', 'zzz');
    await page.selectOption('#filterStatus', 'sold');
    assert.deepEqual(await texts(page, '#list .empty'), expected);
    await context.close();
  });

  test('after three adds and three deletions the message names the fourth number', async () => {
    const { page, context } = await openPage(env);
    page.on('dialog', (d) => d.accept());
    for (const name of ['A', 'B', 'C']) await addThroughForm(page, { name });
    for (let i = 0; i < 3; i++) {
      await page.click('#list .item >> nth=0 >> text=Delete');
      await page.waitForFunction((n) => state.items.length === n, 2 - i);
    }
    await page.waitForSelector('#list .empty');
    assert.match(await page.textContent('#list .empty'), /item number ITM-0004\.$/);
    await context.close();
  });
});

describe('statistics', () => {
  test('on hand counts instock and listed alike; revenue and profit count sold items only', async () => {
    const items = [
      item({ number: 'ITM-0004', status: 'sold', cost: 8, soldPrice: 25, shipCharged: 5, shipCost: 4.5, fees: 3.2 }),
      item({ number: 'ITM-0003', status: 'listed', cost: 12.345 }),
      item({ number: 'ITM-0002', status: 'instock', cost: '2.5' }),
      item({ number: 'ITM-0001', status: 'sold', cost: 10, soldPrice: 4, shipCharged: 1 }),
    ];
    const { page, context } = await openPage(env, { stored: storedState(items, 5) });
    // Profits 14.3 and -5: total 9.3; revenue 30 + 5.
    assert.deepEqual(await texts(page, '#stats .value'), ['2', '$14.85', '2', '$35.00', '$9.30']);
    assert.equal(await page.getAttribute('#stats .stat:last-child .value', 'class'), 'value pos');
    await context.close();
  });

  test('a total loss takes the neg class', async () => {
    const items = [item({ status: 'sold', cost: 10, soldPrice: 9.99 })];
    const { page, context } = await openPage(env, { stored: storedState(items) });
    assert.equal(await page.textContent('#stats .stat:last-child .value'), '$-0.01');
    assert.equal(await page.getAttribute('#stats .stat:last-child .value', 'class'), 'value neg');
    await context.close();
  });
});

describe('item cards', () => {
  test('stickers show whole dollars: asking price, or the signed profit of a sold item', async () => {
    const cases = [
      { fields: { status: 'sold', cost: 0.5 }, cls: 'sticker loss-st', amt: '−$1', lbl: 'profit' },
      { fields: { status: 'sold', cost: 5, soldPrice: 5 }, cls: 'sticker sold-st', amt: '+$0', lbl: 'profit' },
      { fields: { status: 'sold', soldPrice: 2.5 }, cls: 'sticker sold-st', amt: '+$3', lbl: 'profit' },
      { fields: { status: 'instock', askPrice: 19.5 }, cls: 'sticker', amt: '$20', lbl: 'asking' },
      { fields: { status: 'listed', askPrice: 0 }, cls: 'sticker', amt: '$0', lbl: 'asking' },
      { fields: { status: 'listed', askPrice: -3.5 }, cls: 'sticker', amt: '$-4', lbl: 'asking' },
      { fields: { status: 'instock', askPrice: null }, cls: 'sticker', amt: '$0', lbl: 'asking' },
    ];
    const items = cases.map((c, i) => item({ number: 'ITM-000' + (i + 1), ...c.fields }));
    const { page, context } = await openPage(env, { stored: storedState(items) });
    const got = await page.$$eval('.sticker', (els) => els.map((e) => ({
      cls: e.className, amt: e.querySelector('.amt').textContent, lbl: e.querySelector('.lbl').textContent,
    })));
    assert.deepEqual(got, cases.map(({ cls, amt, lbl }) => ({ cls, amt, lbl })));
    await context.close();
  });

  test('number line, badge, meta line and buttons follow the status', async () => {
    const items = [
      item({ number: 'ITM-0003', name: 'Bowl', status: 'sold', cost: 8, soldPrice: 25, shipCharged: 5, shipCost: 4.5,
        fees: 3.2, platform: 'Facebook Marketplace', soldDate: '2024-03-11' }),
      item({ number: 'ITM-0002', name: 'Lamp', status: 'listed', cost: 3, askPrice: 19.5, platform: 'Both' }),
      item({ number: 'ITM-0001', name: 'Vase', status: 'instock', cost: -3, askPrice: 1234.5, platform: 'Not listed yet',
        added: '2024-02-29' }),
    ];
    const { page, context } = await openPage(env, { stored: storedState(items) });
    const cards = await page.$$eval('#list > .item', (els) => els.map((e) => ({
      num: e.querySelector('.num').textContent,
      badge: e.querySelector('.badge').className,
      name: e.querySelector('.name').textContent,
      meta: [...e.querySelectorAll('.meta > *')].map((m) => m.textContent),
      buttons: [...e.querySelectorAll('.item-actions .row button')].map((b) => b.className + ':' + b.textContent),
    })));
    assert.deepEqual(cards, [
      {
        num: 'ITM-0003 Sold', badge: 'badge sold', name: 'Bowl',
        meta: ['cost $8.00', 'sold $25.00', 'ship +$5.00 / −$4.50', 'fees $3.20', 'Facebook Marketplace'],
        buttons: ['mini edit:Undo sale', 'mini del:Delete'],
      },
      {
        num: 'ITM-0002 Listed', badge: 'badge listed', name: 'Lamp',
        meta: ['cost $3.00', 'asking $19.50', 'Both', 'added 2024-03-01'],
        buttons: ['mini sell:Mark sold', 'mini del:Delete'],
      },
      {
        num: 'ITM-0001 In stock', badge: 'badge instock', name: 'Vase',
        meta: ['cost $-3.00', 'asking $1234.50', 'Not listed yet', 'added 2024-02-29'],
        buttons: ['mini edit:Mark listed', 'mini sell:Mark sold', 'mini del:Delete'],
      },
    ]);
    assert.equal(await page.$$eval('#list > *', (els) => els.length), 3);
    await context.close();
  });

  test('markup in a name stays text on the card and in the sale dialog', async () => {
    const name = `<img src=x onerror="window.__pwned=1">&amp; "q" 'a' </div>`;
    const { page, context, errors } = await openPage(env, {
      stored: storedState([item({ name, id: `i1"><b onclick=x>` })]),
    });
    assert.equal(await page.textContent('#list .item .name'), name);
    assert.equal(await page.$$eval('#list img, #list b', (els) => els.length), 0);
    await page.click('text=Mark sold');
    assert.equal(await page.textContent('#dlgName'), name);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('search and filter', () => {
  const items = [
    item({ number: 'ITM-0004', name: 'Vintage Pyrex mixing bowl set', status: 'listed' }),
    item({ number: 'ITM-0003', name: 'Brass lamp', status: 'sold' }),
    item({ number: 'ITM-0002', name: 'Lamp shade', status: 'listed' }),
    item({ number: 'ITM-0001', name: 'Tea set', status: 'instock' }),
  ];
  const cases = [
    { search: 'itm-0002', filter: 'all', shown: ['ITM-0002'] },
    { search: 'BOWL', filter: 'all', shown: ['ITM-0004'] },
    { search: 'lamp', filter: 'all', shown: ['ITM-0003', 'ITM-0002'] },
    { search: 'lamp', filter: 'listed', shown: ['ITM-0002'] },
    { search: 'lamp ', filter: 'all', shown: ['ITM-0002'] },
    { search: '', filter: 'listed', shown: ['ITM-0004', 'ITM-0002'] },
    { search: '', filter: 'instock', shown: ['ITM-0001'] },
    { search: '', filter: 'sold', shown: ['ITM-0003'] },
    { search: 'itm-', filter: 'all', shown: ['ITM-0004', 'ITM-0003', 'ITM-0002', 'ITM-0001'] },
    { search: 'pyrex', filter: 'sold', shown: [] },
    { search: '.*', filter: 'all', shown: [] },
  ];

  test('search text and status filter keep matching cards in list order', async () => {
    const { page, context } = await openPage(env, { stored: storedState(items) });
    for (const c of cases) {
      await page.selectOption('#filterStatus', c.filter);
      await page.fill('#search', c.search);
      const shown = await page.$$eval('#list .item .num', (els) => els.map((e) => e.firstChild.textContent.trim()));
      assert.deepEqual(shown, c.shown, JSON.stringify(c));
      if (c.shown.length === 0) {
        assert.deepEqual(await texts(page, '#list > *'), ['Nothing matches that search or filter.']);
        assert.equal(await page.getAttribute('#list > *', 'class'), 'empty');
      }
    }
    // The statistics always count the whole inventory.
    assert.deepEqual(await texts(page, '#stats .value'), ['3', '$0.00', '1', '$0.00', '$0.00']);
    await context.close();
  });

  test('every keystroke redraws', async () => {
    const { page, context } = await openPage(env, { stored: storedState(items) });
    await page.type('#search', 'tea');
    assert.deepEqual(await texts(page, '#list .item .name'), ['Tea set']);
    await page.press('#search', 'Backspace');
    assert.deepEqual(await texts(page, '#list .item .name'), ['Tea set']);
    // "t" is in every item number.
    await page.press('#search', 'Backspace');
    assert.equal(await page.$$eval('#list .item', (els) => els.length), 4);
    await context.close();
  });
});

describe('the notice', () => {
  test('each notice shows at once and fades 2200 ms after the earliest running timer', async () => {
    const { page, context } = await openPage(env, { clock: Date.UTC(2024, 2, 10, 12) });
    await page.evaluate(() => toast('first'));
    assert.deepEqual(await toastText(page), { text: 'first', shown: true });
    await page.clock.runFor(1500);
    await page.evaluate(() => toast('second'));
    assert.deepEqual(await toastText(page), { text: 'second', shown: true });
    await page.clock.runFor(699);
    assert.deepEqual(await toastText(page), { text: 'second', shown: true });
    await page.clock.runFor(1);
    assert.deepEqual(await toastText(page), { text: 'second', shown: false });

    // With no timer running a notice stays the full 2200 ms.
    await page.clock.runFor(5000);
    await page.evaluate(() => toast('third'));
    await page.clock.runFor(2199);
    assert.equal((await toastText(page)).shown, true);
    await page.clock.runFor(1);
    assert.deepEqual(await toastText(page), { text: 'third', shown: false });
    await context.close();
  });

  test('the notice stands above an open dialog and lets clicks through', async () => {
    const { page, context } = await openPage(env, { stored: storedState([item({})]) });
    await page.click('text=Mark sold');
    await page.evaluate(() => toast('hello'));
    const z = await page.evaluate(() => [
      getComputedStyle(document.getElementById('toast')).zIndex,
      getComputedStyle(document.getElementById('sellOverlay')).zIndex,
      getComputedStyle(document.getElementById('toast')).pointerEvents,
    ]);
    assert.deepEqual(z, ['50', '40', 'none']);
    await context.close();
  });
});

describe('panel and layout', () => {
  test('the panel folds and unfolds, and a reload shows it open', async () => {
    const { page, context } = await openPage(env);
    await page.click('#addPanel h2');
    assert.equal(await page.getAttribute('#addPanel', 'class'), 'panel collapsed');
    assert.equal(await page.isVisible('#fName'), false);
    await page.click('#addPanel h2 .chev');
    assert.equal(await page.isVisible('#fName'), true);
    await page.click('#addPanel h2');
    await page.reload();
    await page.waitForSelector('#list .empty');
    assert.equal(await page.isVisible('#fName'), true);
    await context.close();
  });

  test('five statistics stand in one row at 1100 wide and four plus one at 700', async () => {
    const { page, context } = await openPage(env);
    const rows = () => page.$$eval('#stats .stat', (els) => new Set(els.map((e) => e.getBoundingClientRect().top)).size);
    assert.equal(await rows(), 1);
    await page.setViewportSize({ width: 700, height: 500 });
    const tops = await page.$$eval('#stats .stat', (els) => els.map((e) => e.getBoundingClientRect().top));
    assert.equal(new Set(tops.slice(0, 4)).size, 1);
    assert.ok(tops[4] > tops[0]);
    await context.close();
  });

  test('a narrow browser puts the card actions on a row of their own', async () => {
    const { page, context } = await openPage(env, { stored: storedState([item({})]), viewport: { width: 500, height: 800 } });
    const box = await page.evaluate(() => {
      const card = document.querySelector('.item');
      const main = card.querySelector('.item-main').getBoundingClientRect();
      const actions = card.querySelector('.item-actions').getBoundingClientRect();
      return { below: actions.top >= main.bottom, right: Math.round(card.getBoundingClientRect().right - actions.right) };
    });
    assert.deepEqual(box, { below: true, right: 17 });
    await context.close();
  });

  test('a backdrop click and Enter in a field do nothing', async () => {
    const { page, context } = await openPage(env, { stored: storedState([item({})]) });
    await page.fill('#fName', 'Chair');
    await page.press('#fName', 'Enter');
    assert.equal(await page.evaluate(() => state.items.length), 1);
    await page.click('text=Mark sold');
    await page.mouse.click(5, 5);
    assert.equal(await page.isVisible('#sellOverlay'), true);
    await context.close();
  });

  test('labels move the focus into their fields, and only fields and names can be selected', async () => {
    const { page, context } = await openPage(env, { stored: storedState([item({})]) });
    await page.click('label[for=fCost]');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'fCost');
    const sel = await page.evaluate(() => ['body', '#fName', '.item .name', '.item .num']
      .map((s) => getComputedStyle(document.querySelector(s)).userSelect));
    assert.deepEqual(sel, ['none', 'text', 'text', 'none']);
    await context.close();
  });
});
