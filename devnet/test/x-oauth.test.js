// The devnet's X API against a reference signer written here from the
// client's signing rules (encodeURIComponent is exactly the client's
// encoding: it leaves ! * ' ( ) alone, unlike RFC 5849).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHmac } from 'node:crypto';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { start } from '../src/pieces/x/index.js';

const clientEncode = (s) => encodeURIComponent(s);
const rfcEncode = (s) => encodeURIComponent(s).replace(/[!*'()]/g, (c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`);

/** The client's OAuth parameter map, in its insertion order. */
function oauthParams(consumerKey, { token = '', verifier = '', callback = '', nowMs = Date.now() } = {}) {
  const params = [
    ['oauth_consumer_key', consumerKey],
    ['oauth_token', token],
    ['oauth_signature_method', 'HMAC-SHA1'],
    ['oauth_timestamp', String(Math.floor(nowMs / 1000))],
    ['oauth_nonce', String(nowMs)],
    ['oauth_version', '1.0'],
  ];
  if (callback) params.push(['oauth_callback', callback]);
  if (verifier) params.push(['oauth_verifier', verifier]);
  return params;
}

function sign(method, url, params, consumerSecret, tokenSecret, { encode = clientEncode, lastWins = true, withQuery = true } = {}) {
  const u = new URL(url);
  const pairs = [...params, ...(withQuery ? [...u.searchParams] : [])].map(([k, v]) => [encode(k), encode(v)]);
  let entries;
  if (lastWins) entries = [...new Map(pairs)];
  else entries = pairs;
  entries.sort(([a, x], [b, y]) => (a < b ? -1 : a > b ? 1 : x < y ? -1 : x > y ? 1 : 0));
  const text = entries.map(([k, v]) => `${k}=${v}`).join('&');
  const base = `${method}&${encode(`${u.protocol}//${u.host}${u.pathname}`)}&${encode(text)}`;
  return createHmac('sha1', `${encode(consumerSecret)}&${encode(tokenSecret)}`).update(base).digest('base64');
}

function authorization(params, signature) {
  return `OAuth ${[...params, ['oauth_signature', signature]].map(([k, v]) => `${k}="${clientEncode(v)}"`).join(', ')}`;
}

function parseForm(text) {
  return Object.fromEntries(new URLSearchParams(text));
}

let piece;
let key;
let secret;
const logs = [];
const faults = new Map();
const stateDir = fs.mkdtempSync(path.join(os.tmpdir(), 'devnet-x-oauth-'));
const CALLBACK = 'norvanenetwork://nodeapp';

before(async () => {
  const ctx = {
    host: '127.0.0.1',
    stateDir,
    log: (...a) => logs.push(a.join(' ')),
    registerFault: (name, handler, options) => faults.set(name, { handler, ...options }),
  };
  piece = await start(ctx, { DEVNET_X_PORT: '0' });
  key = piece.info.secrets.NORVANE_TWITTER_CONSUMER_KEY;
  secret = piece.info.secrets.NORVANE_TWITTER_CONSUMER_SECRET;
});
after(async () => {
  await piece?.stop();
  fs.rmSync(stateDir, { recursive: true, force: true });
});

async function post(url, params, tokenSecret, options) {
  return fetch(url, { method: 'POST', headers: { authorization: authorization(params, sign('POST', url, params, secret, tokenSecret, options)) } });
}

async function requestToken() {
  const url = `${piece.info.url}/oauth/request_token`;
  const res = await post(url, oauthParams(key, { callback: CALLBACK }), '');
  assert.equal(res.status, 200);
  assert.doesNotMatch(res.headers.get('content-type'), /json/);
  return parseForm(await res.text());
}

/** The user's part: the authorisation page and its button; gives the callback address and the session cookie. */
async function approve(token, { choice = 'allow', screenName = 'devnet_tester' } = {}) {
  const page = await fetch(`${piece.info.url}/oauth/authorize?oauth_token=${token}`);
  assert.equal(page.status, 200);
  const html = await page.text();
  const formTag = /name="authenticity_token" value="([^"]+)"/.exec(html)[1];
  assert.match(html, /id="allow"/);
  const res = await fetch(`${piece.info.url}/oauth/authorize`, {
    method: 'POST',
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams({ authenticity_token: formTag, oauth_token: token, screen_name: screenName, [choice]: '1' }),
  });
  assert.equal(res.status, 200);
  const refresh = /<meta http-equiv="refresh" content="0;url=([^"]+)">/.exec(await res.text());
  return { callback: refresh[1].replaceAll('&amp;', '&'), cookie: res.headers.get('set-cookie') };
}

