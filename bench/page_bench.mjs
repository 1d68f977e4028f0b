// Measures the inventory page in headless Chromium with 1,000 and 10,000
// stored items: the first render, one search keystroke and one add, each next
// to its floor, the time to put the same cards as finished static markup into
// #list (replacing the same content as before) and lay them out.
//
// Every figure runs from just before the work to the end of the next
// animation frame, with layout forced there, so page and floor are measured
// alike. Medians over several turns in each of several fresh page loads.
//
// No step has a time limit, so a busy machine only makes the run longer; the
// run fails (status 1) when the browser or the page goes away, or when the
// page does not draw every stored item.
//
//   node bench/page_bench.mjs [--reps N] [--turns N] [--sizes 1000,10000] [--no-gc]
import os from 'node:os';
import { chromium } from 'playwright-core';
import { CHROMIUM_ARGS, startServer } from '../tests/page/lib/harness.mjs';

const args = process.argv.slice(2);
const argValue = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : fallback;
};
const SIZES = argValue('--sizes', '1000,10000').split(',').map(Number);
const REPS = Number(argValue('--reps', '3'));
const TURNS = Number(argValue('--turns', '4'));
// Collecting the heap before each timed region also drops warm caches, so the
// absolute figures are slower; --no-gc measures warm, with more noise.
const COLLECT = !args.includes('--no-gc');

const WORDS = ['Vintage', 'Pyrex', 'mixing', 'bowl', 'set', 'brass', 'lamp', 'Levi\'s', 'denim', 'jacket', 'Nintendo',
  'cartridge', 'oak', 'side', 'table', 'ceramic', 'vase', 'leather', 'boots', 'record', 'player', 'camera', 'lens'];

// A deterministic inventory: most items on hand, some listed, some sold.
function inventory(n) {
  const items = [];
  for (let i = n; i >= 1; i--) {
    const name = [0, 7, 13].map((k) => WORDS[(i * (k + 3) + k) % WORDS.length]).join(' ') + ' #' + i;
    const kind = i % 7;
    const status = kind < 4 ? 'instock' : kind < 6 ? 'listed' : 'sold';
    const cost = (i % 50) + 0.25 * (i % 4);
    const it = {
      id: 'i' + (1700000000000 + i), number: 'ITM-' + String(i).padStart(4, '0'), name, cost, askPrice: cost * 2 + 5,
      platform: ['eBay', 'Facebook Marketplace', 'Both', 'Not listed yet'][i % 4], status,
      soldPrice: 0, shipCharged: 0, shipCost: 0, fees: 0, added: '2024-03-01',
    };
    if (status === 'sold') {
      Object.assign(it, { soldPrice: cost * 2, shipCharged: 5, shipCost: 4.5, fees: 3.2, platform: 'eBay', soldDate: '2024-03-05' });
    }
    items.push(it);
  }
  return { items, nextNumber: n + 1 };
}

// Runs inside the page: for one step, the page's work and its floor, measured
// in turns (page first, then floor first, ...) so that neither always runs
// on a warmer or more cluttered heap.
async function measureInPage([step, turns]) {
  const list = document.getElementById('list');
  const search = document.getElementById('search');
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => {
    document.body.getBoundingClientRect();
    resolve(performance.now());
  }));
  // Each timed region starts from a collected heap, as a real first render
  // does, so garbage left by the preparation is not charged to either side.
  const settle = async () => {
    if (window.gc) window.gc();
    document.body.offsetHeight;
    await frame();
    await frame();
  };

  // Brings the page to the moment before the step; answers the prior markup.
  const prepare = {
    'first render': () => { list.innerHTML = '<div class="loading">Loading inventory…</div>'; },
    'search keystroke': () => { search.value = ''; render(); },
    'one add': () => {
      document.getElementById('fName').value = 'Benchmark lamp';
      document.getElementById('fCost').value = '12.5';
      document.getElementById('fPrice').value = '25';
    },
  }[step];
  const work = {
    'first render': () => { render(); },
    'search keystroke': () => {
      search.value += 'a';
      search.dispatchEvent(new Event('input', { bubbles: true }));
    },
    'one add': () => addItem(),
  }[step];

  async function pageRun() {
    prepare();
    await settle();
    const t0 = performance.now();
    await work();
    return { ms: (await frame()) - t0, finished: list.innerHTML, cards: list.querySelectorAll('.item').length };
  }
  async function floorRun(finished) {
    prepare();
    await settle();
    const t0 = performance.now();
    list.innerHTML = finished;
    return (await frame()) - t0;
  }

  // One untimed turn first, so that neither side pays the first-time costs.
  await pageRun();
  if (step === 'one add') { state.items.shift(); state.nextNumber -= 1; render(); }

  const out = [];
  for (let turn = 0; turn < turns; turn++) {
    if (turn % 2 === 0) {
      const p = await pageRun();
      out.push({ pageMs: p.ms, floorMs: await floorRun(p.finished), cards: p.cards });
    } else {
      // The floor needs the finished markup: take it from a run that is not timed.
      prepare();
      await work();
      const finished = list.innerHTML;
      if (step === 'one add') { state.items.shift(); state.nextNumber -= 1; }
      const floorMs = await floorRun(finished);
      const p = await pageRun();
      out.push({ pageMs: p.ms, floorMs, cards: p.cards });
    }
    if (step === 'one add') { state.items.shift(); state.nextNumber -= 1; render(); }
  }
  search.value = '';
  render();
  await settle();
  return out;
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = Math.floor(s.length / 2);
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

