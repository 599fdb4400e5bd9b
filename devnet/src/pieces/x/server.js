// The devnet's X: the OAuth 1.0a endpoints and account resource of the API,
// the app authorisation pages, and the generated site the client scrapes.
import http from 'node:http';
import { OAuthFormatError, hmacSha1Base64, parseAuthorizationHeader, parseQuery, percentEncode, sameSignature, signatureBaseString, signingKey } from './oauth_signature.js';
import { authorizePage, loginPage, messagePage, pinPage, redirectPage } from './authorize_page.js';
import { followListModel, plainPageModel, postPageModel, profileModel } from './pages/models.js';
import { renderFollowList, renderHome, renderNotFound, renderPlainPage, renderPostPage, renderProfile } from './pages/render.js';
import { DELAY_WINDOWS, pageDelays } from './pages/delays.js';
import { routeOf } from './pages/routes.js';
import { isAccountHandle } from './pages/world.js';
import { ACCOUNT_ACCESS_PATH, LOGIN_FLOW_PATH, XSessionState, afterLoginPath } from './session_state.js';
import { lockedPage, rateLimitedView } from './account_pages.js';
import { ServedPages } from './served_pages.js';

const SESSION_COOKIE = 'auth_token';
const SESSION_MAX_AGE_S = 30 * 24 * 3600;
const MAX_FORM_BYTES = 16 * 1024;
const MEDIA_PREFIXES = ['/profile_images/', '/media/', '/sticky/', '/amplify_video_thumb/'];
// A 1×1 grey PNG for every avatar and photo of the site.
const PIXEL = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mN8/5+hHgAHggJ/PchI7wAAAABJRU5ErkJggg==',
  'base64',
);
const API_ERRORS = {
  400: [214, 'Bad request.'],
  401: [32, 'Could not authenticate you.'],
  403: [200, 'Forbidden.'],
  404: [34, 'Sorry, that page does not exist.'],
  429: [88, 'Rate limit exceeded.'],
  500: [131, 'Internal error.'],
  503: [130, 'Over capacity.'],
};

class ApiError extends Error {
  constructor(status, code, message, reason = message) {
    super(message);
    this.status = status;
    this.code = code;
    this.reason = reason;
  }
}

// The API endpoints a fault can single out.
export const API_ENDPOINTS = {
  '/oauth/request_token': 'request_token',
  '/oauth/access_token': 'access_token',
  '/1.1/account/verify_credentials.json': 'profile',
};
const SCOPES = ['api', 'pages', 'all', ...Object.values(API_ENDPOINTS)];
const MAX_DELAY_MS = 60_000;

/** Errors and slow answers the fault switch makes the X API or pages give. */
export class XFaults {
  constructor() {
    this.reset();
  }

  reset() {
    this.rule = null;
    this.slow = null;
  }

  command(body) {
    const bad = (message) => Object.assign(new Error(message), { status: 400 });
    if (!body || typeof body !== 'object') throw bad('expected a JSON object');
    if (body.mode === 'clear') {
      this.reset();
      return { active: null };
    }
    const scope = body.scope ?? (body.mode === 'slow' ? 'pages' : 'api');
    if (!SCOPES.includes(scope)) throw bad(`"scope" must be one of ${SCOPES.join(', ')}`);
    const count = body.count === undefined ? 1 : body.count;
    if (count !== null && (!Number.isInteger(count) || count < 1)) throw bad('"count" must be a positive integer or null');
    if (body.mode === 'slow') {
      const delayMs = body.delayMs;
      if (!Number.isInteger(delayMs) || delayMs < 1 || delayMs > MAX_DELAY_MS) throw bad(`"delayMs" must be 1 to ${MAX_DELAY_MS}`);
      this.slow = { delayMs, scope, remaining: count };
      return { slow: { delayMs, scope, count } };
    }
    const status = body.status;
    if (!Number.isInteger(status) || status < 400 || status > 599) throw bad('"status" must be an HTTP error status (400 to 599)');
    this.rule = { status, scope, remaining: count };
    return { active: { status, scope, count } };
  }

