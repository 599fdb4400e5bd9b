// The pages of X's app authorisation: the consent form, the hand-back to the
// app's callback address, and the web sign-in form.
import { escapeAttr, escapeText } from './pages/render.js';

const STYLE =
  'body{font-family:system-ui,sans-serif;background:#f7f9f9;color:#0f1419;margin:0}' +
  '.box{max-width:480px;margin:48px auto;background:#fff;border:1px solid #eff3f4;border-radius:16px;padding:24px}' +
  'input[type=text]{width:100%;padding:8px;font-size:16px;box-sizing:border-box;margin:8px 0}' +
  '.submit{border-radius:20px;padding:10px 20px;font-size:15px;border:1px solid #cfd9de;background:#fff;cursor:pointer;margin-right:8px}' +
  '.selected{background:#0f1419;color:#fff;border-color:#0f1419}ul{color:#536471}';

function page(title, body, head = '') {
  return `<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><title>${escapeText(title)}</title>${head}<style>${STYLE}</style></head><body><div class="box">${body}</div></body></html>`;
}

export function authorizePage({ appName, requestToken, formTag, viewer, defaultHandle }) {
  const who = viewer
    ? `<p>Signed in as <strong>@${escapeText(viewer.handle)}</strong>.</p><input type="hidden" name="screen_name" value="${escapeAttr(viewer.handle)}">`
    : `<label for="screen_name">Username</label><input type="text" id="screen_name" name="screen_name" value="${escapeAttr(defaultHandle)}" autocomplete="username" pattern="[A-Za-z0-9_]{1,15}" required>`;
  return page(
    `Authorize ${appName} to access your account?`,
    `<h1>Authorize ${escapeText(appName)} to access your account?</h1>` +
      `<form action="/oauth/authorize" id="oauth_form" method="post">` +
      `<input type="hidden" name="authenticity_token" value="${escapeAttr(formTag)}">` +
      `<input type="hidden" id="oauth_token" name="oauth_token" value="${escapeAttr(requestToken)}">${who}` +
      '<p>This application will be able to:</p><ul><li>See posts from your timeline.</li><li>See your account information.</li></ul>' +
      '<input type="submit" value="Authorize app" class="submit button selected" id="allow" name="allow" accesskey="a">' +
      '<input type="submit" value="Cancel" class="submit button" id="cancel" name="cancel" accesskey="c">' +
      '</form>',
  );
}

/** X hands back to the app with a page that refreshes to the callback address. */
export function redirectPage(target, message) {
  return page(
    'Redirecting you back to the application',
    `<p>${escapeText(message)}</p><p><a class="maintain-context" href="${escapeAttr(target)}">Click here to continue</a></p>`,
    `<meta http-equiv="refresh" content="0;url=${escapeAttr(target)}">`,
  );
}

export function pinPage(pin) {
  return page('Authorized', `<p>You've granted access. Enter this PIN to complete the authorization process:</p><p id="oauth_pin"><code>${escapeText(pin)}</code></p>`);
}

export function messagePage(title, message) {
  return page(title, `<h1>${escapeText(title)}</h1><p>${escapeText(message)}</p>`);
}

/** X's sign-in flow; `next` is where a successful sign-in goes on to. */
export function loginPage(defaultHandle, error = '', next = '') {
  return page(
    'Log in to X',
    `<h1>Sign in to X</h1>${error ? `<p role="alert">${escapeText(error)}</p>` : ''}` +
      `<form action="/i/flow/login" method="post"><label for="screen_name">Username</label>` +
      `<input type="text" id="screen_name" name="screen_name" value="${escapeAttr(defaultHandle)}" autocomplete="username" pattern="[A-Za-z0-9_]{1,15}" required>` +
      (next ? `<input type="hidden" name="redirect_after_login" value="${escapeAttr(next)}">` : '') +
      '<input type="submit" value="Log in" class="submit button selected"></form>',
  );
}
