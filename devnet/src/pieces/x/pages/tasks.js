// The scraping tasks the devnet hands out, with what the client must deliver.
import { Rng } from './rng.js';
import { FIXTURE_ACCOUNTS, randomHandle } from './world.js';
import { profileModel } from './models.js';
import { TASK_TYPES, expectedResult } from './expected.js';
import { counterValue } from './counters.js';

/** The accounts the devnet's tasks are about. */
export function featuredHandles(seed) {
  const rng = new Rng(seed, 'featured');
  const handles = new Set();
  while (handles.size < 3) handles.add(randomHandle(rng));
  return [...handles];
}

function withExpected(tasks, options) {
  return tasks.map((task) => ({ ...task, expected: expectedResult(task, options) }));
}

/** One task of each kind: a conversation, a profile, a follower list, a plain page. */
export function pageTasks({ seed, baseUrl }) {
  const base = baseUrl.replace(/\/+$/, '');
  const [handle] = featuredHandles(seed);
  const pinned = profileModel(seed, handle).cells.find((c) => c.kind === 'post' && c.post.pinned).post;
  return withExpected(
    [
      { type: TASK_TYPES.post, url: `${base}/${handle}/status/${pinned.id}` },
      { type: TASK_TYPES.profile, url: `${base}/${handle}` },
      { type: TASK_TYPES.followList, url: `${base}/${handle}/followers` },
      { type: TASK_TYPES.page, url: `${base}/tos` },
    ],
    { seed, baseUrl: base },
  );
}

/** Tasks for the page script's edge cases: short and empty lists, a failing page, posts with no or few replies. */
export function edgeTasks({ seed, baseUrl }) {
  const base = baseUrl.replace(/\/+$/, '');
  const [, second, third] = featuredHandles(seed);
  const ownPosts = [second, third].flatMap((h) => profileModel(seed, h).cells.filter((c) => c.kind === 'post' && c.post.id).map((c) => c.post));
  const quiet = ownPosts.find((p) => !p.counts.reply);
  const fewReplies = ownPosts.find((p) => p.counts.reply && counterValue(p.counts.reply) >= 3 && counterValue(p.counts.reply) < 20);
  const tasks = [
    { type: TASK_TYPES.followList, url: `${base}/${second}/following` },
    { type: TASK_TYPES.profile, url: `${base}/${second}` },
    { type: TASK_TYPES.profile, url: `${base}/${FIXTURE_ACCOUNTS.empty}` },
    { type: TASK_TYPES.followList, url: `${base}/${FIXTURE_ACCOUNTS.empty}/followers` },
    { type: TASK_TYPES.followList, url: `${base}/${FIXTURE_ACCOUNTS.broken}/followers` },
    { type: TASK_TYPES.page, url: `${base}/privacy` },
  ];
  for (const post of [quiet, fewReplies].filter(Boolean)) {
    tasks.push({ type: TASK_TYPES.post, url: `${base}/${post.author.handle}/status/${post.id}` });
  }
  return withExpected(tasks, { seed, baseUrl: base });
}