async function accessToken(token, verifier, tokenSecret = '') {
  return post(`${piece.info.url}/oauth/access_token`, oauthParams(key, { token, verifier }), tokenSecret);
}

function profileRequest(access, { query = 'include_email=true', ...options } = {}) {
  const url = `${piece.info.url}/1.1/account/verify_credentials.json${query ? `?${query}` : ''}`;
  const params = oauthParams(key, { token: access.oauth_token });
  return fetch(url, { headers: { authorization: authorization(params, sign('GET', url, params, secret, access.oauth_token_secret, options)) } });
}

async function linkedAccount(screenName = 'devnet_tester') {
  const request = await requestToken();
  const { callback } = await approve(request.oauth_token, { screenName });
  const verifier = new URL(callback).searchParams.get('oauth_verifier');
  const res = await accessToken(request.oauth_token, verifier);
  assert.equal(res.status, 200);
  return parseForm(await res.text());
}

test('consumer credentials are deterministic alphanumerics of 25 and 50 characters', async () => {
  assert.match(key, /^[A-Za-z0-9]{25}$/);
  assert.match(secret, /^[A-Za-z0-9]{50}$/);
  const other = await start({ host: '127.0.0.1', stateDir, log: () => {} }, { DEVNET_X_PORT: '0' });
  assert.deepEqual(other.info.secrets, piece.info.secrets);
  await other.stop();
  await assert.rejects(start({ host: '127.0.0.1', stateDir, log: () => {} }, { DEVNET_X_PORT: '0', DEVNET_X_CONSUMER_SECRET: 'short' }), /50 letters/);
});

