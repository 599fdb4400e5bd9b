// Markup of the generated X pages. Timelines are delivered in <template>
// elements and put in place by a small script after load (soon, or after the
// page's own delays), as the real site renders its timelines on the client; replies behind "Show" buttons
// come from templates too. Markup inside cells has no white space between
// tags, so child positions are the same for element and node walks.
import { INSTANT } from './delays.js';

export function escapeText(text) {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/\u00a0/g, '&nbsp;');
}

export function escapeAttr(text) {
  return text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/\u00a0/g, '&nbsp;');
}

const ICONS = {
  reply: 'M1.751 10c0-4.42 3.584-8 8.005-8h4.366c4.49 0 8.129 3.64 8.129 8.13 0 2.96-1.607 5.68-4.196 7.11l-8.054 4.46v-3.69h-.067c-4.49.1-8.183-3.51-8.183-8.01z',
  retweet: 'M4.5 3.88l4.432 4.14-1.364 1.46L5.5 7.55V16c0 1.1.896 2 2 2H13v2H7.5c-2.209 0-4-1.79-4-4V7.55L1.432 9.48.068 8.02 4.5 3.88z',
  like: 'M16.697 5.5c-1.222-.06-2.679.51-3.89 2.16l-.805 1.09-.806-1.09C9.984 6.01 8.526 5.44 7.304 5.5c-1.243.07-2.349.78-2.91 1.91-.552 1.12-.633 2.78.479 4.82z',
};
const COUNTER_LABELS = { reply: ['Replies', 'Reply'], retweet: ['Reposts', 'Repost'], like: ['Likes', 'Like'] };

const STYLE =
  'body{margin:0;font-family:system-ui,sans-serif;background:#fff;color:#0f1419}' +
  'header{position:sticky;top:0;background:#fff;border-bottom:1px solid #eff3f4;padding:8px 16px}' +
  'header a{margin-right:16px;color:#1d9bf0;text-decoration:none}' +
  'main{max-width:600px;margin:0 auto;border-left:1px solid #eff3f4;border-right:1px solid #eff3f4}' +
  '.cell{border-bottom:1px solid #eff3f4;min-height:96px;padding:12px 16px}' +
  '.post{display:grid;grid-template-columns:48px 1fr;gap:0 12px}.context{grid-column:1/3;color:#536471}' +
  '.avatar img{width:40px;height:40px;border-radius:50%}.names a{color:inherit;text-decoration:none}' +
  '.names,.names div{display:inline}.names a+a{color:#536471;margin:0 4px}.text{margin:4px 0}' +
  '.media img{max-width:100%;border-radius:16px}.media video{width:100%;background:#000}' +
  '.quote{border:1px solid #cfd9de;border-radius:16px;padding:8px;margin:8px 0}.mini{width:20px;height:20px;border-radius:50%}' +
  '.actions{display:flex;justify-content:space-between;max-width:425px}' +
  '.actions button{background:none;border:0;color:#536471;cursor:pointer}.actions button>div{display:flex;gap:4px;align-items:center}' +
  'svg{width:18px;height:18px;fill:currentColor}' +
  '.reveal button,.thread button{background:none;border:0;color:#1d9bf0;cursor:pointer;padding:8px 0}' +
  'button[data-testid=UserCell]{display:block;width:100%;text-align:left;background:none;border:0;padding:0;font:inherit;color:inherit}' +
  '.uc{display:grid;grid-template-columns:48px 1fr auto;gap:0 12px}.uc img{width:40px;height:40px;border-radius:50%}' +
  '.follow{background:#0f1419;color:#fff;border-radius:16px;padding:6px 16px;height:fit-content}' +
  '.profile-head{padding:16px}.profile-head .big{width:120px;height:120px;border-radius:50%}' +
  '.tabs a{margin-right:16px}.empty,.wall{padding:32px;text-align:center;color:#536471}';

/**
 * The script that puts templates in place: the timeline after load, more cells
 * on scroll, and revealed replies, each after the page's delays (see delays.js).
 */