  static applies(rule, scopes) {
    return rule && (rule.scope === 'all' || scopes.includes(rule.scope));
  }

  static countDown(rule) {
    return rule.remaining !== null && --rule.remaining <= 0;
  }

  /** The status to answer with for a request in these scopes (its kind, and its endpoint), if a fault applies. */
  take(...scopes) {
    const rule = this.rule;
    if (!XFaults.applies(rule, scopes)) return null;
    if (XFaults.countDown(rule)) this.rule = null;
    return rule.status;
  }

  /** How long to hold back the answer to a request in these scopes (0: not at all). */
  takeDelay(...scopes) {
    const slow = this.slow;
    if (!XFaults.applies(slow, scopes)) return 0;
    if (XFaults.countDown(slow)) this.slow = null;
    return slow.delayMs;
  }
}

function cookies(req) {
  const out = {};
  for (const part of (req.headers.cookie ?? '').split(';')) {
    const at = part.indexOf('=');
    if (at > 0) out[part.slice(0, at).trim()] = part.slice(at + 1).trim();
  }
  return out;
}

function readForm(req) {
  return new Promise((resolve, reject) => {
    let size = 0;
    const chunks = [];
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > MAX_FORM_BYTES) {
        reject(new ApiError(413, 0, 'form too large'));
        req.destroy();
      } else chunks.push(chunk);
    });
    req.on('end', () => resolve(new URLSearchParams(Buffer.concat(chunks).toString('utf8'))));
    req.on('error', reject);
  });
}

function send(res, status, type, body, headers = {}) {
  res.writeHead(status, {
    'content-type': type,
    'cache-control': 'no-store',
    'x-content-type-options': 'nosniff',
    ...headers,
  });
  res.end(body);
}

const HTML = 'text/html; charset=utf-8';

export class XServer {
  /**
   * @param {object} o
   * @param {string} o.seed seed of the generated site
   * @param {{consumerKey: string, consumerSecret: string}} o.credentials the client's X application
   * @param {import('./tokens.js').OAuthTokens} o.tokens
   * @param {import('./users.js').Users} o.users
   * @param {string} o.callbackUrl the callback address registered for the application
   * @param {boolean} [o.delayedPages] timelines, hidden replies and further cells appear after each page's seeded delays
   */
  constructor({ seed, credentials, tokens, users, callbackUrl, appName, defaultHandle, requireSession, delayedPages = false, featured, log, timestampWindowS = 300, now = () => Date.now() }) {
    Object.assign(this, { seed, credentials, tokens, users, callbackUrl, appName, defaultHandle, requireSession, delayedPages, featured, timestampWindowS, now });
    this.log = log ?? (() => {});
    this.faults = new XFaults();
    this.session = new XSessionState();
    this.served = new ServedPages();
    this.nonces = new Map();
    this.baseUrl = null;
    this.server = http.createServer((req, res) => {
      this.handle(req, res).catch((e) => {
        this.log(`internal error on ${req.method} ${req.url.split('?')[0]}: ${e.message}`);
        if (!res.headersSent) send(res, 500, 'application/json', JSON.stringify({ errors: [{ code: 131, message: 'Internal error.' }] }));
        else res.destroy();
      });
    });
    // Idle connections stay open longer than browsers and HTTP clients keep them, so a reused connection is not closed under them.
    this.server.keepAliveTimeout = 65_000;
  }

  listen(port, host) {
    return new Promise((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(port, host, () => {
        this.server.off('error', reject);
        const actual = this.server.address().port;
        this.baseUrl = `http://${host}:${actual}`;
        resolve(actual);
      });
    });
  }

  close() {
    return new Promise((resolve) => {
      this.server.close(() => resolve());
      this.server.closeAllConnections();
    });
  }

