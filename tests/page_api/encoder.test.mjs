import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { ENCODER, launch, openPage } from './harness.mjs';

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

// The encoder as it was before plain data took the engine's own encoding: the
// same source with that road shut, so both run in the same page.
const FAST_ROAD = 'if (isPlainData(payload))';
const REPLACER_ONLY = ENCODER.split(FAST_ROAD).join('if (false)');

// Each value is made afresh for each road, so a getter that counts its reads
// starts at nought both times. `road` is the one the encoder must take.
const differential = [
  { road: 'fast', name: 'an inventory like the page keeps', make: `({ items: [
      { id: 'i1', number: 'ITM-0001', name: 'Bowl "blue" \\\\ set', cost: 12.5, askPrice: 19.99, status: 'sold', soldDate: '2024-07-01' },
      { id: 'i2', number: 'ITM-0002', name: 'Lampe à pied — 1970s ✓', cost: 0, askPrice: 0.1, status: 'listed' }],
    nextNumber: 3 })` },
  { road: 'fast', name: 'numbers the encoding writes oddly', make: `({ z: -0, nan: NaN, inf: -Infinity, big: 1e21, small: 5e-7, max: Number.MAX_VALUE, i: 9007199254740993 })` },
  { road: 'fast', name: 'texts with escapes, lone surrogates and separators', make: `['\\u0000\\u001f"\\\\', '\\ud800', 'x\\udc00y', '😀', '\\u2028\\u2029'].reduce((o, t, i) => (o['k' + i] = t, o), {})` },
  { road: 'fast', name: 'members the encoding leaves out or writes null', make: `({ u: undefined, s: Symbol('s'), list: [1, , undefined, Symbol('t')], [Symbol('key')]: 1 })` },
  { road: 'fast', name: 'a scalar, null and an object without a prototype', make: `Object.assign(Object.create(null), { a: 'x', n: null, deep: Object.assign(Object.create(null), { b: [true, false] }) })` },
  { road: 'fast', name: 'a text alone', make: `'just "text"'` },
  { road: 'fast', name: 'a Map kept in a property the encoding does not see', make: `Object.defineProperty({ a: 1 }, 'hidden', { value: new Map([['k', 1]]), enumerable: false })` },
  { road: 'fast', name: 'a proxy of plain data', make: `new Proxy({ a: [1, 2], b: { c: 'd' } }, {})` },
  { road: 'fast', name: 'deep nesting', make: `(() => { let v = { end: true }; for (let i = 0; i < 1000; i++) v = { v: [v] }; return v; })()` },
  { road: 'replacer', name: 'toJSON that answers a Map', make: `({ d: { toJSON: () => new Map([['a', 1]]) } })` },
  { road: 'replacer', name: 'toJSON where the keys do not show it', make: `({ hidden: Object.defineProperty({}, 'toJSON', { value: () => new Map([['b', 2]]) }) })` },
  { road: 'replacer', name: 'a Date', make: `({ when: new Date(0) })` },
  { road: 'replacer', name: 'a Map, a Set and a class instance', make: `({ m: new Map([['a', new Map([[1, 'one']])]]), s: new Set([1]), c: new (class { constructor() { this.x = 1; } })() })` },
  { road: 'replacer', name: 'bytes of every kind inside the value', make: `({ u8: new Uint8Array([1, 2]), u16: new Uint16Array([258]), f: new Float64Array([0.5]), view: new DataView(new ArrayBuffer(2)), buffer: new Uint8Array([3]).buffer, sub: new Uint8Array([9, 8, 7]).subarray(1) })` },
  { road: 'replacer', name: 'a Blob inside the value', make: `({ file: new Blob(['hi']) })` },
  { road: 'replacer', name: 'wrapped scalars', make: `({ n: new Number(3), s: new String('s'), b: new Boolean(false) })` },
  { road: 'replacer', name: 'the hook, own and inherited', make: `({ own: { __wickmereSerialize: () => '__CHANNEL__:3' }, inherited: new (class { __wickmereSerialize() { return new Map([['k', 1]]); } })() })` },
  { road: 'replacer', name: 'a getter that counts its reads', make: `(() => { let reads = 0; return { get n() { return ++reads; }, list: [1] }; })()` },
  { road: 'replacer', name: 'a getter that answers a Map, and one on an array index', make: `(() => { const list = [1]; Object.defineProperty(list, 0, { get: () => new Map([['x', 1]]), enumerable: true }); return { get m() { return new Map([['y', 2]]); }, list }; })()` },
  { road: 'replacer', name: 'a part met twice', make: `(() => { const shared = { s: 1 }; return { a: shared, b: [shared] }; })()` },
  { road: 'replacer', name: 'an array of a subclass and a function member', make: `({ list: new (class extends Array {})(1, 2), f() {} })` },
  { road: 'replacer', name: 'toJSON on every object', make: `(Object.prototype.toJSON = function () { return new Map([['all', 1]]); }, { a: { b: 1 } })`, after: 'delete Object.prototype.toJSON' },
  { road: 'replacer', name: 'the hook on every array', make: `(Array.prototype.__wickmereSerialize = () => 'hooked', { a: [1] })`, after: 'delete Array.prototype.__wickmereSerialize' },
  { road: 'replacer', name: 'a cycle', make: `(() => { const v = { name: 'loop', list: [] }; v.list.push(v); return v; })()` },
  { road: 'replacer', name: 'a BigInt', make: `({ n: 1n })` },
  { road: 'replacer', name: 'a getter that throws', make: `({ get broken() { throw new RangeError('no'); } })` },
];

test('plain data takes the engine\'s own encoding, with the same text or error as the replacer', async (t) => {
  for (const c of differential) {
    await t.test(c.name, async () => {
      const got = await session.page.evaluate(async ({ encoder, replacerOnly, make, after }) => {
        const build = (source) => new Function(`return (${source});`)();
        const realStringify = JSON.stringify;
        const run = async (encode) => {
          const roads = [];
          JSON.stringify = function (value, replacer) {
            roads.push(replacer ? 'replacer' : 'fast');
            return realStringify.apply(this, arguments);
          };
          try {
            const { contentType, body } = await encode(build(make));
            return { contentType, body, road: roads[0] };
          } catch (e) {
            return { error: `${e.name}: ${e.message}`, road: roads[0] };
          } finally {
            JSON.stringify = realStringify;
            if (after) build(after);
          }
        };
        return { now: await run(build(encoder)), before: await run(build(replacerOnly)) };
      }, { encoder: ENCODER, replacerOnly: REPLACER_ONLY, make: c.make, after: c.after });
      assert.equal(got.now.road, c.road);
      assert.equal(got.before.road, 'replacer');
      const { road: _now, ...now } = got.now;
      const { road: _before, ...before } = got.before;
      assert.deepEqual(now, before);
    });
  }
});

test('the replacer-only encoder above is the shipped one with the plain road shut', () => {
  assert.equal(ENCODER.split(FAST_ROAD).length, 2);
});