function renderer(delays) {
  return `(function () {
  'use strict';
  var delays = ${JSON.stringify({ content: delays.content, rest: delays.rest, reveal: delays.reveal, more: delays.more })};
  var timeline = document.getElementById('timeline');
  function fragment(name) {
    var template = document.getElementById('tpl-' + name);
    return template ? template.content.cloneNode(true) : null;
  }
  function reveal(button) {
    var content = fragment(button.getAttribute('data-reveal'));
    var cell = button.closest('[data-testid="cellInnerDiv"]');
    if (!content || !cell) return;
    if (button.getAttribute('data-reveal-mode') === 'replace') {
      cell.replaceWith(content);
    } else {
      cell.after(content);
      button.remove();
    }
  }
  document.addEventListener('click', function (event) {
    var button = event.target && event.target.closest ? event.target.closest('button[data-reveal]') : null;
    if (!button || button.getAttribute('aria-busy') === 'true') return;
    if (!delays.reveal) return reveal(button);
    // Fetching the replies: further clicks wait for the same answer.
    button.setAttribute('aria-busy', 'true');
    setTimeout(function () {
      reveal(button);
    }, delays.reveal);
  });
  var morePending = document.getElementById('tpl-timeline-more') !== null;
  function loadMore() {
    if (!morePending) return;
    morePending = false;
    if (!delays.more) return timeline.append(fragment('timeline-more'));
    setTimeout(function () {
      timeline.append(fragment('timeline-more'));
    }, delays.more);
  }
  setTimeout(function () {
    timeline.replaceChildren(fragment('timeline'));
    timeline.setAttribute('data-state', 'ready');
    var rest = fragment('timeline-rest');
    if (rest) {
      setTimeout(function () {
        timeline.append(rest);
      }, delays.rest);
    }
    if (morePending) {
      window.addEventListener('scroll', loadMore, { passive: true });
      setTimeout(loadMore, 700);
    }
  }, delays.content);
})();`;
}

function shortDate(isoText) {
  const d = new Date(isoText);
  return `${d.toLocaleString('en-US', { month: 'short', timeZone: 'UTC' })} ${d.getUTCDate()}`;
}

function link(base, href, inner, extra = '') {
  return `<a href="${escapeAttr(base + href)}" role="link"${extra}>${inner}</a>`;
}

function counterButton(kind, text) {
  const [plural, verb] = COUNTER_LABELS[kind];
  const label = text ? `${text} ${plural}. ${verb}` : verb;
  const icon = `<div><svg viewBox="0 0 24 24" aria-hidden="true"><g><path d="${ICONS[kind]}"></path></g></svg></div>`;
  // X's counter path: button > div > (icon, div > span > span > span > text).
  const counter = text
    ? `<div><span data-testid="app-text-transition-container"><span><span>${escapeText(text)}</span></span></span></div>`
    : '';
  return `<button aria-label="${escapeAttr(label)}" data-testid="${kind}" role="button" type="button"><div dir="ltr">${icon}${counter}</div></button>`;
}

function textBlock(base, text) {
  const inner = text.pieces
    .map((piece) => (piece.href ? link(base, piece.href, escapeText(piece.text)) : `<span>${escapeText(piece.text)}</span>`))
    .join('');
  return `<div data-testid="tweetText" dir="auto" lang="en" class="text">${inner}</div>`;
}

function photos(base, list) {
  if (!list.length) return '';
  const imgs = list.map((p) => `<img alt="Image" draggable="true" src="${escapeAttr(base + p)}">`).join('');
  return `<div class="media" data-testid="tweetPhoto">${imgs}</div>`;
}

export function renderPost(post, base, { showReplies = false } = {}) {
  const author = post.author;
  const profile = `/${author.handle}`;
  let names =
    link(base, profile, `<div dir="ltr"><span><span>${escapeText(author.name)}</span></span></div>`) +
    link(base, profile, `<div dir="ltr"><span>@${escapeText(author.handle)}</span></div>`, ' tabindex="-1"');
  if (post.id) {
    names +=
      '<span aria-hidden="true">·</span>' +
      link(base, `${profile}/status/${post.id}`, `<time datetime="${post.postedAt}">${shortDate(post.postedAt)}</time>`);
  }
  if (post.promoted) names += '<span class="ad">Ad</span>';
  let body = `<div data-testid="User-Name" class="names">${names}</div>`;
  if (post.text) body += textBlock(base, post.text);
  body += photos(base, post.photos);
  if (post.video) {
    const sources = post.video.sources.map((s) => `<source src="${escapeAttr(base + s)}" type="video/mp4">`).join('');
    body +=
      `<div class="media" data-testid="videoComponent"><video preload="none" playsinline="" aria-label="Embedded video" ` +
      `poster="${escapeAttr(base + post.video.poster)}">${sources}</video></div>`;
  }
  if (post.quote) {
    const q = post.quote;
    body +=
      `<div class="quote" role="link" tabindex="0"><div class="qhead"><img alt="" class="mini" src="${escapeAttr(base + q.author.avatarPath)}">` +
      `<span>${escapeText(q.author.name)}</span> <span>@${escapeText(q.author.handle)}</span> ` +
      `<time datetime="${q.postedAt}">${shortDate(q.postedAt)}</time></div>${textBlock(base, q.text)}${photos(base, q.photos)}</div>`;
  }
  body += `<div role="group" class="actions">${counterButton('reply', post.counts.reply)}${counterButton('retweet', post.counts.retweet)}${counterButton('like', post.counts.like)}</div>`;
  if (showReplies) {
    body += '<div class="thread"><button role="button" type="button" data-reveal="more-replies" data-reveal-mode="after"><span>Show replies</span></button></div>';
  }
  const context = post.pinned ? '<div data-testid="socialContext" class="context"><span>Pinned</span></div>' : '';
  const avatar = `<div class="avatar" data-testid="Tweet-User-Avatar">${link(base, profile, `<img alt="" draggable="true" src="${escapeAttr(base + author.avatarPath)}">`, ' tabindex="-1"')}</div>`;
  return `<article data-testid="tweet" role="article" tabindex="0"><div class="post">${context}${avatar}<div class="body">${body}</div></div></article>`;
}