  viewer(req) {
    const cookie = cookies(req)[SESSION_COOKIE];
    const userId = this.tokens.sessionUser(cookie);
    return userId && this.session.honours(cookie) ? this.users.byUserId(userId) : null;
  }

  /** The Set-Cookie value of a new session of the account; X's session states learn of it. */
  beginSession(account) {
    const value = this.tokens.sessionCookie(account.userId);
    this.session.signedIn(value);
    return `${SESSION_COOKIE}=${value}; Path=/; Max-Age=${SESSION_MAX_AGE_S}; HttpOnly; SameSite=Lax`;
  }

  async handle(req, res) {
    const [pathname, rawQuery = ''] = req.url.split(/\?(.*)/s);
    const isApi = pathname.startsWith('/oauth/') || pathname.startsWith('/1.1/');
    const served = this.served.answer(pathname);
    if (served) return send(res, served.status, HTML, served.html, served.location === undefined ? {} : { location: served.location });
    if (this.serveMedia(req, res, pathname)) return;
    const scopes = [isApi ? 'api' : 'pages', API_ENDPOINTS[pathname]].filter(Boolean);
    const delayMs = this.faults.takeDelay(...scopes);
    if (delayMs) await new Promise((resolve) => setTimeout(resolve, delayMs));
    const faultStatus = this.faults.take(...scopes);
    if (faultStatus) {
      const [code, message] = API_ERRORS[faultStatus] ?? [0, 'Error.'];
      if (isApi) return this.apiError(res, new ApiError(faultStatus, code, message));
      return send(res, faultStatus, HTML, messagePage('Something went wrong', message));
    }
    try {
      if (isApi) return await this.handleApi(req, res, pathname, rawQuery);
      return await this.handlePage(req, res, pathname);
    } catch (e) {
      if (e instanceof ApiError) {
        if (e.status === 401) this.log(`401 ${req.method} ${pathname}: ${e.reason}`);
        return isApi ? this.apiError(res, e) : send(res, e.status, HTML, messagePage('Something went wrong', e.message));
      }
      throw e;
    }
  }

  apiError(res, e) {
    const headers = e.status === 401 ? { 'www-authenticate': `OAuth realm="${this.baseUrl}"` } : {};
    send(res, e.status, 'application/json; charset=utf-8', JSON.stringify({ errors: [{ code: e.code, message: e.message }] }), headers);
  }

  async handleApi(req, res, pathname, rawQuery) {
    const route = `${req.method} ${pathname}`;
    switch (route) {
      case 'POST /oauth/request_token':
        return this.requestToken(req, res, pathname, rawQuery);
      case 'GET /oauth/authorize':
      case 'GET /oauth/authenticate':
        return this.authorizeForm(req, res, rawQuery);
      case 'POST /oauth/authorize':
        return this.authorizeDecision(req, res);
      case 'POST /oauth/access_token':
        return this.accessToken(req, res, pathname, rawQuery);
      case 'GET /1.1/account/verify_credentials.json':
        return this.verifyCredentials(req, res, pathname, rawQuery);
      default:
        throw new ApiError(404, ...API_ERRORS[404]);
    }
  }

