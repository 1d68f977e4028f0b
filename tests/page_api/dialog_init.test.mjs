import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, renderCallScript, PAGE_API, DIALOG_INIT } from './harness.mjs';

let browser;
before(async () => {
  browser = await launch();
});
after(async () => browser?.close());

// The message box answers what the message asks for: "answer:<text>" gives
// that answer, "refuse" is refused, "hold" is never answered.
function messageBox(call) {
  const text = call.payload.message;
  if (text === 'refuse') return { answer: 'error', contentType: 'application/json', body: 'Command plugin:dialog|message not allowed by ACL' };
  if (text === 'hold') return 'drop';
  return { answer: 'ok', contentType: 'application/json', body: text.startsWith('answer:') ? text.slice(7) : 'Ok' };
}

const scripts = [renderCallScript(), PAGE_API.core, DIALOG_INIT];

// A box that fails rejects, so that the page's catch path writes the reason to the console;
// it used to resolve false, which hid the failure.
test('confirm asks with OK and Cancel, resolves true only for "Ok" and rejects when the box fails', async () => {
  const session = await openPage(browser, { scripts, handle: messageBox });
  try {
    const got = await session.page.evaluate(async () => {
      const results = {};
      for (const text of ['answer:Ok', 'answer:Cancel', 'answer:ok', 'answer:Yes', 'refuse']) {
        const answer = confirm(text);
        results[text] = { promise: answer instanceof Promise, ...(await answer.then((value) => ({ value }), (rejected) => ({ rejected }))) };
      }
      return { results, sent: __native.calls.map((c) => c.payload) };
    });
    assert.deepEqual(got.results, {
      'answer:Ok': { promise: true, value: true },
      'answer:Cancel': { promise: true, value: false },
      'answer:ok': { promise: true, value: false },
      'answer:Yes': { promise: true, value: false },
      refuse: { promise: true, rejected: 'Command plugin:dialog|message not allowed by ACL' },
    });
    assert.deepEqual(got.sent[0], { message: 'answer:Ok', buttons: 'OkCancel' });
  } finally {
    await session.close();
  }
});

test('alert sends its text turned into a string and returns at once; alert() shows "undefined"', async () => {
  const session = await openPage(browser, { scripts, handle: messageBox });
  try {
    const got = await session.page.evaluate(() => {
      const returned = alert('hold');
      const numberReturned = alert(42);
      alert();
      return { returned: returned === undefined, numberReturned: numberReturned === undefined };
    });
    assert.deepEqual(got, { returned: true, numberReturned: true });
    await session.page.waitForFunction(() => __native.calls.length === 3);
    const sent = await session.page.evaluate(() => __native.calls.map((c) => c.payload));
    assert.deepEqual(sent, [{ message: 'hold' }, { message: '42' }, { message: 'undefined' }]);
  } finally {
    await session.close();
  }
});