function cell(inner) {
  return `<div data-testid="cellInnerDiv" class="cell">${inner}</div>`;
}

export function renderUserCell(entry, base) {
  const a = entry.account;
  const wrap = (inner, extra = '') => (entry.linkless ? `<div>${inner}</div>` : link(base, `/${a.handle}`, inner, extra));
  const avatar = `<div class="uc-avatar">${wrap(`<img alt="" src="${escapeAttr(base + a.avatarPath)}">`, ' tabindex="-1"')}</div>`;
  const names =
    wrap(`<div dir="ltr"><span><span>${escapeText(entry.name)}</span></span></div>`) +
    wrap(`<div dir="ltr"><span>@${escapeText(a.handle)}</span></div>`, ' tabindex="-1"');
  return (
    `<button data-testid="UserCell" role="button" type="button"><div class="uc">${avatar}` +
    `<div class="uc-main"><div class="uc-names">${names}</div><div dir="auto" class="uc-bio"><span>${escapeText(a.bio)}</span></div></div>` +
    '<div role="button" class="follow">Follow</div></div></button>'
  );
}

function header(base, viewer) {
  const nav = viewer
    ? `<a href="${escapeAttr(base)}/home" data-testid="AppTabBar_Home_Link">Home</a>` +
      `<a href="${escapeAttr(`${base}/${viewer.handle}`)}" data-testid="AppTabBar_Profile_Link" aria-label="Profile">@${escapeText(viewer.handle)}</a>`
    : `<a href="${escapeAttr(base)}/i/flow/login" data-testid="loginButton">Sign in</a>`;
  return `<header role="banner"><nav aria-label="Primary">${nav}</nav></header>`;
}

function templates(list) {
  return list.map(([name, html]) => `<template id="tpl-${name}">${html}</template>`).join('');
}

function document(title, body) {
  return `<!DOCTYPE html><html lang="en" dir="ltr"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width,initial-scale=1"><title>${escapeText(title)}</title><style>${STYLE}</style></head><body>${body}</body></html>`;
}

function timelinePage({ base, viewer, title, head, label, parts, wall, delays = INSTANT }) {
  const timeline = wall
    ? '<div class="wall" data-testid="sheetDialog"><h2>Sign in to X</h2><p>Sign in to see this page.</p></div>'
    : `<div id="timeline" data-state="loading"><div role="progressbar" aria-label="Loading">Loading</div></div>`;
  const body =
    `<div id="react-root">${header(base, viewer)}<main role="main"><div data-testid="primaryColumn">${head}` +
    `<section aria-labelledby="timeline-heading"><h2 id="timeline-heading">${escapeText(label)}</h2>` +
    `<div aria-label="Timeline: ${escapeAttr(label)}">${timeline}</div></section></div></main></div>` +
    (wall ? '' : `${templates(parts)}<script>${renderer(delays)}</script>`);
  return document(title, body);
}

function profileHead(base, account) {
  return (
    `<div class="profile-head"><img alt="" class="big" src="${escapeAttr(base + account.avatarPath)}">` +
    `<h1>${escapeText(account.name)}</h1><div><span>@${escapeText(account.handle)}</span></div>` +
    `<div data-testid="UserDescription" dir="auto"><span>${escapeText(account.bio)}</span></div>` +
    `<nav class="tabs"><a href="${escapeAttr(`${base}/${account.handle}/following`)}">Following</a>` +
    `<a href="${escapeAttr(`${base}/${account.handle}/followers`)}">Followers</a></nav></div>`
  );
}

const FIRST_PROFILE_CELLS = 2;