test('the three-legged flow links an account and its profile reads back', async () => {
  const request = await requestToken();
  assert.equal(request.oauth_callback_confirmed, 'true');
  assert.match(request.oauth_token, /^[A-Za-z0-9]+$/);

  const { callback, cookie } = await approve(request.oauth_token);
  assert.ok(callback.startsWith(`${CALLBACK}?oauth_token=${request.oauth_token}&oauth_verifier=`), callback);
  assert.match(cookie, /^auth_token=[^;]+; Path=\/;.*HttpOnly/);
  const verifier = new URL(callback).searchParams.get('oauth_verifier');

  const res = await accessToken(request.oauth_token, verifier);
  assert.equal(res.status, 200);
  const access = parseForm(await res.text());
  assert.equal(access.screen_name, 'devnet_tester');
  assert.match(access.user_id, /^\d{19}$/);
  assert.ok(BigInt(access.user_id) > 2n ** 53n && BigInt(access.user_id) < 2n ** 63n);

  const profile = await profileRequest(access);
  assert.equal(profile.status, 200);
  const raw = await profile.text();
  const body = JSON.parse(raw);
  assert.equal(typeof body.name, 'string');
  assert.ok(body.name.length > 0);
  assert.match(body.profile_image_url_https, /^http:\/\/127\.0\.0\.1:\d+\/(profile_images|sticky)\//);
  assert.equal(body.screen_name, 'devnet_tester');
  assert.equal(body.id_str, access.user_id);
  assert.ok(raw.includes(`"id":${access.user_id},`), 'the numeric id keeps all its digits');
  assert.equal(body.email, 'devnet_tester@devnet.invalid');

  // The request token is used up.
  assert.equal((await accessToken(request.oauth_token, verifier)).status, 401);

  // Later X pages see the signed-in user.
  const sessionCookie = cookie.split(';')[0];
  const page = await (await fetch(piece.info.tasks[1].url, { headers: { cookie: sessionCookie } })).text();
  assert.match(page, /data-testid="AppTabBar_Profile_Link"[^>]*>@devnet_tester</);
  const anonymous = await (await fetch(piece.info.tasks[1].url)).text();
  assert.match(anonymous, /data-testid="loginButton"/);
  // A second authorisation in the same browser uses the signed-in account.
  const again = await requestToken();
  const form = await (await fetch(`${piece.info.url}/oauth/authorize?oauth_token=${again.oauth_token}`, { headers: { cookie: sessionCookie } })).text();
  assert.match(form, /Signed in as <strong>@devnet_tester<\/strong>/);
});

test("the client's deviations from RFC 5849 are what the server checks", async () => {
  const access = await linkedAccount();
  // ! * ' ( ) stay unencoded in the client's base string.
  const query = `include_email=true&q=${encodeURIComponent("it's (really) ok!*")}`;
  assert.equal((await profileRequest(access, { query })).status, 200);
  assert.equal((await profileRequest(access, { query, encode: rfcEncode })).status, 401);
  // A name met twice keeps its last value.
  const twice = 'include_email=true&x=1&x=2';
  assert.equal((await profileRequest(access, { query: twice })).status, 200);
  assert.equal((await profileRequest(access, { query: twice, lastWins: false })).status, 401);
  // The query belongs in the base string.
  assert.equal((await profileRequest(access, { withQuery: false })).status, 401);

  // The access-token step is signed with an empty token secret, not the request token's.
  const request = await requestToken();
  const { callback } = await approve(request.oauth_token);
  const verifier = new URL(callback).searchParams.get('oauth_verifier');
  assert.equal((await accessToken(request.oauth_token, verifier, request.oauth_token_secret)).status, 401);
  assert.equal((await accessToken(request.oauth_token, verifier, '')).status, 200);
});

test('wrong signatures and bad requests are refused with 401', async () => {
  const access = await linkedAccount();
  const url = `${piece.info.url}/oauth/request_token`;
  const good = () => oauthParams(key, { callback: CALLBACK, nowMs: Date.now() + Math.floor(Math.random() * 1000) });
  const cases = [
    ['wrong consumer secret', () => fetch(url, { method: 'POST', headers: { authorization: authorization(good(), sign('POST', url, good(), 'x'.repeat(50), '')) } })],
    ['unknown consumer key', () => post(url, oauthParams('A'.repeat(25), { callback: CALLBACK }), '')],
    [
      'parameter changed after signing',
      () => {
        const params = good();
        const signature = sign('POST', url, params, secret, '');
        params[params.length - 1][1] = 'norvanenetwork://other';
        return fetch(url, { method: 'POST', headers: { authorization: authorization(params, signature) } });
      },
    ],
    ['stale timestamp', () => post(url, oauthParams(key, { callback: CALLBACK, nowMs: Date.now() - 3_600_000 }), '')],
    ['no Authorization header', () => fetch(url, { method: 'POST' })],
    ['malformed Authorization header', () => fetch(url, { method: 'POST', headers: { authorization: 'OAuth oauth_consumer_key=unquoted' } })],
    ['wrong access-token secret', () => profileRequest({ ...access, oauth_token_secret: 'wrong' })],
    ['unknown access token', () => profileRequest({ oauth_token: '1234-abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN', oauth_token_secret: '' })],
    ['unknown request token', () => accessToken('nosuchtoken', 'verifier')],
  ];
  for (const [name, send] of cases) {
    const res = await send();
    assert.equal(res.status, 401, name);
    assert.ok(Array.isArray((await res.json()).errors), name);
  }
  // A replayed request (same nonce and timestamp) is refused.
  const params = good();
  const header = authorization(params, sign('POST', url, params, secret, ''));
  assert.equal((await fetch(url, { method: 'POST', headers: { authorization: header } })).status, 200);
  assert.equal((await fetch(url, { method: 'POST', headers: { authorization: header } })).status, 401);
  // No secret reaches the log.
  for (const line of logs) {
    for (const s of [secret, access.oauth_token_secret, access.oauth_token]) assert.ok(!line.includes(s), line);
  }
});

test('an unregistered callback is refused and a denied authorisation leaves no way to a token', async () => {
  const url = `${piece.info.url}/oauth/request_token`;
  assert.equal((await post(url, oauthParams(key, { callback: 'https://evil.example/cb' }), '')).status, 403);

  const request = await requestToken();
  const { callback } = await approve(request.oauth_token, { choice: 'cancel' });
  assert.equal(callback, `${CALLBACK}?denied=${request.oauth_token}`);
  // The client still runs the access-token step, with an empty verifier.
  assert.equal((await accessToken(request.oauth_token, '')).status, 401);
  // An authorisation form without its tag is refused.
  const other = await requestToken();
  const res = await fetch(`${piece.info.url}/oauth/authorize`, {
    method: 'POST',
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams({ oauth_token: other.oauth_token, screen_name: 'x', allow: '1' }),
  });
  assert.equal(res.status, 403);
});

test('the fault switch makes the API answer errors', async () => {
  const fault = faults.get('x');
  assert.throws(() => fault.handler({ status: 200 }), (e) => e.status === 400);
  fault.handler({ status: 429, count: 1 });
  const url = `${piece.info.url}/oauth/request_token`;
  assert.equal((await post(url, oauthParams(key, { callback: CALLBACK }), '')).status, 429);
  assert.equal((await post(url, oauthParams(key, { callback: CALLBACK, nowMs: Date.now() + 1 }), '')).status, 200);
  fault.handler({ status: 503, scope: 'pages', count: null });
  assert.equal((await fetch(piece.info.tasks[1].url)).status, 503);
  assert.equal((await fetch(piece.info.tasks[1].url)).status, 503);
  await fault.reset();
  assert.equal((await fetch(piece.info.tasks[1].url)).status, 200);

  // One endpoint singled out: the others answer.
  fault.handler({ status: 500, scope: 'access_token', count: null });
  assert.equal((await post(url, oauthParams(key, { callback: CALLBACK, nowMs: Date.now() + 2 }), '')).status, 200);
  assert.equal((await post(`${piece.info.url}/oauth/access_token`, '', '')).status, 500);
  assert.equal((await fetch(`${piece.info.url}/1.1/account/verify_credentials.json`)).status, 401, 'the profile endpoint is not affected');
  fault.handler({ status: 503, scope: 'profile' });
  assert.equal((await fetch(`${piece.info.url}/1.1/account/verify_credentials.json`)).status, 503);
  assert.throws(() => fault.handler({ status: 500, scope: 'timeline' }), /"scope" must be one of/);

  // A slow page is late, then answers in full.
  fault.handler({ mode: 'slow', delayMs: 300 });
  const t0 = Date.now();
  assert.equal((await fetch(piece.info.tasks[1].url)).status, 200);
  assert.ok(Date.now() - t0 >= 280, 'held back');
  assert.throws(() => fault.handler({ mode: 'slow', delayMs: 0 }), /"delayMs"/);
  await fault.reset();
});

test('with sign-in required, pages show a wall to visitors without a session', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'devnet-x-wall-'));
  const walled = await start({ host: '127.0.0.1', stateDir: dir, log: () => {} }, { DEVNET_X_PORT: '0', DEVNET_X_REQUIRE_SESSION: '1' });
  try {
    const url = walled.info.tasks[2].url;
    const visitor = await (await fetch(url)).text();
    assert.match(visitor, /Sign in to X/);
    assert.doesNotMatch(visitor, /data-testid="UserCell"/);
    const login = await fetch(`${walled.info.url}/i/flow/login`, {
      method: 'POST',
      headers: { 'content-type': 'application/x-www-form-urlencoded' },
      body: 'screen_name=wall_tester',
      redirect: 'manual',
    });
    assert.equal(login.status, 302);
    const cookie = login.headers.get('set-cookie').split(';')[0];
    assert.match(await (await fetch(url, { headers: { cookie } })).text(), /data-testid="UserCell"/);
    // A forged session cookie is not a session.
    assert.match(await (await fetch(url, { headers: { cookie: cookie.replace(/.$/, (c) => (c === 'A' ? 'B' : 'A')) } })).text(), /Sign in to X/);
  } finally {
    await walled.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('stop releases the port', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'devnet-x-stop-'));
  const p = await start({ host: '127.0.0.1', stateDir: dir, log: () => {} }, { DEVNET_X_PORT: '0' });
  // A kept-alive connection must not hold the server open.
  await fetch(p.info.url + '/tos');
  await p.stop();
  await assert.rejects(
    new Promise((resolve, reject) => net.connect(p.info.port, '127.0.0.1').on('connect', resolve).on('error', reject)),
    /ECONNREFUSED/,
  );
  const again = await start({ host: '127.0.0.1', stateDir: dir, log: () => {} }, { DEVNET_X_PORT: String(p.info.port) });
  await again.stop();
  fs.rmSync(dir, { recursive: true, force: true });
});

