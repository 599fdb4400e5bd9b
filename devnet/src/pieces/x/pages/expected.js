// What the client must deliver for a page of the generated site: the records
// its page script collects, or the cleaned markup of a plain page. Pure
// functions of the seed, the base address and the task.
import { COLLECT_LIMIT, followListModel, plainPageModel, postPageModel, profileModel } from './models.js';
import { counterValue } from './counters.js';
import { renderPlainPage } from './render.js';
import { routeOf } from './routes.js';

export const TASK_TYPES = Object.freeze({
  post: 'TWITTER_POST',
  profile: 'TWITTER_PROFILE',
  followList: 'TWITTER_FOLLOW_LIST',
  // Any other type is carried out as a plain page; this is the one the devnet sends.
  page: 'TWITTER_PAGE',
});

/** The client's clean-up of a page's HTML received as a JSON string literal. */
export function cleanHtml(html) {
  let text = html
    .replaceAll('\\u003C', '<')
    .replaceAll('\\u003E', '>')
    .replaceAll('\\n', '')
    .replaceAll('\\\\', '')
    .replaceAll('\\"', '"');
  if (text.startsWith('"')) text = text.slice(1);
  if (text.endsWith('"')) text = text.slice(0, -1);
  return text
    .replace(/\n+/g, '')
    .replace(/\s{2,}/g, ' ')
    .replace(/>\s+</g, '><')
    .trim();
}

function count(text) {
  return text ? counterValue(text) : 0;
}

/** The post record the page script builds from a rendered post. */
export function postRecord(post, base) {
  const blocks = [post.text, post.quote?.text].filter(Boolean).map((t) => t.text.trim());
  const images = [post.author.avatarPath, ...post.photos];
  if (post.quote) images.push(post.quote.author.avatarPath, ...post.quote.photos);
  const lastImage = base + images[images.length - 1];
  return {
    content: blocks.join(' '),
    image: lastImage.includes('default_profile_images') ? '' : lastImage,
    video: post.video ? post.video.sources.map((s) => base + s) : [],
    postedAt: post.id ? post.postedAt : null,
    tweetId: post.id,
    likesCount: count(post.counts.like),
    retweetsCount: count(post.counts.retweet),
    repliesCount: count(post.counts.reply),
  };
}

export function accountRecord(entry, base) {
  return {
    link: `${base}/${entry.account.handle}`,
    username: entry.account.handle,
    name: entry.name,
    image: base + entry.account.avatarPath,
  };
}

/** A conversation: every post once, keyed by its text, in the order first met. */
function conversationRecords(model, base) {
  if (model.wanted === 0) return [];
  const byContent = new Map();
  for (const post of [model.main, ...model.visible, ...model.more, ...model.spam]) {
    const record = postRecord(post, base);
    byContent.set(record.content, record);
  }
  return [...byContent.values()];
}

/** A profile: posts with text, in page order, taken again round after round until the limit. */
function profileRecords(model, base) {
  const records = model.cells
    .filter((c) => c.kind === 'post')
    .map((c) => postRecord(c.post, base))
    .filter((r) => r.content !== '');
  const out = [];
  for (let round = 0; round < 10 && records.length; round++) {
    for (const record of records) if (out.length < COLLECT_LIMIT) out.push(record);
  }
  return out;
}

/** A follow list: accounts with an address and a name, each address and name once; null when a cell has no link. */
function followRecords(model, base) {
  const out = [];
  for (const entry of model.cells) {
    if (out.length >= COLLECT_LIMIT) break;
    if (entry.linkless) return null; // the page script fails on it and collects nothing
    const record = accountRecord(entry, base);
    if (!record.name) continue;
    if (out.some((r) => r.link === record.link && r.name === record.name)) continue;
    out.push(record);
  }
  return out;
}

function requireRoute(url, page, type) {
  const route = routeOf(new URL(url).pathname);
  if (!route || (page && route.page !== page)) throw new Error(`no ${type} page at ${url}`);
  return route;
}

/**
 * The result the client delivers for a task on this site: for the three
 * collecting kinds the parsed JSON value (an array of records, or null when
 * the page script fails), for any other type the cleaned HTML text.
 */
export function expectedResult({ type, url }, { seed, baseUrl }) {
  const base = baseUrl.replace(/\/+$/, '');
  if (type === TASK_TYPES.post) {
    const r = requireRoute(url, 'post', type);
    return conversationRecords(postPageModel(seed, r.handle, r.statusId), base);
  }
  if (type === TASK_TYPES.profile) {
    const r = requireRoute(url, 'profile', type);
    return profileRecords(profileModel(seed, r.handle), base);
  }
  if (type === TASK_TYPES.followList) {
    const r = requireRoute(url, 'follow', type);
    return followRecords(followListModel(seed, r.handle, r.which), base);
  }
  const r = requireRoute(url, 'plain', 'plain');
  const html = renderPlainPage(plainPageModel(seed, r.name), base);
  const outerHtml = html.replace(/^<!DOCTYPE html>/, '');
  return cleanHtml(JSON.stringify(outerHtml));
}
