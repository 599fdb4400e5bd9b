// The generated X world: accounts and post texts, all derived from the seed
// and the handle, so any handle names a stable account with stable content.
import { Rng } from './rng.js';

export const HANDLE_PATTERN = /^[A-Za-z0-9_]{1,15}$/;

/** Accounts with fixed, special content for the edge cases of the page script. */
export const FIXTURE_ACCOUNTS = Object.freeze({
  empty: 'devnet_empty', // no posts, no followers, follows nobody
  broken: 'devnet_broken', // its follower list holds an account cell without a link
});

/** First path segments that belong to the site, not to accounts. */
const RESERVED = new Set([
  '1.1', 'oauth', 'i', 'tos', 'privacy', 'media', 'profile_images', 'sticky', 'amplify_video',
  'amplify_video_thumb', 'hashtag', 'login', 'logout', 'home', 'explore', 'search', 'settings',
  'notifications', 'messages', 'compose', 'intent', 'share',
]);

export function isAccountHandle(segment) {
  // A handle containing "status" would confuse the status-link lookup of the page script.
  return HANDLE_PATTERN.test(segment) && !RESERVED.has(segment.toLowerCase()) && !/status/i.test(segment);
}

const FIRST_NAMES = [
  'Mira', 'Jonas', 'Aiko', 'Tomás', 'Leila', 'Noah', 'Zoë', 'Ravi', 'Ingrid', 'Kwame', 'Lucía', 'Mateo',
  'Sana', 'Emil', 'Priya', 'Oskar', 'Hana', 'Diego', 'Freya', 'Yusuf', 'Amara', 'Felix', 'Nadia', 'Arjun',
];
const LAST_NAMES = [
  'Okafor', 'Lindqvist', 'Tanaka', 'Ferreira', 'Haddad', 'Brooks', 'Novak', 'Iyer', 'Berg', 'Mensah',
  'García', 'Rossi', 'Kim', 'Dubois', 'Nair', 'Holm', 'Sato', 'Vargas', 'Olsen', 'Demir', 'Eze', 'Wolf',
];
const NAME_SUFFIXES = ['', '', '', '', ' 🌿', ' 🚀', ' | builder', ' (she/her)', ' ✨'];

const WORDS = [
  'node', 'network', 'data', 'shipping', 'today', 'finally', 'testing', 'build', 'release', 'morning',
  'coffee', 'weekend', 'thread', 'notes', 'update', 'launch', 'bridge', 'sunset', 'garden', 'music',
  'reading', 'writing', 'open', 'source', 'community', 'privacy', 'speed', 'latency', 'cache', 'design',
  'small', 'steps', 'every', 'day', 'great', 'work', 'team', 'learned', 'something', 'new', 'about',
  'decentralized', 'storage', 'rewards', 'points', 'chain', 'wallet', 'browser', 'profile', 'timeline',
  'quietly', 'happy', 'tired', 'curious', 'why', 'does', 'this', 'always', 'happen', 'on', 'fridays',
  'we', 'just', 'hit', 'a', 'milestone', 'thanks', 'to', 'everyone', 'who', 'helped', 'the', 'map',
  'city', 'river', 'walk', 'long', 'short', 'story', 'here', 'is', 'my', 'take', 'hot', 'cold', 'tea',
  'café', 'naïve', 'benchmark', 'numbers', 'look', 'good', 'bad', 'weird', 'fun', 'loop', 'back', 'soon',
  'R&D', 'lesson', 'for', 'later', 'with', 'and', 'but', 'still', 'more', 'less', 'than', 'expected',
];
const HASHTAGS = ['devnet', 'buildinpublic', 'web3', 'opensource', 'data', 'privacy', 'rustlang', 'qt'];
const ENDINGS = ['.', '.', '.', '!', '?', ' 🚀', ' ✨', ' <3', '…'];

const BIOS = [
  'Building things on loopback.', 'Data nerd. Coffee first.', 'Opinions are cached, not mine.',
  'Runs a node from the kitchen table.', 'Writing about networks & people.', 'Probably debugging.',
];

