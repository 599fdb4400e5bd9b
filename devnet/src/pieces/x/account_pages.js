// The pages X shows instead of the one asked for when the account is locked
// (the account-access check) or the site is rate-limited (its error view).
import { escapeAttr } from './pages/render.js';

const STYLE =
  'body{font-family:system-ui,sans-serif;background:#fff;color:#0f1419;margin:0}' +
  '.box{max-width:480px;margin:48px auto;padding:24px;text-align:center}' +
  '.submit{border-radius:20px;padding:10px 20px;font-size:15px;border:0;background:#0f1419;color:#fff;cursor:pointer}' +
  '.detail{color:#536471;font-size:13px}';

function page(title, body) {
  return `<!DOCTYPE html><html lang="en" dir="ltr"><head><meta charset="utf-8"><title>${title}</title><style>${STYLE}</style></head><body><div id="react-root"><main role="main"><div class="box">${body}</div></main></div></body></html>`;
}

export function lockedPage() {
  return page(
    'Your account has been locked / X',
    '<h1>Your account has been locked.</h1>' +
      '<p>We’ve detected some unusual activity coming from your account. To protect it, we’ve temporarily locked it.</p>' +
      '<p>To unlock your account, you must complete the following.</p>' +
      '<form action="/account/access" method="post"><input type="submit" value="Start" class="submit" data-testid="unlock_start"></form>',
  );
}

export function rateLimitedView(path) {
  return page(
    'X',
    '<div data-testid="error-detail"><p>Something went wrong. Try reloading.</p>' +
      `<a href="${escapeAttr(path)}" role="button" class="submit">Retry</a>` +
      '<p class="detail">Rate limit exceeded.</p></div>',
  );
}
