// Pages of a test's own on the devnet's X, through its fault command: a redirect to
// any address and markup of the test's own are served at the chosen path until
// removed or cleared, ahead of the generated site; bad commands are refused.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { start } from '../src/pieces/x/index.js';

let piece;
let command;
let reset;
const stateDir = fs.mkdtempSync(path.join(os.tmpdir(), 'devnet-x-served-'));

before(async () => {
  const ctx = {
    host: '127.0.0.1',
    stateDir,
    log: () => {},
    registerFault: (name, handler, options) => {
      command = handler;
      reset = options.reset;
    },
  };
  piece = await start(ctx, { DEVNET_X_PORT: '0' });
});
after(async () => {
  await piece?.stop();
  fs.rmSync(stateDir, { recursive: true, force: true });
});
afterEach(() => reset());

const get = (p) => fetch(`${piece.info.url}${p}`, { redirect: 'manual' });

test('a redirect and a page of the test are served until removed or cleared', async () => {
  assert.equal((await get('/leads-away')).status, 404);
  assert.deepEqual(command({ mode: 'page', path: '/leads-away', location: 'http://127.0.0.1:1/secret' }), {
    served: { path: '/leads-away', status: 302, location: 'http://127.0.0.1:1/secret' },
  });
  const redirect = await get('/leads-away?with=query');
  assert.equal(redirect.status, 302);
  assert.equal(redirect.headers.get('location'), 'http://127.0.0.1:1/secret');

  command({ mode: 'page', path: '/own-page', html: '<p>own</p><img src="http://127.0.0.1:1/x">' });
  const page = await get('/own-page');
  assert.equal(page.status, 200);
  assert.match(page.headers.get('content-type'), /^text\/html/);
  assert.equal(await page.text(), '<p>own</p><img src="http://127.0.0.1:1/x">');

  // Ahead of the generated site, which comes back once the page is removed.
  const profile = new URL(piece.info.tasks.find((t) => t.type === 'TWITTER_PROFILE').url).pathname;
  command({ mode: 'page', path: profile, status: 307, location: '/own-page' });
  assert.equal((await get(profile)).status, 307);
  assert.deepEqual(command({ mode: 'page', path: profile, html: null }), { removed: profile });
  assert.equal((await get(profile)).status, 200);

  command({ mode: 'clear' });
  assert.equal((await get('/own-page')).status, 404);
  command({ mode: 'page', path: '/own-page', html: '<p>again</p>' });
  reset();
  assert.equal((await get('/own-page')).status, 404);
});

test('bad page commands are refused', () => {
  const refused = [
    [{ mode: 'page', path: 'no-slash', html: '' }, /"path"/],
    [{ mode: 'page', path: '/a?b', html: '' }, /"path"/],
    [{ mode: 'page', path: '/a b', html: '' }, /"path"/],
    [{ mode: 'page', path: '/a' }, /"location", "html"/],
    [{ mode: 'page', path: '/a', location: 'x\r\nSet-Cookie: a=b' }, /"location"/],
    [{ mode: 'page', path: '/a', html: 'x'.repeat(64 * 1024 + 1) }, /"html"/],
    [{ mode: 'page', path: '/a', html: '', status: 100 }, /"status"/],
  ];
  for (const [body, message] of refused) {
    assert.throws(() => command(body), (e) => e.status === 400 && message.test(e.message), JSON.stringify(body).slice(0, 80));
  }
  for (let i = 0; i < 16; i++) command({ mode: 'page', path: `/p${i}`, html: '' });
  assert.throws(() => command({ mode: 'page', path: '/one-more', html: '' }), /at most 16/);
  command({ mode: 'page', path: '/p0', html: 'replaced' });
});
