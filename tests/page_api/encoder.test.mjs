import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage } from './harness.mjs';

let browser;
let session;
before(async () => {
  browser = await launch();
  session = await openPage(browser);
});
after(async () => browser?.close());

// Sends `args` (a JS expression evaluated in the page) through invoke and
// returns what reached the native side.
async function sent(args) {
  return session.page.evaluate(async (source) => {
    const value = new Function(`return (${source});`)();
    __native.calls.length = 0;
    await Wickmere.core.invoke('plugin:test|echo', value);
    const [call] = __native.calls;
    return { contentType: call.headers['content-type'], bodyKind: call.bodyKind, payload: call.payload };
  }, args);
}

const JSON_TYPE = 'application/json';
const BYTES_TYPE = 'application/octet-stream';

const cases = [
  { name: 'plain object', args: '({ a: 1, s: "é", n: null, list: [1, "x"] })', type: JSON_TYPE, payload: { a: 1, s: 'é', n: null, list: [1, 'x'] } },
  { name: 'no arguments', args: 'undefined', type: JSON_TYPE, payload: {} },
  { name: 'top-level ArrayBuffer', args: 'new Uint8Array([0, 1, 254, 255]).buffer', type: BYTES_TYPE, payload: [0, 1, 254, 255] },
  { name: 'top-level view into a larger buffer sends only its bytes', args: 'new Uint8Array([9, 1, 2, 3, 9]).subarray(1, 4)', type: BYTES_TYPE, payload: [1, 2, 3] },
  { name: 'top-level wider typed array sends its raw bytes', args: 'new Uint16Array([0x0102])', type: BYTES_TYPE, payload: [2, 1] },
  { name: 'top-level Array', args: '[1, 2, 255]', type: BYTES_TYPE, payload: [1, 2, 255] },
  { name: 'top-level Blob', args: 'new Blob([new Uint8Array([5, 6, 7])])', type: BYTES_TYPE, payload: [5, 6, 7] },
  { name: 'Blobs inside the value', args: '({ file: new Blob(["hi"]), list: [new Blob([new Uint8Array([1])])] })', type: JSON_TYPE, payload: { file: [104, 105], list: [[1]] } },
  {
    name: 'nested Maps, non-string keys',
    args: '({ m: new Map([["a", new Map([["b", 1]])], [2, "two"]]) })',
    type: JSON_TYPE,
    payload: { m: { a: { b: 1 }, 2: 'two' } },
  },
  {
    name: 'bytes inside the value',
    args: '({ u: new Uint8Array([1, 2]), b: new Uint8Array([3]).buffer, deep: [{ v: new Uint8Array([7, 8, 9]).subarray(1) }] })',
    type: JSON_TYPE,
    payload: { u: [1, 2], b: [3], deep: [{ v: [8, 9] }] },
  },
  {
    name: 'serialization hook, also returning a Map of bytes',
    args: '({ ch: { __wickmereSerialize: () => "__CHANNEL__:7" }, other: { __wickmereSerialize: () => new Map([["k", new Uint8Array([4])]]) } })',
    type: JSON_TYPE,
    payload: { ch: '__CHANNEL__:7', other: { k: [4] } },
  },
  {
    name: 'hook runs once although a Blob needs a second pass',
    args: '(() => { let runs = 0; return { h: { __wickmereSerialize: () => ++runs }, b: new Blob(["a"]) }; })()',
    type: JSON_TYPE,
    payload: { h: 1, b: [97] },
  },
];

test('payload encoding', async (t) => {
  for (const c of cases) {
    await t.test(c.name, async () => {
      const got = await sent(c.args);
      assert.equal(got.contentType, c.type);
      assert.notEqual(got.bodyKind, 'Blob');
      assert.equal(got.bodyKind === 'String', c.type === JSON_TYPE);
      assert.deepEqual(got.payload, c.payload);
    });
  }
});

test('a value that cannot be encoded rejects the call and sends nothing', async () => {
  const got = await session.page.evaluate(async () => {
    __native.calls.length = 0;
    const cyclic = { name: 'loop' };
    cyclic.self = cyclic;
    const throwing = { __wickmereSerialize() { throw new RangeError('no'); } };
    return {
      cyclic: await __outcome(Wickmere.core.invoke('plugin:test|echo', cyclic)),
      hook: await __outcome(Wickmere.core.invoke('plugin:test|echo', { throwing })),
      sent: __native.calls.length,
    };
  });
  assert.equal(got.cyclic.rejected.error, 'TypeError');
  assert.deepEqual(got.hook.rejected, { error: 'RangeError', message: 'no' });
  assert.equal(got.sent, 0);
});