  /**
   * Checks a request's OAuth signature the way the client computes it.
   * `tokenSecretFor(token)` gives the secret that signs with that token, or null for an unknown token.
   */
  verify(req, pathname, rawQuery, tokenSecretFor) {
    const unauthorized = (reason) => new ApiError(401, 32, 'Could not authenticate you.', reason);
    let entries;
    try {
      entries = parseAuthorizationHeader(req.headers.authorization);
    } catch (e) {
      if (e instanceof OAuthFormatError) throw unauthorized(e.message);
      throw e;
    }
    const params = Object.fromEntries(entries);
    for (const name of ['oauth_consumer_key', 'oauth_signature_method', 'oauth_timestamp', 'oauth_nonce', 'oauth_signature']) {
      if (!params[name]) throw unauthorized(`missing ${name}`);
    }
    if (params.oauth_consumer_key !== this.credentials.consumerKey) throw unauthorized('unknown consumer key');
    if (params.oauth_signature_method !== 'HMAC-SHA1') throw unauthorized('unsupported signature method');
    if (params.oauth_version !== undefined && params.oauth_version !== '1.0') throw unauthorized('unsupported OAuth version');
    if (!/^\d{1,12}$/.test(params.oauth_timestamp)) throw unauthorized('bad timestamp');
    const skew = Math.abs(this.now() / 1000 - Number(params.oauth_timestamp));
    if (skew > this.timestampWindowS) throw new ApiError(401, 135, 'Timestamp out of bounds.', 'timestamp out of bounds');
    const token = params.oauth_token ?? '';
    const tokenSecret = tokenSecretFor(token);
    if (tokenSecret === null) throw new ApiError(401, 89, 'Invalid or expired token.', 'unknown or expired token');
    const host = (req.headers.host ?? '').toLowerCase().replace(/:80$/, '');
    if (!host) throw unauthorized('no Host header');
    const signed = entries.filter(([key]) => key !== 'oauth_signature' && key !== 'realm');
    let query;
    try {
      query = parseQuery(rawQuery);
    } catch {
      throw unauthorized('bad query encoding');
    }
    const base = signatureBaseString(req.method, `http://${host}${pathname}`, signed, query);
    const expected = hmacSha1Base64(signingKey(this.credentials.consumerSecret, tokenSecret), base);
    if (!sameSignature(params.oauth_signature, expected)) throw unauthorized('signature mismatch');
    this.rememberNonce(`${token}|${params.oauth_timestamp}|${params.oauth_nonce}`, unauthorized);
    return { params, query };
  }

  rememberNonce(key, unauthorized) {
    const now = this.now();
    if (this.nonces.size > 50_000) {
      for (const [k, expiresAt] of this.nonces) if (expiresAt <= now) this.nonces.delete(k);
    }
    const seen = this.nonces.get(key);
    if (seen && seen > now) throw unauthorized('nonce already used');
    this.nonces.set(key, now + 2 * this.timestampWindowS * 1000);
  }

  requestToken(req, res, pathname, rawQuery) {
    // The client sends "oauth_token" empty in this step; a token here is an error.
    const { params } = this.verify(req, pathname, rawQuery, (token) => (token === '' ? '' : null));
    const callback = params.oauth_callback;
    if (callback !== this.callbackUrl && callback !== 'oob') {
      throw new ApiError(403, 415, 'Callback URL not approved for this client application.');
    }
    const { token, secret } = this.tokens.issueRequestToken(callback);
    send(res, 200, HTML, `oauth_token=${percentEncode(token)}&oauth_token_secret=${percentEncode(secret)}&oauth_callback_confirmed=true`);
  }

  authorizeForm(req, res, rawQuery) {
    const token = new URLSearchParams(rawQuery).get('oauth_token') ?? '';
    if (!this.tokens.requestToken(token)) {
      return send(res, 400, HTML, messagePage('Whoa there!', 'The request token for this page is invalid. It may have already been used, or expired because it is too old.'));
    }
    const html = authorizePage({
      appName: this.appName,
      requestToken: token,
      formTag: this.tokens.formTag(token),
      viewer: this.viewer(req),
      defaultHandle: this.defaultHandle,
    });
    send(res, 200, HTML, html);
  }

