// The update prompt: the quiet and the asked-for check, the dialog, the
// install button's states through the download events, relaunch and failures.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startEnv, openPage, toastText, item } from './lib/harness.mjs';
import { calls, waitForHeld, releaseHeld, waitForSettled } from './lib/shell_double.mjs';

let env;
before(async () => { env = await startEnv(); });
after(async () => { await env.close(); });

const MESSAGE = 'Version 1.0.2 is available. Install now? The app will restart.';
const found = (version = '1.0.2') => ({ update: { version } });
const named = async (page, name) => (await calls(page)).filter((c) => c.name === name);
const button = (page) => page.$eval('#updateInstallBtn', (b) => [b.textContent, b.disabled]);

async function waitForToast(page) {
  await page.waitForFunction(() => document.getElementById('toast').classList.contains('show'));
  return (await toastText(page)).text;
}

describe('checking', () => {
  test('in a plain browser the quiet check says nothing and the link says updates are desktop-only', async () => {
    // Without a shell the quiet check ends in the turn that draws the page.
    const { page, context } = await openPage(env);
    assert.equal(await page.textContent('#toast'), '');
    const url = page.url();
    await page.click('#checkUpdateLink');
    assert.deepEqual(await toastText(page), { text: 'Updates are only available in the desktop app', shown: true });
    assert.equal(page.url(), url);
    await context.close();
  });

  test('a shell without an updater member counts as a browser', async () => {
    const { page, context } = await openPage(env, { shell: { members: ['store', 'dialog', 'fs', 'process'] } });
    await page.click('#checkUpdateLink');
    assert.equal((await toastText(page)).text, 'Updates are only available in the desktop app');
    await context.close();
  });

  test('no newer version: the quiet check says nothing, the link says so', async () => {
    const { page, context } = await openPage(env, { shell: {} });
    await waitForSettled(page, 'updater.check');
    assert.equal(await page.textContent('#toast'), '');
    await page.click('#checkUpdateLink');
    assert.equal(await waitForToast(page), "You're on the latest version");
    assert.deepEqual((await named(page, 'updater.check')).map((c) => c.args), [[], []]);
    assert.equal(await page.isVisible('#updateOverlay'), false);
    await context.close();
  });

  test('a failed check is only logged when quiet, and reported when asked for', async () => {
    const { page, context, consoleErrors } = await openPage(env, {
      shell: { answers: { 'updater.check': { reject: 'Could not fetch a valid release JSON from the remote' } } },
    });
    await waitForSettled(page, 'updater.check');
    assert.equal(await page.textContent('#toast'), '');
    assert.equal(consoleErrors.filter((t) => t.includes('valid release JSON')).length, 1);
    await page.click('#checkUpdateLink');
    assert.equal(await waitForToast(page), 'Could not check for updates');
    assert.equal(consoleErrors.filter((t) => t.includes('valid release JSON')).length, 2);
    await context.close();
  });

  test('the quiet check opens the dialog by itself; Later closes it and a new check reopens it with the latest answer', async () => {
    const { page, context } = await openPage(env, {
      shell: { answers: { 'updater.check': [found(), found('1.0.3<b>')] } },
    });
    await page.waitForSelector('#updateOverlay.open');
    assert.equal(await page.textContent('#updateMsg'), MESSAGE);
    assert.equal(await page.textContent('#toast'), '');
    await page.click('text=Later');
    assert.equal(await page.isVisible('#updateOverlay'), false);
    await page.click('#checkUpdateLink');
    await page.waitForSelector('#updateOverlay.open');
    assert.equal(await page.textContent('#updateMsg'), 'Version 1.0.3<b> is available. Install now? The app will restart.');
    assert.equal(await page.$$eval('#updateMsg b', (b) => b.length), 0);
    assert.equal(await page.evaluate(() => pendingUpdate.version), '1.0.3<b>');
    await context.close();
  });

  test('an update found while the sale dialog is open shows above it', async () => {
    const { page, context } = await openPage(env, {
      shell: { stored: { items: [item({})], nextNumber: 2 }, answers: { 'updater.check': { hold: true } } },
    });
    await waitForHeld(page, 'updater.check');
    await page.click('text=Mark sold');
    await releaseHeld(page, 'updater.check', found());
    await page.waitForSelector('#updateOverlay.open');
    const onTop = await page.evaluate(() => {
      const r = document.querySelector('#updateOverlay .dialog').getBoundingClientRect();
      return document.elementFromPoint(r.left + 5, r.top + 5).closest('#updateOverlay') !== null;
    });
    assert.equal(onTop, true);
    await context.close();
  });
});

