// Page models of the generated X site. A model holds what a page shows; the
// renderer turns it into markup and the expectation module into the records
// the client's page script must collect from it. Paths in models are
// site-relative; the base address is added when rendering.
import { Rng } from './rng.js';
import { counterValue, randomCounter } from './counters.js';
import { FIXTURE_ACCOUNTS, accountFor, randomHandle, randomParagraph, randomText } from './world.js';

const TIMELINE_END = Date.UTC(2025, 5, 1, 12, 0, 0);
const FIRST_POST_ID = 1_930_000_000_000_000_000n;

/** The page script collects at most this many posts or accounts. */
export const COLLECT_LIMIT = 20;

function iso(ms) {
  return new Date(ms).toISOString();
}

function photoPath(rng) {
  return `/media/${rng.key(15)}.jpg?format=jpg&name=small`;
}

function otherHandles(rng, count, exclude) {
  const out = [];
  const seen = new Set(exclude);
  while (out.length < count) {
    const handle = randomHandle(rng);
    if (!seen.has(handle)) {
      seen.add(handle);
      out.push(handle);
    }
  }
  return out;
}

function makePost(seed, rng, { id, author, postedAt, taken, mentions, minReplies = 0, textless = false, promoted = false }) {
  const post = {
    id: promoted ? null : id,
    author,
    postedAt: promoted ? null : postedAt,
    promoted,
    pinned: false,
    text: textless ? null : randomText(rng, taken, { mentions }),
    photos: [],
    video: null,
    quote: null,
    counts: {
      reply: randomCounter(rng, { min: minReplies }),
      retweet: randomCounter(rng),
      like: randomCounter(rng),
    },
  };
  const media = rng.float();
  if (textless || media < 0.3) post.photos.push(photoPath(rng));
  else if (media < 0.38) post.photos.push(photoPath(rng), photoPath(rng));
  else if (media < 0.48) {
    const videoId = rng.digits(19);
    post.video = {
      poster: `/amplify_video_thumb/${videoId}/img/${rng.key(16)}.jpg`,
      sources: [`/amplify_video/${videoId}/vid/avc1/1280x720/${rng.key(16)}.mp4?tag=14`],
    };
    if (rng.chance(0.4)) post.video.sources.push(`/amplify_video/${videoId}/vid/avc1/640x360/${rng.key(16)}.mp4?tag=14`);
  }
  if (!textless && !promoted && rng.chance(0.15)) {
    const quoteAuthor = accountFor(seed, randomHandle(rng));
    post.quote = {
      author: quoteAuthor,
      postedAt: iso(Date.parse(postedAt) - rng.int(1, 400) * 3_600_000),
      text: randomText(rng, taken),
      photos: rng.chance(0.35) ? [photoPath(rng)] : [],
    };
  }
  return post;
}

/** A profile timeline: the account's posts, newest first, with the cells X mixes in. */
export function profileModel(seed, handle) {
  const account = accountFor(seed, handle);
  if (account.handle === FIXTURE_ACCOUNTS.empty) return { kind: 'profile', account, cells: [] };
  const rng = new Rng(seed, 'profile', account.handle);
  const taken = new Set();
  const mentions = otherHandles(rng, 4, [account.handle]);
  const textPosts = rng.int(7, 13);
  const cells = [];
  let id = FIRST_POST_ID + BigInt(rng.int(0, 9_000_000)) * 1_000_000_000n;
  let time = TIMELINE_END - rng.int(0, 72) * 3_600_000;
  const nextPost = (options = {}) => {
    id -= BigInt(rng.int(1, 5_000_000)) * 1_000_000n;
    time -= rng.int(1, 60) * 3_600_000;
    return makePost(seed, rng, { id: String(id), author: account, postedAt: iso(time), taken, mentions, ...options });
  };
  const mediaOnlyAt = rng.chance(0.7) ? rng.int(2, textPosts - 1) : -1;
  const promotedAt = rng.chance(0.6) ? rng.int(3, textPosts - 1) : -1;
  const suggestionsAt = rng.chance(0.8) ? rng.int(2, 5) : -1;
  for (let i = 0; i < textPosts; i++) {
    if (i === suggestionsAt) {
      cells.push({ kind: 'suggestions', accounts: otherHandles(rng, 3, [account.handle]).map((h) => accountFor(seed, h)) });
    }
    if (i === mediaOnlyAt) cells.push({ kind: 'post', post: nextPost({ textless: true }) });
    if (i === promotedAt) {
      const advertiser = accountFor(seed, randomHandle(rng));
      cells.push({ kind: 'post', post: makePost(seed, rng, { author: advertiser, taken, mentions, promoted: true }) });
    }
    // The pinned first post is a popular one: its conversation page has hidden replies to open.
    const post = nextPost(i === 0 ? { minReplies: COLLECT_LIMIT } : {});
    if (i === 0) post.pinned = true;
    cells.push({ kind: 'post', post });
  }
  return { kind: 'profile', account, cells };
}

/** The posts of a profile that have their own conversation page, by id. */
function profilePostsById(seed, handle) {
  const map = new Map();
  for (const cell of profileModel(seed, handle).cells) {
    if (cell.kind === 'post' && cell.post.id && cell.post.author.handle === handle.toLowerCase()) map.set(cell.post.id, cell.post);
  }
  return map;
}

/**
 * How many articles a conversation shows at load and how many it hides, for
 * a page script that visits posts until it has seen `wanted` of them. Keeping
 * (shown + total) within `wanted` makes the collected records the same
 * whether the hidden replies were opened before or during collection.
 */
