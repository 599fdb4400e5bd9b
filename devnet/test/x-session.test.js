// The devnet X's session states, switched through its fault command: a sign-out
// sends visitors to the sign-in flow until they sign in again, a lock sends every
// page to the account-access check until it is passed or the user signs in, and a
// rate limit answers X's error view for a number of pages.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { start } from '../src/pieces/x/index.js';

let piece;
let command;
let reset;
const stateDir = fs.mkdtempSync(path.join(os.tmpdir(), 'devnet-x-session-'));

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

const profileUrl = () => piece.info.tasks.find((t) => t.type === 'TWITTER_PROFILE').url;
const get = (url, cookie) => fetch(url, { redirect: 'manual', headers: cookie ? { cookie } : {} });

async function signIn(handle, next = '') {
  const answer = await fetch(`${piece.info.url}/i/flow/login`, {
    method: 'POST',
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
    body: `screen_name=${handle}${next ? `&redirect_after_login=${encodeURIComponent(next)}` : ''}`,
    redirect: 'manual',
  });
  assert.equal(answer.status, 302);
  return { cookie: answer.headers.get('set-cookie').split(';')[0], location: answer.headers.get('location') };
}

test('a sign-out sends earlier sessions and visitors to the sign-in flow; a new sign-in is honoured', async () => {
  const before = await signIn('early_session');
  assert.equal((await get(profileUrl(), before.cookie)).status, 200);
  assert.deepEqual(command({ mode: 'session', state: 'signed_out' }), { session: { state: 'signed_out', count: undefined } });

  const page = new URL(profileUrl()).pathname;
  for (const cookie of [before.cookie, undefined]) {
    const walled = await get(profileUrl(), cookie);
    assert.equal(walled.status, 302);
    assert.equal(walled.headers.get('location'), `/i/flow/login?redirect_after_login=${encodeURIComponent(page)}`);
  }
  const flow = await (await get(`${piece.info.url}/i/flow/login?redirect_after_login=${encodeURIComponent(page)}`)).text();
  assert.match(flow, /<title>Log in to X<\/title>/);
  assert.match(flow, /Sign in to X/);
  assert.match(flow, /autocomplete="username"/);
  assert.match(flow, new RegExp(`name="redirect_after_login" value="${page}"`));
  // Plain pages need no session.
  assert.equal((await get(`${piece.info.url}/tos`)).status, 200);

  const again = await signIn('session_tester', page);
  assert.equal(again.location, page);
  assert.match(await (await get(profileUrl(), again.cookie)).text(), /data-testid="AppTabBar_Profile_Link"/);
  // Sessions are per account: the other account's earlier one is still ended.
  assert.equal((await get(profileUrl(), before.cookie)).status, 302);
  // Back to normal, the earlier session is honoured again.
  command({ mode: 'session', state: 'normal' });
  assert.match(await (await get(profileUrl(), before.cookie)).text(), /data-testid="AppTabBar_Profile_Link"/);
});

test('a lock sends every page to the account-access check until it is passed', async () => {
  command({ mode: 'session', state: 'locked' });
  const locked = await get(profileUrl());
  assert.equal(locked.status, 302);
  assert.equal(locked.headers.get('location'), '/account/access');
  const check = await (await get(`${piece.info.url}/account/access`)).text();
  assert.match(check, /Your account has been locked/);

  const passed = await fetch(`${piece.info.url}/account/access`, { method: 'POST', body: '', redirect: 'manual' });
  assert.equal(passed.status, 302);
  assert.equal((await get(profileUrl())).status, 200);
  // Without a lock the check page leads home.
  assert.equal((await get(`${piece.info.url}/account/access`)).headers.get('location'), '/home');
});

test('a sign-in lifts a lock', async () => {
  command({ mode: 'session', state: 'locked' });
  const { cookie } = await signIn('session_tester');
  assert.equal((await get(profileUrl(), cookie)).status, 200);
  assert.equal((await get(profileUrl())).status, 200);
});

test('a rate limit answers the error view for its count of pages, the API unaffected', async () => {
  assert.throws(() => command({ mode: 'session', state: 'locked', count: 2 }), /"count"/);
  assert.throws(() => command({ mode: 'session', state: 'asleep' }), /"state"/);
  command({ mode: 'session', state: 'rate_limited', count: 2 });
  for (let i = 0; i < 2; i++) {
    const limited = await get(profileUrl());
    assert.equal(limited.status, 200);
    const text = await limited.text();
    assert.match(text, /Something went wrong\. Try reloading\./);
    assert.match(text, /Rate limit exceeded\./);
    assert.doesNotMatch(text, /cellInnerDiv/);
  }
  assert.match(await (await get(profileUrl())).text(), /tpl-timeline/);

  command({ mode: 'session', state: 'rate_limited' });
  const api = await fetch(`${piece.info.url}/oauth/request_token`, { method: 'POST' });
  assert.equal(api.status, 401);
  assert.match(await (await get(profileUrl())).text(), /Rate limit exceeded/);
  command({ mode: 'clear' });
  assert.match(await (await get(profileUrl())).text(), /tpl-timeline/);
});
