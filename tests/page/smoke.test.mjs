import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

test('the page file exists and is one HTML document', () => {
  const html = readFileSync('src/index.html', 'utf8');
  assert.match(html, /^<!DOCTYPE html>/);
});