export function conversationLayout(wanted, rng) {
  if (wanted <= 2) return { visible: 0, more: 0, spam: 0 };
  const total = Math.min(10, Math.max(2, Math.floor(wanted * 0.6)));
  const shown = Math.max(1, Math.min(wanted - total, total - rng.int(2, 4)));
  const hidden = total - shown;
  const visible = shown - 1;
  let more = 0;
  if (visible > 0 && hidden >= 2) more = rng.int(1, hidden - 1);
  else if (visible > 0 && hidden === 1) more = rng.int(0, 1);
  return { visible, more, spam: hidden - more };
}

/** A post's conversation page: the post, its replies, and replies behind "Show" buttons. */
export function postPageModel(seed, handle, statusId) {
  const account = accountFor(seed, handle);
  const rng = new Rng(seed, 'conversation', account.handle, statusId);
  const taken = new Set();
  let main = profilePostsById(seed, account.handle).get(statusId);
  if (main) {
    main = { ...main, pinned: false };
    if (main.text) taken.add(main.text.text);
    if (main.quote) taken.add(main.quote.text.text);
  } else {
    const sinceId = Number(BigInt(statusId) % 1_000_000_000n);
    main = makePost(seed, rng, { id: statusId, author: account, postedAt: iso(TIMELINE_END - sinceId * 1000), taken, mentions: [] });
  }
  const wanted = Math.min(counterValue(main.counts.reply || '0'), COLLECT_LIMIT);
  const layout = conversationLayout(wanted, rng);
  const replyCount = layout.visible + layout.more + layout.spam;
  const authors = otherHandles(rng, Math.max(1, replyCount), [account.handle]).map((h) => accountFor(seed, h));
  let id = BigInt(statusId) + 1_000_000n;
  let time = Date.parse(main.postedAt ?? iso(TIMELINE_END));
  const replies = authors.slice(0, replyCount).map((author) => {
    id += BigInt(rng.int(1, 900_000)) * 1000n;
    time += rng.int(1, 240) * 60_000;
    return makePost(seed, rng, { id: String(id), author, postedAt: iso(time), taken, mentions: [account.handle] });
  });
  return {
    kind: 'post',
    account,
    wanted,
    main,
    visible: replies.slice(0, layout.visible),
    more: replies.slice(layout.visible, layout.visible + layout.more),
    spam: replies.slice(layout.visible + layout.more),
  };
}

/** A follower or following list: account cells, some repeated as X's list does while loading. */
export function followListModel(seed, handle, which) {
  const account = accountFor(seed, handle);
  const rng = new Rng(seed, which, account.handle);
  const cell = (h, extra = {}) => {
    const a = accountFor(seed, h);
    return { account: a, name: a.name, linkless: false, ...extra };
  };
  let cells;
  if (account.handle === FIXTURE_ACCOUNTS.empty) {
    cells = [];
  } else if (account.handle === FIXTURE_ACCOUNTS.broken && which === 'followers') {
    cells = otherHandles(rng, 6, [account.handle]).map((h) => cell(h));
    cells[2].linkless = true;
  } else {
    const distinct = which === 'followers' ? rng.int(21, 25) : rng.int(7, 12);
    cells = otherHandles(rng, distinct, [account.handle]).map((h) => cell(h));
    const repeat = (count) => {
      for (let i = 0; i < count; i++) {
        const from = rng.int(0, cells.length - 2);
        cells.splice(rng.int(from + 1, cells.length), 0, { ...cells[from] });
      }
    };
    repeat(which === 'followers' ? 3 : 1);
    // An account without a visible name is skipped by the page script.
    const nameless = otherHandles(rng, 1, cells.map((c) => c.account.handle))[0];
    cells.splice(rng.int(1, cells.length - 1), 0, cell(nameless, { name: '' }));
    if (which === 'followers') {
      // Same address under another name (a renamed account): a different record.
      let from = rng.int(0, 9);
      while (cells[from].name === '') from += 1;
      cells.splice(rng.int(from + 1, cells.length), 0, { ...cells[from], name: `${cells[from].name} (renamed)` });
    }
  }
  return { kind: 'follow', which, account, cells, firstBatch: Math.min(12, cells.length) };
}

const PLAIN_PAGES = {
  tos: { title: 'Terms of Service', sections: ['Who may use the services', 'Privacy', 'Content on the services', 'Ending these terms'] },
  privacy: { title: 'Privacy Policy', sections: ['Information you provide', 'How we use information', 'Sharing', 'Your controls'] },
};

export function isPlainPage(name) {
  return Object.hasOwn(PLAIN_PAGES, name);
}

/** A plain, static page of the site (no script): its text with double spaces and line breaks. */
export function plainPageModel(seed, name) {
  const page = PLAIN_PAGES[name];
  const rng = new Rng(seed, 'plain', name);
  return {
    kind: 'plain',
    name,
    title: page.title,
    updated: iso(TIMELINE_END - rng.int(10, 300) * 86_400_000).slice(0, 10),
    sections: page.sections.map((heading) => ({
      heading,
      paragraphs: Array.from({ length: rng.int(1, 3) }, () => {
        const text = randomParagraph(rng);
        // Source text as editors leave it: a doubled space and a line break inside.
        const words = text.split(' ');
        const at = rng.int(1, words.length - 2);
        return `${words.slice(0, at).join(' ')}  ${words.slice(at, at + 2).join(' ')}\n${words.slice(at + 2).join(' ')}`;
      }),
    })),
  };
}