test('mutated Authorization headers and queries are rejected cleanly (fuzz)', async () => {
  const { parseAuthorizationHeader, parseQuery, OAuthFormatError } = await import('../src/pieces/x/oauth_signature.js');
  let x = 0x2545f491;
  const rand = (n) => {
    x ^= x << 13;
    x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5;
    x >>>= 0;
    return x % n;
  };
  const alphabet = ['"', ',', ' ', '=', '%', '%Z', '%E2%82', '\u0000', 'é', 'OAuth ', 'a', '\\', '\n', '%C3%A9'];
  const seeds = [
    authorization(oauthParams(key, { callback: CALLBACK }), 'c2lnbmF0dXJl'),
    authorization(oauthParams(key, { token: 'tok', verifier: 'ver' }), 'abc%2B%3D'),
    'include_email=true&q=%E2%82%AC&x=1&x=2',
  ];
  let accepted = 0;
  for (let i = 0; i < 20000; i++) {
    const chars = [...seeds[rand(seeds.length)]];
    for (let r = 1 + rand(4); r > 0; r--) {
      const at = rand(chars.length + 1);
      const op = rand(3);
      if (op === 0) chars.splice(at, 1);
      else if (op === 1) chars.splice(at, 0, alphabet[rand(alphabet.length)]);
      else chars.length = at;
    }
    const input = chars.join('');
    for (const parse of [parseAuthorizationHeader, parseQuery]) {
      try {
        parse(input);
        accepted++;
      } catch (e) {
        assert.ok(e instanceof OAuthFormatError, `${parse.name}(${JSON.stringify(input)}) threw ${e}`);
      }
    }
  }
  assert.ok(accepted > 0);
  // Through the server: malformed or mangled headers end in 401, never in a server error.
  for (let i = 0; i < 200; i++) {
    const chars = [...seeds[0]];
    chars.splice(rand(chars.length), 1 + rand(3), alphabet[rand(alphabet.length)].replace(/[\u0000\n]/, ''));
    const res = await fetch(`${piece.info.url}/oauth/request_token`, { method: 'POST', headers: { authorization: chars.join('').replace(/[^\x20-\x7e]/g, '') } });
    assert.equal(res.status, 401);
  }
});
