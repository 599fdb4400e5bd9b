// What X does to a browser's session besides serving pages: it can end every
// session (visitors then meet the sign-in flow), lock the account (every page
// leads to the account-access check), or rate-limit its pages (its error view).
// Switched through the fault switch; a sign-in ends a sign-out for the browser
// that signed in, and a sign-in or the access check lifts a lock.

export const SESSION_STATES = ['normal', 'signed_out', 'locked', 'rate_limited'];
export const LOGIN_FLOW_PATH = '/i/flow/login';
export const ACCOUNT_ACCESS_PATH = '/account/access';

export class XSessionState {
  constructor() {
    this.reset();
  }

  reset() {
    this.state = 'normal';
    this.remaining = null;
    // Sessions begun after the sign-out: the only ones X still honours.
    this.freshSessions = new Set();
  }

  describe() {
    return { state: this.state, count: this.state === 'rate_limited' ? this.remaining : undefined };
  }

  command(body) {
    const bad = (message) => Object.assign(new Error(message), { status: 400 });
    if (!SESSION_STATES.includes(body.state)) throw bad(`"state" must be one of ${SESSION_STATES.join(', ')}`);
    const count = body.count === undefined ? null : body.count;
    if (count !== null && (body.state !== 'rate_limited' || !Number.isInteger(count) || count < 1)) {
      throw bad('"count" is a positive integer, and only for "rate_limited"');
    }
    this.reset();
    this.state = body.state;
    this.remaining = count;
    return { session: this.describe() };
  }

  /** Whether X still honours a session cookie of a signed-in viewer. */
  honours(cookie) {
    return this.state !== 'signed_out' || this.freshSessions.has(cookie);
  }

  /** A browser signed in (the web form or the app authorisation) with this new session cookie. */
  signedIn(cookie) {
    if (this.state === 'signed_out') this.freshSessions.add(cookie);
    if (this.state === 'locked') this.state = 'normal';
  }

  /** The account-access check was passed. */
  unlock() {
    if (this.state === 'locked') this.state = 'normal';
  }

  get locked() {
    return this.state === 'locked';
  }

  /**
   * What a request for a page of the app (home, profiles, posts, follow lists) meets
   * instead of the page: `{ redirect }`, `{ rateLimited: true }`, or null for the page.
   */
  pageAnswer(pathname, signedIn) {
    switch (this.state) {
      case 'signed_out':
        return signedIn ? null : { redirect: `${LOGIN_FLOW_PATH}?redirect_after_login=${encodeURIComponent(pathname)}` };
      case 'locked':
        return { redirect: ACCOUNT_ACCESS_PATH };
      case 'rate_limited':
        if (this.remaining !== null && --this.remaining <= 0) this.reset();
        return { rateLimited: true };
      default:
        return null;
    }
  }
}

/** A same-site path to go on to after a sign-in, or /home. */
export function afterLoginPath(raw) {
  return typeof raw === 'string' && /^\/(?![/\\])[^\s]*$/.test(raw) ? raw : '/home';
}