// Settles with the first of `work` and the end of the browser or the page:
// a browser that goes away mid-run ends the run with a failure at once,
// whatever step was waiting on it.
function watchTargets(browser) {
  let fail;
  const gone = new Promise((_, reject) => { fail = reject; });
  gone.catch(() => {});
  let closing = false;
  browser.on('disconnected', () => { if (!closing) fail(new Error('the browser went away mid-run')); });
  return {
    page(page) {
      page.on('crash', () => fail(new Error('the page crashed mid-run')));
      page.on('close', () => { if (!closing) fail(new Error('the page went away mid-run')); });
    },
    step: (work) => Promise.race([work, gone]),
    closing(value) { closing = value; },
  };
}

async function main() {
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: [...CHROMIUM_ARGS, ...(COLLECT ? ['--js-flags=--expose-gc'] : [])],
    timeout: 0,
  });
  const watch = watchTargets(browser);
  const { step } = watch;
  const { server, origin } = await startServer();
  const rows = [];
  try {
    for (const n of SIZES) {
      const stored = JSON.stringify(inventory(n));
      const results = { 'first render': [], 'search keystroke': [], 'one add': [] };
      for (let rep = 0; rep < REPS; rep++) {
        const context = await step(browser.newContext({ viewport: { width: 1100, height: 780 } }));
        context.setDefaultTimeout(0);
        context.setDefaultNavigationTimeout(0);
        const page = await step(context.newPage());
        watch.page(page);
        await step(page.goto(origin + '/blank'));
        await step(page.evaluate((text) => localStorage.setItem('inventory-data', text), stored));
        await step(page.goto(origin + '/index.html'));
        await step(page.waitForFunction(() => !document.querySelector('#list .loading')));
        const drawn = await step(page.evaluate(() => document.querySelectorAll('#list .item').length));
        if (drawn !== n) throw new Error(`the page drew ${drawn} of ${n} stored items`);
        for (const name of Object.keys(results)) {
          results[name].push(...await step(page.evaluate(measureInPage, [name, TURNS])));
        }
        watch.closing(true);
        await step(context.close());
        watch.closing(false);
        process.stderr.write(`  ${n} items: run ${rep + 1} of ${REPS} done\n`);
      }
      for (const [step, runs] of Object.entries(results)) {
        const pageMs = median(runs.map((r) => r.pageMs));
        const floorMs = median(runs.map((r) => r.floorMs));
        rows.push({ n, step, cards: runs[0].cards, pageMs, floorMs, ratio: pageMs / floorMs });
      }
    }
  } finally {
    watch.closing(true);
    await browser.close();
    server.close();
  }

  const pad = (s, w) => String(s).padStart(w);
  console.log(`Kestrune page benchmark: headless Chromium, ${REPS} fresh loads x ${TURNS} turns per size, medians, ` +
    `${COLLECT ? 'heap collected before each timed region' : 'no forced collection'}; ` +
    `load average ${os.loadavg().map((x) => x.toFixed(1)).join(' ')} on ${os.cpus().length} cores`);
  console.log('| items  | step             | cards  | page ms | floor ms | page/floor |');
  console.log('|-------:|------------------|-------:|--------:|---------:|-----------:|');
  for (const r of rows) {
    console.log(`| ${pad(r.n, 6)} | ${r.step.padEnd(16)} | ${pad(r.cards, 6)} | ${pad(r.pageMs.toFixed(1), 7)} | ` +
      `${pad(r.floorMs.toFixed(1), 8)} | ${pad(r.ratio.toFixed(2), 10)} |`);
  }
}

let finished = false;
main().then(() => { finished = true; }, (err) => {
  finished = true;
  console.error('page benchmark failed:', err && err.message ? err.message : err);
  process.exitCode = 1;
});
// A run whose work stopped waiting on anything (nothing left to do, yet no
// result) is a failure too, not a quiet exit with status 0.
process.on('beforeExit', () => {
  if (finished) return;
  console.error('page benchmark failed: it stopped before it finished');
  process.exitCode = 1;
});