describe('installing', () => {
  test('the button follows the download events, then the page asks for the relaunch', async () => {
    const events = [
      'hold',
      { event: 'Started', data: { contentLength: null } }, 'hold',
      { event: 'Progress', data: { chunkLength: 4096 } }, 'hold',
      { event: 'Finished' }, 'hold',
    ];
    const { page, context } = await openPage(env, {
      shell: { answers: { 'updater.check': found(), 'update.downloadAndInstall': { events } } },
    });
    await page.waitForSelector('#updateOverlay.open');
    assert.deepEqual(await button(page), ['Install & restart', false]);
    await page.click('#updateInstallBtn');
    await waitForHeld(page, 'update.downloadAndInstall');
    // A second start while one runs (the button is disabled by then) is a no-op.
    await page.click('#updateInstallBtn', { force: true });
    await page.evaluate(() => installUpdate());
    assert.equal((await named(page, 'update.downloadAndInstall')).length, 1);
    assert.deepEqual(await button(page), ['Downloading…', true]);

    // Started carries no length here and changes nothing; each step is held
    // so the button can be read in between.
    await page.evaluate(() => { document.getElementById('updateInstallBtn').textContent = 'marker'; });
    await releaseHeld(page, 'update.downloadAndInstall');
    await waitForHeld(page, 'update.downloadAndInstall');
    assert.deepEqual(await button(page), ['marker', true]);
    await releaseHeld(page, 'update.downloadAndInstall');
    await waitForHeld(page, 'update.downloadAndInstall');
    assert.deepEqual(await button(page), ['Downloading…', true]);
    await releaseHeld(page, 'update.downloadAndInstall');
    await waitForHeld(page, 'update.downloadAndInstall');
    assert.deepEqual(await button(page), ['Installing…', true]);
    assert.deepEqual(await named(page, 'process.relaunch'), []);

    await releaseHeld(page, 'update.downloadAndInstall');
    await page.waitForFunction(() => window.__double.calls.some((c) => c.name === 'process.relaunch'));
    const seen = (await calls(page)).map((c) => c.name).filter((n) => n.startsWith('update.') || n === 'process.relaunch');
    assert.deepEqual(seen, ['update.downloadAndInstall', 'process.relaunch']);
    assert.deepEqual((await named(page, 'update.downloadAndInstall'))[0].args, ['function']);
    assert.deepEqual((await named(page, 'process.relaunch'))[0].args, []);
    await context.close();
  });

  test('a failed download or installation restores the button, says so, and a retry uses the same update', async () => {
    const { page, context, consoleErrors } = await openPage(env, {
      shell: {
        answers: {
          'updater.check': found(),
          'update.downloadAndInstall': [
            { events: [{ event: 'Started', data: { contentLength: 10 } }, { event: 'Progress', data: { chunkLength: 10 } },
              { event: 'Finished' }], reject: 'signature verification failed' },
            { events: [{ event: 'Finished' }] },
          ],
        },
      },
    });
    await page.waitForSelector('#updateOverlay.open');
    await page.click('#updateInstallBtn');
    assert.equal(await waitForToast(page), 'Update failed — try again');
    assert.deepEqual(await button(page), ['Install & restart', false]);
    assert.equal(await page.isVisible('#updateOverlay'), true);
    assert.ok(consoleErrors.some((t) => t.includes('signature verification failed')));
    assert.deepEqual(await named(page, 'process.relaunch'), []);

    await page.click('#updateInstallBtn');
    await page.waitForFunction(() => window.__double.calls.some((c) => c.name === 'process.relaunch'));
    assert.equal((await named(page, 'update.downloadAndInstall')).length, 2);
    await context.close();
  });

  test('a failed relaunch, or no process member, also counts as a failed update', async () => {
    const cases = [
      { answers: { 'process.relaunch': { reject: 'Command plugin:process|restart not allowed by ACL' } } },
      { members: ['store', 'dialog', 'fs', 'updater'] },
    ];
    for (const c of cases) {
      const { page, context } = await openPage(env, {
        shell: { ...c, answers: { 'updater.check': found(), ...c.answers } },
      });
      await page.waitForSelector('#updateOverlay.open');
      await page.click('#updateInstallBtn');
      assert.equal(await waitForToast(page), 'Update failed — try again');
      assert.deepEqual(await button(page), ['Install & restart', false]);
      await context.close();
    }
  });

  test('an installation keeps the update it started with when a new check finishes meanwhile', async () => {
    const { page, context } = await openPage(env, {
      shell: {
        answers: {
          'updater.check': [{ update: { version: '1.0.2', rid: 42 } }, { update: { version: '1.0.3', rid: 43 } }],
          'update.downloadAndInstall': { events: [{ event: 'Progress', data: { chunkLength: 1 } }, 'hold', { event: 'Finished' }] },
        },
      },
    });
    await page.waitForSelector('#updateOverlay.open');
    await page.click('#updateInstallBtn');
    await waitForHeld(page, 'update.downloadAndInstall');
    await page.click('text=Later');
    await page.click('#checkUpdateLink');
    await waitForSettled(page, 'updater.check', 2);
    assert.equal(await page.isVisible('#updateOverlay'), true);
    assert.equal(await page.textContent('#updateMsg'), 'Version 1.0.3 is available. Install now? The app will restart.');
    assert.equal(await page.evaluate(() => pendingUpdate.rid), 43);
    assert.deepEqual(await button(page), ['Downloading…', true]);

    await releaseHeld(page, 'update.downloadAndInstall');
    await page.waitForFunction(() => window.__double.calls.some((c) => c.name === 'process.relaunch'));
    assert.deepEqual((await named(page, 'update.downloadAndInstall')).map((c) => c.rid), [42]);
    assert.deepEqual(await button(page), ['Installing…', true]);
    await context.close();
  });

  test('Later during a download hides the dialog and the relaunch still follows', async () => {
    const { page, context } = await openPage(env, {
      shell: { answers: { 'updater.check': found(), 'update.downloadAndInstall': { events: [{ event: 'Finished' }], hold: true } } },
    });
    await page.waitForSelector('#updateOverlay.open');
    await page.click('#updateInstallBtn');
    await waitForHeld(page, 'update.downloadAndInstall');
    await page.click('text=Later');
    assert.equal(await page.isVisible('#updateOverlay'), false);
    await releaseHeld(page, 'update.downloadAndInstall');
    await page.waitForFunction(() => window.__double.calls.some((c) => c.name === 'process.relaunch'));
    assert.equal(await page.evaluate(() => pendingUpdate.version), '1.0.2');
    await context.close();
  });

  test('Install does nothing before any update was offered', async () => {
    const { page, context, errors } = await openPage(env, { shell: {} });
    await page.evaluate(() => installUpdate());
    assert.deepEqual(await button(page), ['Install & restart', false]);
    assert.deepEqual(await named(page, 'process.relaunch'), []);
    assert.deepEqual(errors, []);
    await context.close();
  });
});
