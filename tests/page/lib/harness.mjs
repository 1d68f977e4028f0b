// Drives the page in headless Chromium: one browser and one local HTTP server
// per test file, a fresh browser context per test.
import { chromium } from 'playwright-core';
import http from 'node:http';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import { installShellDouble } from './shell_double.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const PAGE_FILE = path.join(ROOT, 'src/index.html');

export const CHROMIUM_ARGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--disable-quic',
];

export function launchChromium() {
  return chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS });
}

// Serves the page at /index.html and an empty page at /blank (used to seed
// local storage on the page's origin before the page itself loads).
export function startServer(extraPages = {}) {
  const pageHtml = readFileSync(PAGE_FILE);
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (url.pathname === '/index.html' || url.pathname === '/') {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      res.end(pageHtml);
    } else if (url.pathname === '/blank') {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      res.end('<!DOCTYPE html><title>blank</title>');
    } else if (url.pathname === '/favicon.ico') {
      res.writeHead(204);
      res.end();
    } else if (extraPages[url.pathname]) {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      res.end(extraPages[url.pathname]);
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      resolve({ server, origin: `http://127.0.0.1:${port}` });
    });
  });
}

export async function startEnv() {
  const browser = await launchChromium();
  const { server, origin } = await startServer();
  return {
    browser,
    origin,
    async close() {
      await browser.close();
      await new Promise((r) => server.close(r));
    },
  };
}

export const START_TIME = '2024-03-10T12:00:00Z';

// Opens the page in a fresh context.
//   shell:    configuration of the shell double (see shell_double.mjs); absent
//             means a plain browser without window.Wickmere.
//   stored:   text put under "inventory-data" in local storage beforehand.
//   clock:    the time at which Playwright's fake clock stands (default
//             START_TIME). The clock is installed in every page and paused
//             before the page loads, so no timer runs and no date moves unless
//             the test moves time on itself: a notice stays readable however
//             slow the machine is.
//   wait:     false to return before the first redraw.
//   init:     a function run in the page before the page's own script.
export async function openPage(env, options = {}) {
  const context = await env.browser.newContext({
    viewport: options.viewport ?? { width: 1100, height: 780 },
    timezoneId: options.timezoneId,
    acceptDownloads: true,
    reducedMotion: options.reducedMotion,
  });
  // Generous per-step limits: when every test suite runs at once on a small
  // machine a step can be slow without being stuck; CTest's limit still holds.
  context.setDefaultTimeout(90000);
  const page = await context.newPage();
  const errors = [];
  const consoleErrors = [];
  page.on('pageerror', (err) => errors.push(err));
  page.on('console', (msg) => { if (msg.type() === 'error') consoleErrors.push(msg.text()); });

  if (options.stored !== undefined) {
    await page.goto(env.origin + '/blank');
    await page.evaluate(([k, v]) => localStorage.setItem(k, v), ['inventory-data', options.stored]);
  }
  if (options.shell) await installShellDouble(context, options.shell);
  if (options.init) await context.addInitScript(options.init);
  // The fake clock runs from its installation until it is paused, and can
  // only be moved forward; no document and so no timer exists yet.
  const time = new Date(options.clock ?? START_TIME).getTime();
  await page.clock.install({ time: time - 3600 * 1000 });
  await page.clock.pauseAt(time);

  await page.goto(env.origin + '/index.html');
  if (options.wait !== false) await waitForFirstRender(page);
  return { page, context, errors, consoleErrors };
}

export async function waitForFirstRender(page) {
  await page.waitForFunction(() => !document.querySelector('#list .loading'));
}

// The texts of one kind of element, trimmed, in document order.
export function texts(page, selector) {
  return page.$$eval(selector, (els) => els.map((e) => e.textContent.trim()));
}

export function pageState(page) {
  return page.evaluate(() => JSON.parse(JSON.stringify(state)));
}

export function toastText(page) {
  return page.evaluate(() => ({
    text: document.getElementById('toast').textContent,
    shown: document.getElementById('toast').classList.contains('show'),
  }));
}

// Adds an item through the form, as a user does, and waits for its redraw.
export async function addThroughForm(page, { name, cost = '', price = '', platform, status }) {
  await page.fill('#fName', name);
  await page.fill('#fCost', String(cost));
  await page.fill('#fPrice', String(price));
  if (platform) await page.selectOption('#fPlatform', platform);
  if (status) await page.selectOption('#fStatus', status);
  const before = await page.evaluate(() => state.nextNumber);
  await page.click('text=Add item');
  await page.waitForFunction((n) => state.nextNumber > n && document.getElementById('fName').value === '', before);
}

// An item record as the page writes it, for seeding stored states.
export function item(fields) {
  return {
    id: 'i' + (1700000000000 + Number(String(fields.number ?? 'ITM-0001').replace(/\D/g, ''))),
    number: 'ITM-0001',
    name: 'Thing',
    cost: 0,
    askPrice: 0,
    platform: 'eBay',
    status: 'instock',
    soldPrice: 0,
    shipCharged: 0,
    shipCost: 0,
    fees: 0,
    added: '2024-03-01',
    ...fields,
  };
}

export function storedState(items, nextNumber = items.length + 1) {
  return JSON.stringify({ items, nextNumber });
}