function asciiHandlePart(text) {
  return text.normalize('NFD').replace(/[^A-Za-z]/g, '').toLowerCase();
}

/** A new handle made of a first and last name, at most 15 characters. */
export function randomHandle(rng) {
  const first = asciiHandlePart(rng.pick(FIRST_NAMES));
  const last = asciiHandlePart(rng.pick(LAST_NAMES));
  let handle = `${first}_${last}`.slice(0, 12);
  if (rng.chance(0.4)) handle += String(rng.int(1, 99));
  return handle;
}

function capitalized(handle) {
  return handle
    .split('_')
    .filter(Boolean)
    .map((part) => part.replace(/\d+$/, ''))
    .filter(Boolean)
    .map((part) => part[0].toUpperCase() + part.slice(1))
    .join(' ');
}

/** The account behind a handle (case-insensitive, like X's). */
export function accountFor(seed, handle) {
  const canonical = handle.toLowerCase();
  const rng = new Rng(seed, 'account', canonical);
  const defaultAvatar = rng.chance(0.25);
  const baseName = rng.chance(0.5) ? capitalized(canonical) || canonical : `${rng.pick(FIRST_NAMES)} ${rng.pick(LAST_NAMES)}`;
  const userId = rng.digits(19).replace(/^./, '1'); // 19 digits below 2^63, above 2^53
  return {
    handle: canonical,
    name: baseName + rng.pick(NAME_SUFFIXES),
    userId,
    defaultAvatar,
    avatarPath: defaultAvatar
      ? '/sticky/default_profile_images/default_profile_normal.png'
      : `/profile_images/${userId}/${rng.key(8)}_normal.jpg`,
    bio: rng.pick(BIOS),
    createdAt: new Date(Date.UTC(2012 + rng.int(0, 12), rng.int(0, 11), rng.int(1, 28), rng.int(0, 23), rng.int(0, 59))),
  };
}

/**
 * One post text as inline pieces: plain text and links (mentions, hashtags).
 * `taken` holds the texts already used on the page; the new text differs from all of them.
 */
export function randomText(rng, taken, { mentions = [] } = {}) {
  for (let attempt = 0; ; attempt++) {
    const pieces = [];
    const words = rng.int(5, 16);
    let buffer = '';
    for (let i = 0; i < words; i++) {
      let word = rng.pick(WORDS);
      if (i === 0) word = word[0].toUpperCase() + word.slice(1);
      buffer += (i === 0 ? '' : ' ') + word;
      if (i < words - 1 && rng.chance(0.08)) {
        const tag = rng.pick(HASHTAGS);
        pieces.push({ text: `${buffer} ` }, { text: `#${tag}`, href: `/hashtag/${tag}?src=hashtag_click` });
        buffer = '';
      } else if (i < words - 1 && mentions.length && rng.chance(0.06)) {
        const handle = rng.pick(mentions);
        pieces.push({ text: `${buffer} ` }, { text: `@${handle}`, href: `/${handle}` });
        buffer = '';
      }
    }
    buffer += rng.pick(ENDINGS);
    if (attempt > 0) buffer += ` (${attempt + 1})`;
    pieces.push({ text: buffer });
    const text = pieces.map((p) => p.text).join('');
    if (!taken.has(text)) {
      taken.add(text);
      return { text, pieces };
    }
  }
}

/** Paragraph text for the plain page. */
export function randomParagraph(rng) {
  const sentences = rng.int(2, 4);
  const out = [];
  for (let i = 0; i < sentences; i++) {
    const words = [];
    const count = rng.int(6, 14);
    for (let j = 0; j < count; j++) words.push(rng.pick(WORDS.filter((w) => /^[a-z]+$/.test(w))));
    words[0] = words[0][0].toUpperCase() + words[0].slice(1);
    out.push(`${words.join(' ')}.`);
  }
  return out.join(' ');
}