export function renderProfile(model, base, { viewer, wall, delays } = {}) {
  const cells = model.cells.map((c) => {
    if (c.kind === 'post') return cell(renderPost(c.post, base));
    const users = c.accounts.map((a) => renderUserCell({ account: a, name: a.name, linkless: false }, base)).join('');
    return cell(`<div class="suggestions"><h2><span>Who to follow</span></h2>${users}</div>`);
  });
  const timeline = cells.length ? cells.join('') : `<div class="empty"><span>@${escapeText(model.account.handle)} hasn’t posted</span></div>`;
  // With delays, the first cells come first and the rest a little later.
  const parts = delays?.rest && cells.length > FIRST_PROFILE_CELLS
    ? [['timeline', cells.slice(0, FIRST_PROFILE_CELLS).join('')], ['timeline-rest', cells.slice(FIRST_PROFILE_CELLS).join('')]]
    : [['timeline', timeline]];
  return timelinePage({
    base,
    viewer,
    wall,
    delays,
    title: `${model.account.name} (@${model.account.handle}) / X`,
    head: profileHead(base, model.account),
    label: `${model.account.name}’s posts`,
    parts,
  });
}

export function renderPostPage(model, base, { viewer, wall, delays } = {}) {
  const lastVisible = model.visible.length - 1;
  const cells = [cell(renderPost(model.main, base))];
  model.visible.forEach((reply, i) => cells.push(cell(renderPost(reply, base, { showReplies: i === lastVisible && model.more.length > 0 }))));
  if (model.spam.length) {
    cells.push(
      cell('<div class="reveal"><button role="button" type="button" data-reveal="probable-spam" data-reveal-mode="replace"><span>Show probable spam</span></button></div>'),
    );
  }
  const parts = [['timeline', cells.join('')]];
  if (model.more.length) parts.push(['more-replies', model.more.map((p) => cell(renderPost(p, base))).join('')]);
  if (model.spam.length) parts.push(['probable-spam', model.spam.map((p) => cell(renderPost(p, base))).join('')]);
  const snippet = model.main.text ? model.main.text.text.slice(0, 40) : 'Post';
  return timelinePage({
    base,
    viewer,
    wall,
    delays,
    title: `${model.account.name} on X: "${snippet}" / X`,
    head: '<h1>Post</h1>',
    label: 'Conversation',
    parts,
  });
}

export function renderFollowList(model, base, { viewer, wall, delays } = {}) {
  const cells = model.cells.map((entry) => cell(renderUserCell(entry, base)));
  const parts = [['timeline', cells.slice(0, model.firstBatch).join('')]];
  if (cells.length > model.firstBatch) parts.push(['timeline-more', cells.slice(model.firstBatch).join('')]);
  const label = model.which === 'followers' ? 'Followers' : 'Following';
  const head =
    `<h1>${escapeText(model.account.name)}</h1><nav class="tabs" role="tablist">` +
    `<a href="${escapeAttr(`${base}/${model.account.handle}/followers`)}" role="tab">Followers</a>` +
    `<a href="${escapeAttr(`${base}/${model.account.handle}/following`)}" role="tab">Following</a></nav>`;
  return timelinePage({
    base,
    viewer,
    wall,
    delays,
    title: `People ${model.which === 'followers' ? 'following' : 'followed by'} ${model.account.name} (@${model.account.handle}) / X`,
    head,
    label,
    parts,
  });
}

/**
 * A static page in the form a browser serialises it back (lower-case tags,
 * double-quoted attributes, no white space outside <body>), so that its
 * documentElement.outerHTML is this text without the doctype.
 */
export function renderPlainPage(model, base) {
  const sections = model.sections
    .map((s) => `<h2>${escapeText(s.heading)}</h2>\n${s.paragraphs.map((p) => `<p>${escapeText(p)}</p>`).join('\n')}`)
    .join('\n');
  return (
    `<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><title>X ${escapeText(model.title)}</title>` +
    '<style>body{font-family:sans-serif;max-width:720px;margin:2em auto;line-height:1.5}</style></head>' +
    `<body><header><a href="${escapeAttr(base)}/">X</a></header>\n<main>\n<h1>${escapeText(model.title)}</h1>\n` +
    `<p class="updated">Effective: ${model.updated}</p>\n${sections}\n</main>\n` +
    `<footer><a href="${escapeAttr(base)}/tos">Terms of Service</a> &amp; <a href="${escapeAttr(base)}/privacy">Privacy Policy</a></footer></body></html>`
  );
}

export function renderHome(base, viewer, featured) {
  const links = featured
    .map((h) => `<li><a href="${escapeAttr(`${base}/${h}`)}">@${escapeText(h)}</a></li>`)
    .join('');
  return document('Home / X', `${header(base, viewer)}<main><h1>Devnet X</h1><ul>${links}</ul></main>`);
}

export function renderNotFound(base, viewer) {
  return document('Page not found / X', `${header(base, viewer)}<main><h1>Hmm...this page doesn’t exist.</h1></main>`);
}