  async authorizeDecision(req, res) {
    const form = await readForm(req);
    const token = form.get('oauth_token') ?? '';
    const entry = this.tokens.requestToken(token);
    if (!entry) return send(res, 400, HTML, messagePage('Whoa there!', 'The request token for this page is invalid.'));
    if (!this.tokens.checkFormTag(token, form.get('authenticity_token'))) {
      return send(res, 403, HTML, messagePage('Whoa there!', 'This form was not served by this site.'));
    }
    const separator = entry.callback.includes('?') ? '&' : '?';
    if (form.has('cancel')) {
      this.tokens.deny(token);
      if (entry.callback === 'oob') return send(res, 200, HTML, messagePage('Not authorized', 'You did not authorize the application.'));
      return send(res, 200, HTML, redirectPage(`${entry.callback}${separator}denied=${encodeURIComponent(token)}`, 'You did not authorize the application. Redirecting you back to the application.'));
    }
    const handle = this.viewer(req)?.handle ?? form.get('screen_name') ?? '';
    if (!isAccountHandle(handle)) return send(res, 400, HTML, messagePage('Whoa there!', 'That username is not valid.'));
    const account = this.users.signIn(handle);
    const verifier = this.tokens.approve(token, account.userId);
    const cookie = this.beginSession(account);
    if (entry.callback === 'oob') return send(res, 200, HTML, pinPage(verifier), { 'set-cookie': cookie });
    const target = `${entry.callback}${separator}oauth_token=${encodeURIComponent(token)}&oauth_verifier=${encodeURIComponent(verifier)}`;
    send(res, 200, HTML, redirectPage(target, 'Redirecting you back to the application. This may take a few moments.'), { 'set-cookie': cookie });
  }

  accessToken(req, res, pathname, rawQuery) {
    // The client signs this step with the request token and an empty token secret.
    const { params } = this.verify(req, pathname, rawQuery, (token) => (this.tokens.requestToken(token) ? '' : null));
    const userId = this.tokens.redeem(params.oauth_token, params.oauth_verifier ?? '');
    const account = userId && this.users.byUserId(userId);
    if (!account) throw new ApiError(401, 32, 'Error processing your OAuth request: Invalid oauth_verifier parameter', 'missing or wrong verifier');
    const access = this.tokens.issueAccessToken(account.userId);
    send(
      res,
      200,
      HTML,
      `oauth_token=${percentEncode(access.token)}&oauth_token_secret=${percentEncode(access.secret)}` +
        `&user_id=${account.userId}&screen_name=${percentEncode(account.handle)}`,
    );
  }

  verifyCredentials(req, res, pathname, rawQuery) {
    const { params, query } = this.verify(req, pathname, rawQuery, (token) => {
      const userId = this.tokens.accessTokenUser(token);
      return userId && this.users.byUserId(userId) ? this.tokens.accessTokenSecret(token) : null;
    });
    const account = this.users.byUserId(this.tokens.accessTokenUser(params.oauth_token));
    const includeEmail = query.some(([k, v]) => k === 'include_email' && v === 'true');
    send(res, 200, 'application/json; charset=utf-8', this.profileJson(account, includeEmail));
  }

  profileJson(account, includeEmail) {
    const avatar = account.avatarPath;
    const profile = {
      id: '@ID@',
      id_str: account.userId,
      name: account.name,
      screen_name: account.handle,
      location: '',
      description: account.bio,
      url: null,
      protected: false,
      followers_count: followListModel(this.seed, account.handle, 'followers').cells.length,
      friends_count: followListModel(this.seed, account.handle, 'following').cells.length,
      listed_count: 0,
      created_at: account.createdAt.toUTCString().replace(/^(\w+), (\d+) (\w+) (\d+) ([\d:]+) GMT$/, '$1 $3 $2 $5 +0000 $4'),
      favourites_count: 0,
      verified: false,
      statuses_count: profileModel(this.seed, account.handle).cells.filter((c) => c.kind === 'post').length,
      profile_image_url: this.baseUrl + avatar,
      profile_image_url_https: this.baseUrl + avatar,
      default_profile: true,
      default_profile_image: account.defaultAvatar,
    };
    if (includeEmail) profile.email = `${account.handle}@devnet.invalid`;
    // The numeric id is written with all its digits, as X does (it exceeds 2^53).
    return JSON.stringify(profile).replace('"@ID@"', account.userId);
  }

  /** Avatars and photos (one small image for all); videos are never fetched (preload none). */
  serveMedia(req, res, pathname) {
    if (pathname.startsWith('/amplify_video/')) {
      send(res, 404, 'text/plain', 'not found');
      return true;
    }
    if (!MEDIA_PREFIXES.some((p) => pathname.startsWith(p))) return false;
    if (req.method !== 'GET' && req.method !== 'HEAD') send(res, 405, 'text/plain', 'method not allowed');
    else send(res, 200, 'image/png', req.method === 'HEAD' ? undefined : PIXEL, { 'cache-control': 'max-age=86400' });
    return true;
  }

  async handlePage(req, res, pathname) {
    if (pathname === LOGIN_FLOW_PATH) return this.webLogin(req, res);
    if (pathname === ACCOUNT_ACCESS_PATH) return this.accountAccess(req, res);
    if (pathname === '/logout') {
      return send(res, 302, HTML, '', { location: '/', 'set-cookie': `${SESSION_COOKIE}=; Path=/; Max-Age=0; HttpOnly; SameSite=Lax` });
    }
    if (req.method !== 'GET') return send(res, 405, 'text/plain', 'method not allowed');
    const viewer = this.viewer(req);
    const base = this.baseUrl;
    const wall = this.requireSession && !viewer;
    const route = pathname === '/home' ? { page: 'home' } : routeOf(pathname);
    if (route && route.page !== 'plain') {
      const instead = this.session.pageAnswer(pathname, viewer !== null);
      if (instead?.redirect) return send(res, 302, HTML, '', { location: instead.redirect });
      if (instead?.rateLimited) return send(res, 200, HTML, rateLimitedView(pathname));
    }
    const delays = this.delayedPages && DELAY_WINDOWS[route?.page] ? pageDelays(this.seed, route) : undefined;
    switch (route?.page) {
      case 'home':
        return send(res, 200, HTML, renderHome(base, viewer, this.featured));
      case 'plain':
        return send(res, 200, HTML, renderPlainPage(plainPageModel(this.seed, route.name), base));
      case 'profile':
        return send(res, 200, HTML, renderProfile(profileModel(this.seed, route.handle), base, { viewer, wall, delays }));
      case 'post':
        return send(res, 200, HTML, renderPostPage(postPageModel(this.seed, route.handle, route.statusId), base, { viewer, wall, delays }));
      case 'follow':
        return send(res, 200, HTML, renderFollowList(followListModel(this.seed, route.handle, route.which), base, { viewer, wall, delays }));
      default:
        return send(res, 404, HTML, renderNotFound(base, viewer));
    }
  }

  async webLogin(req, res) {
    if (req.method === 'GET') {
      const next = new URL(req.url, 'http://x').searchParams.get('redirect_after_login') ?? '';
      return send(res, 200, HTML, loginPage(this.defaultHandle, '', next && afterLoginPath(next)));
    }
    if (req.method !== 'POST') return send(res, 405, 'text/plain', 'method not allowed');
    const form = await readForm(req);
    const handle = form.get('screen_name') ?? '';
    if (!isAccountHandle(handle)) return send(res, 400, HTML, loginPage(this.defaultHandle, 'That username is not valid.'));
    const cookie = this.beginSession(this.users.signIn(handle));
    send(res, 302, HTML, '', { location: afterLoginPath(form.get('redirect_after_login')), 'set-cookie': cookie });
  }

  /** The check a locked account must pass; passing it (the form's Start) lifts the lock. */
  async accountAccess(req, res) {
    if (req.method === 'POST') {
      await readForm(req);
      this.session.unlock();
      return send(res, 302, HTML, '', { location: '/home' });
    }
    if (req.method !== 'GET') return send(res, 405, 'text/plain', 'method not allowed');
    if (!this.session.locked) return send(res, 302, HTML, '', { location: '/home' });
    send(res, 200, HTML, lockedPage());
  }
}
